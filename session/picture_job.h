// The front ends' one job, apart from any window: load and fit the picture (when it must be
// read again) and prepare it, overlapped, then for a new picture that can move make the drag
// overview, and generate the database, in that order, each step only when asked for and
// when the one before went well. It runs on the thread it is called on (the window's worker
// thread, app/worker_thread.h; the page's worker) and tells how it went through its events. The
// overlapped load and preparation use a side thread for the length of the load (see
// LoadAndPreparePicture).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"
#include "prc/generate.h"
#include "prc/work_folder.h"
#include "session/overview.h"

namespace pictavo {

// The core functions the job runs; tests may wrap them.
struct JobFunctions {
  // A job that loads runs the load and the preparation overlapped (see
  // LoadAndPreparePicture), from the picture's file or from its bytes.
  std::function<LoadAndPrepareResult(const std::string& path, const AdjustmentSettings& settings,
                                     const FitPlacement& placement, Image& fitted, Image& prepared,
                                     const std::atomic<bool>& cancel, FitInfo* info)>
      loadAndPrepare = LoadAndPreparePicture;
  std::function<LoadAndPrepareResult(std::span<const uint8_t> bytes,
                                     const AdjustmentSettings& settings,
                                     const FitPlacement& placement, Image& fitted, Image& prepared,
                                     const std::atomic<bool>& cancel, FitInfo* info)>
      loadAndPrepareBytes = LoadAndPreparePictureFromMemory;
  // One that does not load prepares the fitted picture it was given.
  std::function<Status(Image& source, Image& prepared, const AdjustmentSettings& settings,
                       const std::atomic<bool>& cancel)>
      prepare = PreparePicture;
  std::function<GenerateResult(const Image& prepared, const GenerateRequest& request,
                               const std::atomic<bool>& cancel,
                               const std::function<void()>& onStep)>
      generate = GenerateDatabase;
  std::function<std::string()> workFolder = DefaultWorkFolder;
  // The drag overview of a new picture that can move, from its file or its bytes; a front
  // end that makes its own (the page asks for it apart) leaves the bytes' one empty.
  std::function<Status(const std::string& path, Image& overview)> overview = LoadOverview;
  std::function<Status(std::span<const uint8_t> bytes, Image& overview)> overviewBytes =
      LoadOverviewFromMemory;
};

// What the loaded picture was fitted for: a change of either means loading it again.
struct FitKey {
  int fitSize = 0;
  FitPlacement placement;
  friend bool operator==(const FitKey&, const FitKey&) = default;
};

// What one job does, on its own pictures, so the window never reads one being written.
struct JobWork {
  bool load = false;        // read and fit the picture from its file first...
  bool newPicture = false;  // ...because it was just chosen (not for a new fit)
  std::string path;
  // The file's bytes instead, when the picture came without a file.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  FitKey fitKey;
  bool prepare = false;
  AdjustmentSettings settings;  // its target display is the one a load fits for
  bool generate = false;
  GenerateRequest request;
  Image source;    // the fitted picture when the job does not load it
  Image prepared;  // the prepared picture: replaced when the job prepares, else generated from
};

// What loading and preparing gave: the source as the fit left it and the new prepared
// picture, both whole, and what loading did when the job loaded.
struct PreparedOutcome {
  Image source;
  Image prepared;
  bool loaded = false;
  bool newPicture = false;
  Status loadStatus = Status::Ok();
  Status prepareStatus = Status::Ok();  // not run (ok) when the load failed
  FitKey fitKey;
  FitInfo fit;
  bool generationFollows = false;  // the same job goes on to generate
  // The same job goes on to make the drag overview (OverviewMade follows): a new picture
  // that can move. Its preview comes first.
  bool overviewFollows = false;
  // The job loaded and that failed: its pictures are not the picture's.
  bool LoadFailed() const { return loaded && !loadStatus.ok(); }
};

// The job's events, called on the job's thread in this order: Prepared (when it prepares),
// OverviewMade (when Prepared said it follows), then, when it generates, Step for each of ten
// steps at most and Generated last. The last event is the job's last act.
class JobEvents {
 public:
  virtual ~JobEvents() = default;
  // Fitted (when loaded) and prepared, or failed doing so.
  virtual void Prepared(PreparedOutcome outcome) = 0;
  // The whole picture reduced, for the look of a move of the kept part; empty when it could
  // not be made or the job was cancelled (a move then pulls in nothing until the refit).
  virtual void OverviewMade(Image overview) = 0;
  virtual void Step() = 0;
  // Written, failed, or cancelled (a status of kind kCancelled): also when the preparation
  // before it failed or was cancelled, so nothing was generated.
  virtual void Generated(GenerateResult result) = 0;
};

// Runs `work`; `cancel` is polled by every step.
void RunJob(JobWork& work, const JobFunctions& jobs, const std::atomic<bool>& cancel,
            JobEvents& events);

}  // namespace pictavo
