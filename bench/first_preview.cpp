// The window's job on a newly chosen picture, timed from its start to the preview (the
// Prepared event) and to its end (the drag overview included): what a user waits for after
// choosing a photo. Beside it, the same core steps in the order the job once ran them (load
// and fit, the overview, then the preparation), for comparison in one run. Run by
// scripts/bench-first-preview, which makes the pictures.
//   first_preview PICTURE... [benchmark flags]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "session/overview.h"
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

// Load and fit, decode again for the overview, then prepare: all before the preview.
pictavo::JobFunctions SequentialSteps() {
  pictavo::JobFunctions jobs;
  jobs.loadAndPrepare = [](const std::string& path, const pictavo::AdjustmentSettings& settings,
                           const pictavo::FitPlacement& placement, pictavo::Image& fitted,
                           pictavo::Image& prepared, const std::atomic<bool>& cancel,
                           pictavo::FitInfo* info) {
    pictavo::LoadAndPrepareResult made;
    made.load =
        pictavo::LoadFittedPicture(path, settings.targetDisplay, placement, fitted, cancel, info);
    if (!made.load) return made;
    pictavo::Image overview;
    if (!pictavo::LoadOverview(path, overview)) overview.Clear();
    made.prepare = pictavo::PreparePicture(fitted, prepared, settings, cancel);
    return made;
  };
  jobs.overview = nullptr;
  return jobs;
}

void FirstPreview(benchmark::State& state, const std::string& path, bool sequential) {
  const pictavo::JobFunctions jobs = sequential ? SequentialSteps() : pictavo::JobFunctions{};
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
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (const bool sequential : {true, false}) {
      benchmark::RegisterBenchmark(
          ((sequential ? "LoadOverviewPrepare/" : "OverlappedJob/") + name).c_str(),
          [path, sequential](benchmark::State& state) { FirstPreview(state, path, sequential); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
