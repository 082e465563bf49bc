// The core's binding for the web page's worker: one picture session (open from bytes, fit
// again for another target or kept part, prepare, generate) and the helpers the page shows.
// Every result is a plain object: {ok, kind, reason, ...}; nothing throws into JavaScript.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/status.h"
#include "imaging/draw.h"
#include "imaging/fit.h"
#include "imaging/image.h"
#include "imaging/prepare.h"
#include "imaging/preview_controls.h"
#include "prc/generate.h"
#include "prc/generate_naming.h"
#include "prc/help_text.h"
#include "prc/palm_render.h"
#include "session/kept_part.h"

namespace pictavo::web {
namespace {

using emscripten::val;

// The worker's private file system: the generation job writes its scratch files and the
// database here, and the bytes are read back.
constexpr const char* kWorkFolder = "/work";
constexpr const char* kOutputFolder = "/out";

const char* KindName(StatusKind kind) {
  switch (kind) {
    case StatusKind::kOk:
      return "ok";
    case StatusKind::kNotThisFormat:
      return "not-this-format";
    case StatusKind::kMalformed:
      return "malformed";
    case StatusKind::kUnsupported:
      return "unsupported";
    case StatusKind::kTooLarge:
      return "too-large";
    case StatusKind::kInvalidArgument:
      return "invalid-argument";
    case StatusKind::kOutOfMemory:
      return "out-of-memory";
    case StatusKind::kIo:
      return "io";
    case StatusKind::kCancelled:
      return "cancelled";
    case StatusKind::kInternal:
      return "internal";
  }
  return "internal";
}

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

FitPlacement PlacementOf(int x, int y) {
  return FitPlacement{FitAxis{FitAnchor::kOffset, x}, FitAxis{FitAnchor::kOffset, y}};
}

}  // namespace

// The loaded picture: its file's bytes (kept for fitting again), the fitted square, what
// the fit did, and the kept part the user chose (in the picture's terms, as the window keeps
// it).
class PictureSession {
 public:
  // Reads a picture from its file's bytes and fits it. On failure the session keeps the
  // picture it had.
  val Open(const val& bytes, int targetDisplay, int offsetX, int offsetY) {
    // Copied straight from the page's array into the session's own: a 20 MP photo's file
    // is held once.
    std::vector<uint8_t> file(bytes["length"].as<size_t>());
    val(emscripten::typed_memory_view(file.size(), file.data())).call<void>("set", bytes);
    Image fitted;
    FitInfo info;
    const FitPlacement placement = PlacementOf(offsetX, offsetY);
    const Status s = LoadFittedPictureFromMemory(file, TargetDisplayFromNumber(targetDisplay),
                                                 placement, fitted, cancel_, &info);
    if (!s) return Outcome(s);
    file_ = std::move(file);
    kept_ = KeptPart{};
    fitted_ = std::move(fitted);
    fit_ = info;
    fitSize_ = FitSizeFor(TargetDisplayFromNumber(targetDisplay));
    return FitObject();
  }

  // Fits the loaded picture again for a target display and kept part.
  val Refit(int targetDisplay, int offsetX, int offsetY) {
    if (file_.empty()) {
      return Outcome(Status::Fail(StatusKind::kInvalidArgument, "no picture is loaded"));
    }
    Image fitted;
    FitInfo info;
    const Status s =
        LoadFittedPictureFromMemory(file_, TargetDisplayFromNumber(targetDisplay),
                                    PlacementOf(offsetX, offsetY), fitted, cancel_, &info);
    if (!s) return Outcome(s);
    fitted_ = std::move(fitted);
    fit_ = info;
    fitSize_ = FitSizeFor(TargetDisplayFromNumber(targetDisplay));
    return FitObject();
  }

  // The kept part after the picture moved by (dx, dy) pixels on screen under the fit the
  // picture has: {x, y} in that fit's covering size.
  val Move(int dx, int dy) {
    kept_.Move(fit_.cover, fitSize_, dx, dy);
    return KeptObject(kept_.PlacementFor(fit_.cover, fitSize_));
  }
  // A drag of the preview: its moves count from where the kept part was when it began.
  void BeginDrag() { dragBase_ = kept_; }
  val DragTo(int dx, int dy) {
    kept_ = dragBase_;
    return Move(dx, dy);
  }
  // The kept part as the fit for another target keeps it: the same part of the picture.
  val KeptFor(int targetDisplay) const {
    if (!fit_.fitted) return KeptObject(FitPlacement{});
    const int fitSize = FitSizeFor(TargetDisplayFromNumber(targetDisplay));
    return KeptObject(kept_.PlacementFor(
        CoveringSize(fit_.picture.width, fit_.picture.height, fitSize), fitSize));
  }

  // The prepared picture for slider positions (1..41) and the mask, as RGBA pixels.
  val Prepare(int gammaPosition, int brightnessPosition, int contrastPosition, bool mask,
              int targetDisplay) {
    if (!fitted_.IsValid()) {
      return Outcome(Status::Fail(StatusKind::kInvalidArgument, "no picture is loaded"));
    }
    AdjustmentSettings settings;
    settings.gamma = GammaFromPosition(gammaPosition);
    settings.brightness = BrightnessFromPosition(brightnessPosition);
    settings.contrast = ContrastFromPosition(contrastPosition);
    settings.mask = mask;
    settings.targetDisplay = TargetDisplayFromNumber(targetDisplay);
    // PreparePicture may fit in place: it works on a copy, so the fitted picture stays.
    Image source = fitted_;
    Image prepared;
    if (Status s = PreparePicture(source, prepared, settings, cancel_); !s) {
      prepared_.Clear();
      return Outcome(s);
    }
    std::vector<uint8_t> rgba;
    if (Status s = ToRgba(prepared, rgba); !s) return Outcome(s);
    prepared_ = std::move(prepared);
    return PixelsObject(prepared_, rgba);
  }

  // The database of the last prepared picture for a Name and naming scheme: its bytes and
  // the file name it is saved under.
  // `onStep` is called twice per tile.
  val Generate(const std::string& name, bool t3AgendaBg, val onStep) {
    GenerateRequest request;
    request.name = name;
    request.scheme = t3AgendaBg ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook;
    request.outputFolder = kOutputFolder;
    request.workFolder = kWorkFolder;
    const GenerateResult result =
        GenerateDatabase(prepared_, request, cancel_, [&onStep] { onStep(); });
    if (!result.status) return Outcome(result.status);
    std::vector<uint8_t> bytes;
    const Status read = ReadWholeFile(result.outputPath, bytes);
    std::remove(result.outputPath.c_str());
    if (!read) return Outcome(read);
    val out = Outcome(Status::Ok());
    out.set("fileName", FileBaseFor(request.scheme, name) + ".pdb");
    out.set(
        "bytes",
        val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data())));
    return out;
  }

 private:
  val FitObject() const {
    val result = Outcome(Status::Ok());
    result.set("fitted", fit_.fitted);
    result.set("coverWidth", fit_.cover.width);
    result.set("coverHeight", fit_.cover.height);
    result.set("pictureWidth", fit_.picture.width);
    result.set("pictureHeight", fit_.picture.height);
    result.set("offsetX", fit_.offsetX);
    result.set("offsetY", fit_.offsetY);
    result.set("fitSize", fitSize_);
    // Empty when the whole file was read; otherwise what was wrong with it.
    result.set("damage", fit_.damage);
    return result;
  }

  static val KeptObject(const FitPlacement& placement) {
    val result = val::object();
    result.set("x", placement.x.offset);
    result.set("y", placement.y.offset);
    return result;
  }

  // Nothing cancels a job in the worker: a newer request waits for it.
  const std::atomic<bool> cancel_{false};
  std::vector<uint8_t> file_;
  Image fitted_;
  FitInfo fit_;
  int fitSize_ = 0;
  Image prepared_;
  KeptPart kept_;
  KeptPart dragBase_;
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

NamingScheme SchemeOf(bool t3AgendaBg) {
  return t3AgendaBg ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook;
}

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
  emscripten::class_<PictureSession>("PictureSession")
      .constructor<>()
      .function("open", &PictureSession::Open)
      .function("refit", &PictureSession::Refit)
      .function("move", &PictureSession::Move)
      .function("beginDrag", &PictureSession::BeginDrag)
      .function("dragTo", &PictureSession::DragTo)
      .function("keptFor", &PictureSession::KeptFor)
      .function("prepare", &PictureSession::Prepare)
      .function("generate", &PictureSession::Generate);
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
