// The window's job on a newly chosen picture, timed from its start to the preview (the
// Prepared event) and to its end (the drag overview included): what a user waits for after
// choosing a photo. Run by scripts/bench-first-preview, which makes the pictures.
//   first_preview PICTURE... [benchmark flags]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "session/picture_job.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimedEvents final : public pictavo::JobEvents {
 public:
  explicit TimedEvents(Clock::time_point start) : start_(start) {}
  void Prepared(pictavo::PreparedOutcome outcome) override {
    toPreview = Seconds();
    ok = outcome.loadStatus.ok() && outcome.prepareStatus.ok() && outcome.prepared.IsValid();
  }
  void OverviewMade(pictavo::Image) override {}
  void Step() override {}
  void Generated(pictavo::GenerateResult) override {}
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  double toPreview = 0;
  bool ok = false;

 private:
  Clock::time_point start_;
};

void FirstPreview(benchmark::State& state, const std::string& path) {
  const pictavo::JobFunctions jobs;
  const std::atomic<bool> cancel{false};
  double toEnd = 0;
  for (auto _ : state) {
    pictavo::JobWork work;
    work.load = true;
    work.newPicture = true;
    work.prepare = true;
    work.path = path;
    work.settings.targetDisplay = pictavo::TargetDisplay::kBoth;
    work.fitKey.fitSize = pictavo::FitSizeFor(pictavo::TargetDisplay::kBoth);
    TimedEvents events(Clock::now());
    pictavo::RunJob(work, jobs, cancel, events);
    if (!events.ok) {
      state.SkipWithError(("no preview of " + path).c_str());
      return;
    }
    state.SetIterationTime(events.toPreview);
    toEnd += events.Seconds();
  }
  state.counters["job_end_ms"] =
      benchmark::Counter(toEnd * 1000.0 / static_cast<double>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    benchmark::RegisterBenchmark(
        ("FirstPreview/" + path.substr(path.find_last_of('/') + 1)).c_str(), FirstPreview, path)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
