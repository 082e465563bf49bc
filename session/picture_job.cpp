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

// Loads (when asked) and prepares, then makes the overview when it is due; true when the
// generation may follow.
bool LoadAndPrepare(JobWork& work, const JobFunctions& jobs, const std::atomic<bool>& cancel,
                    JobEvents& events) {
  PreparedOutcome outcome;
  if (work.load) {
    const LoadAndPrepareResult made =
        work.bytes ? jobs.loadAndPrepareBytes(*work.bytes, work.settings, work.fitKey.placement,
                                              work.source, work.prepared, cancel, &outcome.fit)
                   : jobs.loadAndPrepare(work.path, work.settings, work.fitKey.placement,
                                         work.source, work.prepared, cancel, &outcome.fit);
    outcome.loadStatus = made.load;
    outcome.prepareStatus = made.prepare;
  } else {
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
  // Only for the look of a move, so it waits until the preview is out: without it, what a
  // move pulls in shows on release.
  const bool canMove = outcome.loadStatus.ok() && outcome.fit.fitted &&
                       HasPartToChoose(outcome.fit.cover, FitSizeFor(work.settings.targetDisplay));
  const bool overview =
      work.newPicture && canMove && !cancel &&
      (work.bytes ? static_cast<bool>(jobs.overviewBytes) : static_cast<bool>(jobs.overview));
  outcome.loaded = work.load;
  outcome.newPicture = work.newPicture;
  outcome.fitKey = work.fitKey;
  outcome.generationFollows = work.generate;
  outcome.overviewFollows = overview;
  outcome.source = std::move(work.source);
  outcome.prepared = std::move(work.prepared);
  events.Prepared(std::move(outcome));
  work.prepared = std::move(forGeneration);
  if (overview) {
    Image made;
    const Status status = cancel       ? Status::Fail(StatusKind::kCancelled, "cancelled")
                          : work.bytes ? jobs.overviewBytes(*work.bytes, made)
                                       : jobs.overview(work.path, made);
    if (!status || cancel) made.Clear();
    events.OverviewMade(std::move(made));
  }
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
