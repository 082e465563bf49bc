#include "session/picture_session.h"

#include <utility>

#include "prc/command_line.h"
#include "prc/generate_naming.h"

namespace pictavo {

bool SameSettings(const AdjustmentSettings& a, const AdjustmentSettings& b) {
  return a.brightness == b.brightness && a.contrast == b.contrast && a.gamma == b.gamma &&
         a.targetDisplay == b.targetDisplay && a.mask == b.mask;
}

PictureSession::PictureSession() {
  applied_.gamma = 0.0f;
  applied_.brightness = 0;
  applied_.contrast = 0;
  applied_.mask = false;
}

void PictureSession::ChoosePicture(std::string path, SliderPositions now,
                                   std::shared_ptr<const std::vector<uint8_t>> bytes) {
  // A load not started yet already saved what it replaces.
  if (!loadPending_) beforeLoad_ = BeforeLoad{path_, bytes_, now, kept_, applied_};
  path_ = std::move(path);
  bytes_ = std::move(bytes);
  // No slider position gives -1, so the first preparation of the picture always runs.
  applied_.gamma = -1.0f;
  kept_ = KeptPart{};
  loadPending_ = true;
}

FitKey PictureSession::CurrentFitKey() const {
  const int fitSize = FitSizeFor(target_);
  if (!loadedFit_.fitted) return FitKey{fitSize, FitPlacement{}};
  const PictureSize cover =
      CoveringSize(loadedFit_.picture.width, loadedFit_.picture.height, fitSize);
  return FitKey{fitSize, kept_.PlacementFor(cover, fitSize)};
}

bool PictureSession::CanMove() const {
  // The fit keeps fit-size columns and rows the handheld shows (320 for the TE), so a
  // covering side longer than that has a part to choose.
  return loadedFit_.fitted && HasPartToChoose(loadedFit_.cover, sourceFit_.fitSize);
}

bool PictureSession::Move(int dx, int dy, bool* changed) {
  if (changed != nullptr) *changed = false;
  if (!CanMove() || FitSizeFor(target_) != sourceFit_.fitSize) return false;
  const FitPlacement before = Placement();
  kept_.Move(loadedFit_.cover, sourceFit_.fitSize, dx, dy);
  if (changed != nullptr) *changed = Placement() != before;
  return true;
}

bool PictureSession::DragTo(int dx, int dy, bool* changed) {
  kept_ = dragBase_;
  return Move(dx, dy, changed);
}

std::optional<MovingView> PictureSession::Moving() const {
  const FitKey now = CurrentFitKey();
  if (!loadedFit_.fitted || now.fitSize != sourceFit_.fitSize) return std::nullopt;
  return MovingView{ShiftBetween(sourceFit_.placement, now.placement), now.placement,
                    loadedFit_.cover};
}

bool PictureSession::NeedsLoadFor(const FitKey& fitKey) const {
  return loadPending_ || (loadedFit_.fitted && fitKey != sourceFit_);
}

bool PictureSession::NeedsPreparation(const AdjustmentSettings& now) const {
  if (path_.empty() || (!source_.IsValid() && !loadPending_)) return false;
  return NeedsLoad() || !SameSettings(now, applied_);
}

std::shared_ptr<JobWork> PictureSession::PlanJob(const AdjustmentSettings& settings,
                                                 const FitKey& fitKey,
                                                 const GenerateRequest* request,
                                                 bool sliderPending) const {
  auto work = std::make_shared<JobWork>();
  work->newPicture = loadPending_;
  work->load = NeedsLoadFor(fitKey);
  work->prepare = work->load || !SameSettings(settings, applied_) || sliderPending;
  work->settings = settings;
  if (work->load) {
    work->path = path_;
    work->bytes = bytes_;
    work->fitKey = fitKey;
  }
  if (request != nullptr) {
    work->generate = true;
    work->request = *request;
  }
  // A job that prepares takes a copy of the prepared picture, which the preview keeps
  // showing; one that only generates reads a copy of it.
  work->prepared = prepared_;
  return work;
}

void PictureSession::HandOver(JobWork& work) {
  if (!work.prepare) return;
  applied_ = work.settings;
  // Nobody else uses the fitted picture while a job runs: a new picture waits for it.
  if (!work.load) {
    work.source = std::move(source_);
    source_.Clear();
  }
}

void PictureSession::TakeBack(JobWork& work) {
  if (work.prepare && !work.load) source_ = std::move(work.source);
}

void PictureSession::Started(const JobWork& work) {
  busy_ = true;
  generating_ = work.generate;
  loadingNewPicture_ = work.newPicture;
  if (work.load) loadPending_ = false;
}

PictureSession::Arrival PictureSession::TakePrepared(PreparedOutcome& ready) {
  Arrival arrival;
  loadingNewPicture_ = false;
  if (ready.LoadFailed()) {
    // The job loaded into its own pictures: the loaded one, its fit and the preview stay,
    // and what a new picture replaced comes back.
    arrival.loadFailed = true;
    if (ready.newPicture) {
      path_ = beforeLoad_.path;
      bytes_ = beforeLoad_.bytes;
      kept_ = beforeLoad_.kept;
      applied_ = beforeLoad_.applied;
      arrival.restoreSliders = beforeLoad_.sliders;
    }
    if (!ready.generationFollows) busy_ = false;
    return arrival;
  }
  if (ready.loaded) {
    loadedFit_ = ready.fit;
    sourceFit_ = ready.fitKey;
  }
  if (ready.newPicture) {
    // Nothing comes back any more: a picture held as bytes is not held twice.
    beforeLoad_.bytes.reset();
    // The picture replaced was another: its overview would pull in the wrong pixels.
    overview_.Clear();
  }
  source_ = std::move(ready.source);
  prepared_ = std::move(ready.prepared);
  // An overview or a generation that follows keeps the session busy until it is done.
  if (!ready.generationFollows && !ready.overviewFollows) busy_ = false;
  return arrival;
}

void PictureSession::TakeOverview(Image overview) {
  overview_ = std::move(overview);
  if (!generating_) busy_ = false;
}

bool PictureSession::GenerationEnded(const AdjustmentSettings& now) {
  busy_ = false;
  generating_ = false;
  const std::optional<GeneratePress> waited = std::exchange(generated_, std::nullopt);
  return waited && (!SameSettings(now, waited->settings) || CurrentFitKey() != waited->fitKey);
}

Status PictureSession::CheckName() const { return pictavo::CheckName(scheme_, name_); }

bool PictureSession::CanGenerate() const {
  // A Name that does not fit (typed before T3AgendaBG was ticked) is refused up front. While
  // a new picture is read, what is shown is a picture being replaced: nothing to press for.
  return prepared_.IsValid() && !path_.empty() && !loadPending_ && !loadingNewPicture_ &&
         CheckName().ok();
}

GenerateRequest PictureSession::Request(std::string workFolder) const {
  GenerateRequest request;
  request.picturePath = path_;
  request.name = name_;
  request.scheme = scheme_;
  request.workFolder = std::move(workFolder);
  return request;
}

std::string PictureSession::CommandLine(const AdjustmentSettings& settings) const {
  // The kept part as chosen, under the current fit.
  const FitPlacement placement = Placement();
  return GenerateCommandLine(Request({}), settings, placement.x.offset, placement.y.offset);
}

void PictureSession::Wait(GeneratePress press) { waiting_ = std::move(press); }

std::optional<GeneratePress> PictureSession::TakeWaiting() {
  return std::exchange(waiting_, std::nullopt);
}

void PictureSession::Generating(const GeneratePress& press, bool waited) {
  lastRequest_ = press.request;
  if (waited) {
    generated_ = press;
  } else {
    generated_.reset();
  }
}

}  // namespace pictavo
