#include "session/picture_job.h"

#include <new>
#include <utility>

#include "session/kept_part.h"

namespace pictavo {
namespace {

// The preparation counts as two steps of the progress bar, the tiles as the other eight.
constexpr int kPreparationSteps = 2;

GenerateResult Cancelled() {
  GenerateResult nothing;
  nothing.status = Status::Fail(StatusKind::kCancelled, "cancelled");
  return nothing;
}

// Loads (when asked) and prepares; true when the generation may follow.
bool LoadAndPrepare(JobWork& work, const JobFunctions& jobs, const std::atomic<bool>& cancel,
                    JobEvents& events) {
  PreparedOutcome outcome;
  if (work.load) {
    outcome.loadStatus =
        work.bytes ? jobs.loadBytes(*work.bytes, work.targetDisplay, work.fitKey.placement,
                                    work.source, cancel, &outcome.fit)
                   : jobs.load(work.path, work.targetDisplay, work.fitKey.placement, work.source,
                               cancel, &outcome.fit);
  }
  const bool canMove =
      outcome.fit.fitted && HasPartToChoose(outcome.fit.cover, FitSizeFor(work.targetDisplay));
  if (work.newPicture && !work.bytes && outcome.loadStatus.ok() && canMove && !cancel) {
    // Only for the look of a move: without it, what is pulled in shows on release.
    if (!jobs.overview(work.path, outcome.overview)) outcome.overview.Clear();
  }
  if (outcome.loadStatus.ok()) {
    outcome.prepareStatus = jobs.prepare(work.source, work.prepared, work.settings, cancel);
  }
  Image forGeneration;
  bool generate = work.generate && outcome.loadStatus.ok() && !cancel;
  if (generate) {
    try {
      forGeneration = work.prepared;
    } catch (const std::bad_alloc&) {
      generate = false;
    }
  }
  outcome.loaded = work.load;
  outcome.newPicture = work.newPicture;
  outcome.fitKey = work.fitKey;
  outcome.generationFollows = work.generate;
  outcome.source = std::move(work.source);
  outcome.prepared = std::move(work.prepared);
  events.Prepared(std::move(outcome));
  work.prepared = std::move(forGeneration);
  return generate;
}

}  // namespace

void RunJob(JobWork& work, const JobFunctions& jobs, const std::atomic<bool>& cancel,
            JobEvents& events) {
  if (work.prepare) {
    const bool generate = LoadAndPrepare(work, jobs, cancel, events);
    if (!work.generate) return;
    if (!generate) {
      // Nothing is generated; as a cancelled job it adds no message to whatever the
      // preparation's own outcome shows.
      events.Generated(Cancelled());
      return;
    }
    for (int i = 0; i < kPreparationSteps; ++i) events.Step();
  }
  events.Generated(
      jobs.generate(work.prepared, work.request, cancel, [&events] { events.Step(); }));
}

}  // namespace pictavo
