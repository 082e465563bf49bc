// One picture being turned into a background, apart from any window or page: the picture
// chosen, the part of it kept, the fit and the settings the shown preview was made with,
// the prepared picture, the Name and naming scheme, and a Generate that waits for work to
// end. Front ends keep their widgets and ask this what to show and what work runs next; the
// work itself (session/picture_job.h) runs where the front end runs it, and its outcome is
// handed back here. It starts no thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "imaging/image.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"
#include "prc/generate.h"
#include "session/kept_part.h"
#include "session/picture_job.h"

namespace pictavo {

// The three sliders' positions (kSliderMin..kSliderMax).
struct SliderPositions {
  int gamma = kSliderStart;
  int brightness = kSliderStart;
  int contrast = kSliderStart;
  friend bool operator==(const SliderPositions&, const SliderPositions&) = default;
};

// The same preparation: every setting the prepared picture depends on.
bool SameSettings(const AdjustmentSettings& a, const AdjustmentSettings& b);

// What Generate was pressed with: the settings, the fit and the request as shown then.
struct GeneratePress {
  AdjustmentSettings settings;
  FitKey fitKey;
  GenerateRequest request;
};

// What the preview draws while the kept part moves: the prepared picture shifted by `shift`
// (until the new fit is ready), over the overview placed at -placement in a covering size
// of `cover`.
struct MovingView {
  PictureShift shift;
  FitPlacement placement;
  PictureSize cover;
};

class PictureSession {
 public:
  PictureSession();

  // --- The picture and its target.

  // A newly chosen picture (a file path as the system names it): the sliders go back to
  // their start and the kept part to the default; the next job loads it. What it replaces
  // (with the sliders at `now`) comes back when that load fails.
  // `bytes`, when given, are the file's: a front end without files names the picture by
  // `path` only.
  void ChoosePicture(std::string path, SliderPositions now,
                     std::shared_ptr<const std::vector<uint8_t>> bytes = nullptr);
  const std::string& PicturePath() const { return path_; }
  // The file's bytes of a picture chosen with them, else null.
  const std::shared_ptr<const std::vector<uint8_t>>& PictureBytes() const { return bytes_; }
  bool HasPicture() const { return !path_.empty(); }

  void SetTarget(TargetDisplay target) { target_ = target; }
  TargetDisplay Target() const { return target_; }
  // A change of target asks for work: a refit, or a preparation when the mask (which
  // depends on the target) was applied.
  bool TargetNeedsWork() const { return NeedsLoad() || applied_.mask; }

  // --- The kept part.

  // The fit size of the target and the kept part as the current fit keeps it.
  FitKey CurrentFitKey() const;
  FitPlacement Placement() const { return CurrentFitKey().placement; }
  const FitInfo& LoadedFit() const { return loadedFit_; }
  // The picture as fitted leaves a part to choose.
  bool CanMove() const;
  // Moves the kept part by dx, dy pixels of the covering size (the picture moves that way
  // on screen). False when the picture cannot move under the current fit (a refit for
  // another fit size runs or is due); `changed` tells whether the kept part moved.
  bool Move(int dx, int dy, bool* changed = nullptr);
  // A drag of the preview: moves are counted from where the kept part was when it began.
  void BeginDrag() { dragBase_ = kept_; }
  bool DragTo(int dx, int dy, bool* changed = nullptr);
  // The fit the picture has is not the one the kept part and target ask for.
  bool FitDiffers() const { return CurrentFitKey() != sourceFit_; }
  // While the kept part moves under the fit size the picture has: how to draw it.
  std::optional<MovingView> Moving() const;

  // --- The work.

  // The picture must be read from its file: newly chosen, or fitted for another fit size
  // or kept part than `fitKey` (the current one when left out).
  bool NeedsLoad() const { return NeedsLoadFor(CurrentFitKey()); }
  bool NeedsLoadFor(const FitKey& fitKey) const;
  // A load or preparation is due for the settings shown now.
  bool NeedsPreparation(const AdjustmentSettings& now) const;
  // The job for `settings` and `fitKey`, generating `request` when one is given;
  // `sliderPending` says a slider pause runs (its preparation is overtaken). May throw
  // std::bad_alloc (the copy of the prepared picture).
  std::shared_ptr<JobWork> PlanJob(const AdjustmentSettings& settings, const FitKey& fitKey,
                                   const GenerateRequest* request, bool sliderPending) const;
  // The job is about to start: it takes what it works on (the fitted picture when it
  // prepares without loading), and its settings become the applied ones.
  void HandOver(JobWork& work);
  // It could not start: what it took comes back.
  void TakeBack(JobWork& work);
  // It started.
  void Started(const JobWork& work);
  bool IsBusy() const { return busy_; }
  bool IsGenerating() const { return generating_; }

  // What the job's loading and preparing gave, taken over. A failed load leaves the loaded
  // picture as it was and puts back what a new picture replaced; `restoreSliders` is then
  // set to the positions to show again.
  struct Arrival {
    bool loadFailed = false;
    std::optional<SliderPositions> restoreSliders;
  };
  Arrival TakePrepared(PreparedOutcome& ready);
  // The overview that followed the preview (see JobEvents::OverviewMade), taken over: the
  // job has ended unless it goes on to generate. Until it comes, a move shows without one.
  void TakeOverview(Image overview);
  // The job's generation ended (written or not). True when what is shown changed since the
  // Generate that waited was pressed, so a preparation follows.
  bool GenerationEnded(const AdjustmentSettings& now);

  const Image& SourceImage() const { return source_; }
  // The whole picture shown, reduced, drawn under the prepared one while the kept part
  // moves (see Moving); empty until its job made it, and for a picture that cannot move.
  const Image& Overview() const { return overview_; }
  const Image& PreparedImage() const { return prepared_; }
  const AdjustmentSettings& AppliedSettings() const { return applied_; }

  // --- Generate.

  void SetName(std::string name) { name_ = std::move(name); }
  void SetScheme(NamingScheme scheme) { scheme_ = scheme; }
  const std::string& Name() const { return name_; }
  NamingScheme Scheme() const { return scheme_; }
  // Why the Name is refused under the scheme, or ok.
  Status CheckName() const;
  // A prepared picture of the chosen one is shown and the Name fits: Generate may run.
  bool CanGenerate() const;
  // What Generate writes now, with scratch files in `workFolder`.
  GenerateRequest Request(std::string workFolder) const;
  // The pictavo-cli command line that writes the same database as Generate with `settings`
  // (may throw std::bad_alloc).
  std::string CommandLine(const AdjustmentSettings& settings) const;

  // Generate pressed while work runs: carried out when it ends. One at a time.
  void Wait(GeneratePress press);
  bool IsWaiting() const { return waiting_.has_value(); }
  // The waiting press, taken; none when nothing waits.
  std::optional<GeneratePress> TakeWaiting();
  // A generation starts for `press`; `waited` when it had waited, so what changed since is
  // prepared after it.
  void Generating(const GeneratePress& press, bool waited);
  // What the last Generate asked for: the help after it names them.
  const GenerateRequest& LastRequest() const { return lastRequest_; }

 private:
  // What a new picture replaced, put back when its load fails.
  struct BeforeLoad {
    std::string path;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    SliderPositions sliders;
    KeptPart kept;
    AdjustmentSettings applied;
  };

  TargetDisplay target_ = TargetDisplay::kT3;
  std::string path_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  Image source_;    // the picture as fitted for sourceFit_
  Image prepared_;  // what the preview shows and Generate writes
  Image overview_;
  AdjustmentSettings applied_;
  bool loadPending_ = false;  // a newly chosen picture waits for its load
  FitKey sourceFit_;
  FitInfo loadedFit_;
  KeptPart kept_;
  KeptPart dragBase_;
  bool busy_ = false;
  bool generating_ = false;
  bool loadingNewPicture_ = false;
  BeforeLoad beforeLoad_;
  std::optional<GeneratePress> waiting_;
  std::optional<GeneratePress> generated_;  // a press that waited, being generated
  GenerateRequest lastRequest_;
  std::string name_;
  NamingScheme scheme_ = NamingScheme::kT3AgendaBg;
};

}  // namespace pictavo
