// The core's binding for the web page's worker: one picture session (open from bytes, fit
// again for another target or kept part, prepare, generate) and the helpers the page shows.
// Every result is a plain object: {ok, kind, reason, ...}; nothing throws into JavaScript.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/status.h"
#include "imaging/image.h"
#include "imaging/ops/draw.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"
#include "prc/generate.h"
#include "prc/generate_naming.h"
#include "prc/help_text.h"
#include "prc/palm_render.h"
#include "session/overview.h"
#include "session/picture_job.h"
#include "session/picture_session.h"
#include "session/preview_controls.h"

namespace pictavo::web {
namespace {

using emscripten::val;

// The worker's private file system: the generation job writes its scratch files and the
// database here, and the bytes are read back.
constexpr const char* kWorkFolder = "/work";
constexpr const char* kOutputFolder = "/out";

val Outcome(const Status& status) {
  val result = val::object();
  result.set("ok", status.ok());
  result.set("kind", std::string(KindName(status.kind())));
  result.set("reason", status.reason());
  return result;
}

std::span<const uint8_t> BytesOf(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// A copy of `image` as RGBA for a canvas, top row first: the pixels themselves, no
// transparency, as the handheld shows them.
Status ToRgba(const Image& image, std::vector<uint8_t>& rgba) {
  Image opaque = image;
  opaque.transparentIndex = kNoTransparentIndex;
  opaque.paletteOpacity = false;
  ScreenBuffer screen;
  screen.width = image.width();
  screen.height = image.height();
  screen.rgb.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3, 0);
  if (!ImageDrawToScreen(opaque, screen, 0, 0, -1, -1)) {
    return Status::Fail(StatusKind::kInternal, "the picture cannot be drawn");
  }
  const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  rgba.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba[i * 4] = screen.rgb[i * 3];
    rgba[i * 4 + 1] = screen.rgb[i * 3 + 1];
    rgba[i * 4 + 2] = screen.rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  return Status::Ok();
}

val PixelsObject(const Image& image, const std::vector<uint8_t>& rgba) {
  val result = Outcome(Status::Ok());
  result.set("width", image.width());
  result.set("height", image.height());
  // A copy owned by JavaScript, so it can be transferred to the page.
  result.set("rgba", val::global("Uint8ClampedArray")
                         .new_(emscripten::typed_memory_view(rgba.size(), rgba.data())));
  return result;
}

NamingScheme SchemeOf(bool t3AgendaBg) {
  return t3AgendaBg ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook;
}

}  // namespace

// The page's picture session: the core's (session/picture_session.h), whose jobs run here
// at once, one request at a time. Every request answers with one shape: {ok, kind, reason}
// and, where it applies, `failed` (the step that failed: "load", "prepare" or "generate"),
// `fit` (what a load did), `picture` (the new prepared picture as RGBA), `database` (what
// Generate wrote) and `view` (the kept part and how the preview draws it).
class WebSession {
 public:
  // A newly chosen picture from its file's bytes, named `fileName`, loaded and prepared with
  // the sliders at their start. A failed load leaves the picture that was there.
  val Open(const val& bytes, const std::string& fileName, int targetDisplay, bool mask) {
    // Copied straight from the page's array into the session's own: a 20 MP photo's file
    // is held once.
    auto file = std::make_shared<std::vector<uint8_t>>(bytes["length"].as<size_t>());
    val(emscripten::typed_memory_view(file->size(), file->data())).call<void>("set", bytes);
    session_.SetTarget(TargetDisplayFromNumber(targetDisplay));
    session_.ChoosePicture(fileName, SliderPositions{}, std::move(file));
    return Run(SettingsOf(kSliderStart, kSliderStart, kSliderStart, mask, targetDisplay),
               session_.CurrentFitKey(), nullptr, val::undefined());
  }

  // What the page shows now: fits again and prepares when that is due.
  val Show(int gamma, int brightness, int contrast, bool mask, int targetDisplay) {
    session_.SetTarget(TargetDisplayFromNumber(targetDisplay));
    const AdjustmentSettings settings =
        SettingsOf(gamma, brightness, contrast, mask, targetDisplay);
    if (!session_.NeedsPreparation(settings)) return WithView(Outcome(Status::Ok()));
    return Run(settings, session_.CurrentFitKey(), nullptr, val::undefined());
  }

  // A target chosen: the kept part as its fit keeps it; the work follows with Show.
  val SetTarget(int targetDisplay) {
    session_.SetTarget(TargetDisplayFromNumber(targetDisplay));
    return WithView(Outcome(Status::Ok()));
  }

  // The kept part moved by (dx, dy) pixels on screen, or dragged that far from where the
  // drag began.
  val Move(int dx, int dy) {
    session_.Move(dx, dy);
    return WithView(Outcome(Status::Ok()));
  }
  val BeginDrag() {
    session_.BeginDrag();
    return WithView(Outcome(Status::Ok()));
  }
  val DragTo(int dx, int dy) {
    session_.DragTo(dx, dy);
    return WithView(Outcome(Status::Ok()));
  }

  // The whole picture reduced, for the page to draw what a move of the kept part pulls in
  // before the new fit is ready: {ok, overview: {width, height, rgba}}.
  val Overview() const {
    const auto& bytes = session_.PictureBytes();
    if (!bytes || !session_.CanMove()) {
      return Outcome(Status::Fail(StatusKind::kInvalidArgument, "no picture that can move"));
    }
    Image overview;
    if (Status s = LoadOverviewFromMemory(*bytes, overview); !s) return Outcome(s);
    std::vector<uint8_t> rgba;
    if (Status s = ToRgba(overview, rgba); !s) return Outcome(s);
    val answer = Outcome(Status::Ok());
    answer.set("overview", PixelsObject(overview, rgba));
    return answer;
  }

  // Generate as pressed: the settings and the kept part (offsets of the covering size) shown
  // at the press, fitted and prepared first when they are not what the preview has.
  // `onStep` is called twice per tile.
  val Generate(int gamma, int brightness, int contrast, bool mask, int targetDisplay, int keptX,
               int keptY, const std::string& name, bool t3AgendaBg, val onStep) {
    if (Status ready = ReadyToGenerate(targetDisplay, name, t3AgendaBg); !ready) {
      return Outcome(ready);
    }
    GenerateRequest request = session_.Request(kWorkFolder);
    request.outputFolder = kOutputFolder;
    const FitKey fitKey{
        FitSizeFor(TargetDisplayFromNumber(targetDisplay)),
        FitPlacement{FitAxis{FitAnchor::kOffset, keptX}, FitAxis{FitAnchor::kOffset, keptY}}};
    return Run(SettingsOf(gamma, brightness, contrast, mask, targetDisplay), fitKey, &request,
               onStep);
  }

  // The pictavo-cli command line that writes what Generate would write now: the sliders,
  // mask and target shown, the kept part as chosen: {ok, commandLine}. The picture is
  // named by its file's name (the page knows no folder), so the line runs in the folder
  // that holds it and writes the database there.
  val CommandLine(int gamma, int brightness, int contrast, bool mask, int targetDisplay,
                  const std::string& name, bool t3AgendaBg) {
    if (Status ready = ReadyToGenerate(targetDisplay, name, t3AgendaBg); !ready) {
      return Outcome(ready);
    }
    std::string line;
    try {
      line = session_.CommandLine(SettingsOf(gamma, brightness, contrast, mask, targetDisplay));
    } catch (const std::bad_alloc&) {
      return Outcome(Status::Fail(StatusKind::kOutOfMemory, "out of memory"));
    }
    val answer = Outcome(Status::Ok());
    answer.set("commandLine", line);
    return answer;
  }

 private:
  // The target, Name and scheme of a press taken; why Generate cannot run with them, or ok.
  Status ReadyToGenerate(int targetDisplay, const std::string& name, bool t3AgendaBg) {
    session_.SetTarget(TargetDisplayFromNumber(targetDisplay));
    session_.SetName(name);
    session_.SetScheme(SchemeOf(t3AgendaBg));
    if (session_.CanGenerate()) return Status::Ok();
    const Status named = session_.CheckName();
    return named ? Status::Fail(StatusKind::kInvalidArgument, "no picture is loaded") : named;
  }

  static AdjustmentSettings SettingsOf(int gamma, int brightness, int contrast, bool mask,
                                       int targetDisplay) {
    AdjustmentSettings settings;
    settings.gamma = GammaFromPosition(gamma);
    settings.brightness = BrightnessFromPosition(brightness);
    settings.contrast = ContrastFromPosition(contrast);
    settings.mask = mask;
    settings.targetDisplay = TargetDisplayFromNumber(targetDisplay);
    return settings;
  }

  // The job's events as they come, on this thread.
  struct Collected final : JobEvents {
    std::optional<PreparedOutcome> prepared;
    std::optional<GenerateResult> generated;
    int skipSteps = 0;  // the preparation's share of the steps: the page counts tiles
    val onStep = val::undefined();
    void Prepared(PreparedOutcome outcome) override { prepared = std::move(outcome); }
    void OverviewMade(Image) override {}  // none is made here: see jobs_
    void Step() override {
      if (skipSteps > 0) {
        --skipSteps;
      } else if (!onStep.isUndefined()) {
        onStep();
      }
    }
    void Generated(GenerateResult result) override { generated = std::move(result); }
  };

  val Run(const AdjustmentSettings& settings, const FitKey& fitKey, const GenerateRequest* request,
          val onStep) {
    std::shared_ptr<JobWork> work;
    try {
      work = session_.PlanJob(settings, fitKey, request, false);
    } catch (const std::bad_alloc&) {
      return Outcome(Status::Fail(StatusKind::kOutOfMemory, "out of memory"));
    }
    session_.HandOver(*work);
    session_.Started(*work);
    Collected events;
    events.skipSteps = work->prepare ? 2 : 0;
    events.onStep = std::move(onStep);
    RunJob(*work, jobs_, cancel_, events);
    val answer = Outcome(Status::Ok());
    if (events.prepared) {
      PreparedOutcome& ready = *events.prepared;
      const PictureSession::Arrival arrival = session_.TakePrepared(ready);
      if (arrival.loadFailed) {
        answer = Failed(ready.loadStatus, "load");
      } else {
        if (ready.loaded) answer.set("fit", FitObject(ready.fit));
        if (!ready.prepareStatus) {
          answer = Failed(ready.prepareStatus, "prepare");
        } else {
          std::vector<uint8_t> rgba;
          const Image& prepared = session_.PreparedImage();
          if (Status s = ToRgba(prepared, rgba); !s) return WithView(Failed(s, "prepare"));
          answer.set("picture", PixelsObject(prepared, rgba));
        }
      }
    }
    if (events.generated) {
      session_.GenerationEnded(settings);
      const GenerateResult& result = *events.generated;
      // A generation the preparation stopped adds nothing to its failure.
      if (result.cancelled() && !answer["ok"].as<bool>()) return WithView(answer);
      if (!result.status) return WithView(Failed(result.status, "generate"));
      std::vector<uint8_t> bytes;
      const Status read = ReadWholeFile(result.outputPath, bytes);
      std::remove(result.outputPath.c_str());
      if (!read) return WithView(Failed(read, "generate"));
      val database = val::object();
      database.set("fileName", FileBaseFor(request->scheme, request->name) + ".pdb");
      database.set("bytes", val::global("Uint8Array")
                                .new_(emscripten::typed_memory_view(bytes.size(), bytes.data())));
      answer.set("database", database);
    }
    return WithView(answer);
  }

  static val Failed(const Status& status, const char* step) {
    val answer = Outcome(status);
    answer.set("failed", std::string(step));
    return answer;
  }

  static val FitObject(const FitInfo& fit) {
    val result = val::object();
    result.set("fitted", fit.fitted);
    result.set("coverWidth", fit.cover.width);
    result.set("coverHeight", fit.cover.height);
    result.set("pictureWidth", fit.picture.width);
    result.set("pictureHeight", fit.picture.height);
    // Empty when the whole file was read; otherwise what was wrong with it.
    result.set("damage", fit.damage);
    return result;
  }

  // The kept part under the current target, whether the picture can move, whether a refit
  // is due for it, and how far the prepared picture is drawn shifted until then.
  val WithView(val answer) const {
    const FitPlacement kept = session_.Placement();
    val view = val::object();
    view.set("x", kept.x.offset);
    view.set("y", kept.y.offset);
    view.set("canMove", session_.CanMove());
    view.set("fitDue", session_.LoadedFit().fitted && session_.FitDiffers());
    const std::optional<MovingView> moving = session_.Moving();
    view.set("shiftX", moving ? moving->shift.dx : 0);
    view.set("shiftY", moving ? moving->shift.dy : 0);
    view.set("coverWidth", moving ? moving->cover.width : 0);
    view.set("coverHeight", moving ? moving->cover.height : 0);
    answer.set("view", view);
    return answer;
  }

  // Nothing cancels a job in the worker: a newer request waits for it.
  const std::atomic<bool> cancel_{false};
  // The page asks for the overview in a request of its own (Overview), after the preview is
  // drawn; made by the job it would hold back the answer that carries the preview.
  JobFunctions jobs_ = [] {
    JobFunctions jobs;
    jobs.overviewBytes = nullptr;
    return jobs;
  }();
  PictureSession session_;
};

val ValueTexts(int gammaPosition, int brightnessPosition, int contrastPosition) {
  const SliderValueTexts texts =
      SliderValueTextsFor(gammaPosition, brightnessPosition, contrastPosition);
  val result = val::object();
  result.set("gamma", texts.gamma);
  result.set("brightness", texts.brightness);
  result.set("contrast", texts.contrast);
  return result;
}

val GuideAreas(int targetDisplay) {
  val areas = val::array();
  for (const GuideArea& area : GuideAreasFor(TargetDisplayFromNumber(targetDisplay))) {
    val a = val::object();
    a.set("left", area.left);
    a.set("top", area.top);
    a.set("right", area.right);
    a.set("bottom", area.bottom);
    a.set("label", std::string(area.label));
    areas.call<void>("push", a);
  }
  return areas;
}

int FitSize(int targetDisplay) { return FitSizeFor(TargetDisplayFromNumber(targetDisplay)); }

val NameCheck(const std::string& name, bool t3AgendaBg) {
  return Outcome(CheckName(SchemeOf(t3AgendaBg), name));
}

// The most characters a Name may have under a scheme, or null when any length fits.
val MaxNameLengthFor(bool t3AgendaBg) {
  const std::optional<int> most = MaxNameLength(SchemeOf(t3AgendaBg));
  return most ? val(*most) : val::null();
}

std::string FileNameFor(const std::string& name, bool t3AgendaBg) {
  return FileBaseFor(SchemeOf(t3AgendaBg), name) + ".pdb";
}

// What the handheld would show for a database or bitmap file.
val Render(const std::string& bytes, const std::string& fileName) {
  Image shown;
  if (Status s = RenderPalmFile(BytesOf(bytes), fileName, shown); !s) return Outcome(s);
  std::vector<uint8_t> rgba;
  if (Status s = ToRgba(shown, rgba); !s) return Outcome(s);
  return PixelsObject(shown, rgba);
}

// The help the window shows too: [{id, title, text}], in reading order.
val Help() {
  val sections = val::array();
  for (const HelpSection& section : HelpSections()) {
    val item = val::object();
    item.set("id", std::string(section.id));
    item.set("title", std::string(section.title));
    item.set("text", std::string(section.text));
    sections.call<void>("push", item);
  }
  return sections;
}

std::string AfterGenerate(const std::string& fileName, const std::string& name, bool t3AgendaBg) {
  return AfterGenerateText(SchemeOf(t3AgendaBg), fileName, name);
}

val Start() {
  // The job's folders; a failure here shows when a database is generated.
  (void)mkdir(kWorkFolder, 0700);
  (void)mkdir(kOutputFolder, 0700);
  val limits = val::object();
  limits.set("sliderMin", kSliderMin);
  limits.set("sliderMax", kSliderMax);
  limits.set("sliderStart", kSliderStart);
  limits.set("previewSize", kPreviewSize);
  limits.set("sliderPauseMs", kSliderPauseMs);
  limits.set("arrowStep", kArrowStep);
  limits.set("arrowStepLarge", kArrowStepLarge);
  limits.set("defaultTarget", NumberOf(kDefaultTargetDisplay));
  return limits;
}

EMSCRIPTEN_BINDINGS(pictavo) {
  emscripten::class_<WebSession>("PictureSession")
      .constructor<>()
      .function("open", &WebSession::Open)
      .function("show", &WebSession::Show)
      .function("setTarget", &WebSession::SetTarget)
      .function("move", &WebSession::Move)
      .function("beginDrag", &WebSession::BeginDrag)
      .function("dragTo", &WebSession::DragTo)
      .function("overview", &WebSession::Overview)
      .function("generate", &WebSession::Generate)
      .function("commandLine", &WebSession::CommandLine);
  emscripten::function("start", &Start);
  emscripten::function("valueTexts", &ValueTexts);
  emscripten::function("guideAreas", &GuideAreas);
  emscripten::function("fitSize", &FitSize);
  emscripten::function("checkName", &NameCheck);
  emscripten::function("maxNameLength", &MaxNameLengthFor);
  emscripten::function("fileName", &FileNameFor);
  emscripten::function("render", &Render);
  emscripten::function("help", &Help);
  emscripten::function("afterGenerateText", &AfterGenerate);
}

}  // namespace pictavo::web
