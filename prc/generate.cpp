// The generation job: the prepared picture cut into four 240x240 tiles, each saved as
// "tmp.bmp", compiled into "tmp.bin" (an 8-bit Palm bitmap with its colour table, density
// 144) and stored as a "Tbmp" resource; after the fourth tile the database is written.
#include "prc/generate.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "base/file_util.h"
#include "bitmap/compiler.h"
#include "imaging/encode/image_save.h"
#include "imaging/ops/crop_expand.h"
#include "prc/agenda_tiles.h"
#include "prc/generate_naming.h"
#include "prc/prc_database.h"
#include "prc/prc_format.h"
#include "prc/text_encoding.h"
#include "prc/work_folder.h"

namespace pictavo {
namespace {

constexpr unsigned kDatabaseAttributes = 0x0001;

bool OutsidePicture(const TileRect& r, const Image& picture) {
  return r.left >= picture.width() || r.top >= picture.height();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

GenerateResult Failed(Status status) {
  GenerateResult r;
  r.status = std::move(status);
  return r;
}

}  // namespace

CompileOptions TileCompileOptions() {
  CompileOptions o;
  o.compression = Compression::kIfSmaller;
  o.kind = BitmapKind::kColor8;
  o.withColorTable = true;
  o.transparency = TransparencySpec{};  // none
  o.hasNextBitmap = false;
  o.withLengthAndCrc = false;
  o.density = 144;
  return o;
}

std::string FileBaseFor(NamingScheme scheme, const std::string& name) {
  // Concatenated, never used as a format: a '%' in the Name stays as typed.
  return (scheme == NamingScheme::kT3AgendaBg ? "F3T3Agenda" : "DatebookAgendaBG-") + name;
}

std::string DatabaseNameFor(NamingScheme scheme, const std::string& name) {
  if (scheme != NamingScheme::kT3AgendaBg) return "DatebookAgendaBG-PDat";
  // One byte per character in the handheld's code page, so the 31-byte cut that
  // SetName makes falls between characters.
  return Utf8ToWindows1252(FileBaseFor(scheme, name));
}

const char* CreatorFor(NamingScheme scheme) {
  return scheme == NamingScheme::kT3AgendaBg ? "F3BG" : "PDat";
}

std::string OutputFolderFor(const GenerateRequest& request) {
  if (!request.outputFolder.empty()) return request.outputFolder;
  const size_t slash = request.picturePath.rfind('/');
  return slash == std::string::npos ? std::string() : request.picturePath.substr(0, slash + 1);
}

std::string OutputPathFor(const GenerateRequest& request) {
  return JoinPath(OutputFolderFor(request), FileBaseFor(request.scheme, request.name) + ".pdb");
}

namespace {

Status BadName(const std::string& why) { return Status::Fail(StatusKind::kInvalidArgument, why); }

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Unicode's space separators: a Name of them alone looks empty.
bool IsSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string Utf8Of(char32_t c) {
  // The character as typed, for the reason.
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

Status CheckName(const std::string& name) {
  if (name.empty()) return BadName("the Name is empty");
  std::u32string characters;
  if (!DecodeUtf8(name, characters)) return BadName("the Name is not valid UTF-8 text");
  if (std::any_of(characters.begin(), characters.end(), IsControl)) {
    return BadName("the Name must not hold control characters (a line break, a tab)");
  }
  if (name.find_first_of("/\\") != std::string::npos) {
    return BadName("the Name must not contain '/' or '\\'");
  }
  if (std::all_of(characters.begin(), characters.end(), IsSpace)) {
    return BadName("the Name must not be only spaces");
  }
  if (name == "." || name == "..") return BadName("the Name must not be \".\" or \"..\"");
  return Status::Ok();
}

std::optional<int> MaxNameLength(NamingScheme scheme) {
  if (scheme != NamingScheme::kT3AgendaBg) return std::nullopt;
  return static_cast<int>(kPrcNameSize - 1 - FileBaseFor(scheme, "").size());
}

int NameLength(const std::string& name) { return static_cast<int>(Utf8ToWindows1252(name).size()); }

Status CheckName(NamingScheme scheme, const std::string& name) {
  if (Status s = CheckName(name); !s) return s;
  if (scheme == NamingScheme::kT3AgendaBg) {
    // The handheld reads the database name in its own character set: a character it lacks
    // would turn into '?', and two such Names into one.
    std::u32string characters;
    DecodeUtf8(name, characters);
    const auto missing = std::find_if_not(characters.begin(), characters.end(), InWindows1252);
    if (missing != characters.end()) {
      return BadName("the Name holds \"" + Utf8Of(*missing) +
                     "\", which the handheld cannot show: with T3AgendaBG only Windows-1252 "
                     "(Palm OS Latin) characters fit the database name");
    }
  }
  const std::optional<int> fit = MaxNameLength(scheme);
  if (fit && NameLength(name) > *fit) {
    return Status::Fail(StatusKind::kInvalidArgument, "the Name is too long: at most " +
                                                          std::to_string(*fit) +
                                                          " characters fit the database name");
  }
  return Status::Ok();
}

namespace {

// The work files of one tile: the tile saved as "tmp.bmp", compiled into "tmp.bin".
Status WriteWorkFiles(const Image& tile, const std::string& bmpPath, const std::string& binPath) {
  // Rewritten for every tile: no need to wait for the disk.
  if (Status s = ImageSaveBmp(tile, bmpPath, WriteMode::kScratch); !s) return s;
  return CompileBitmapFile(bmpPath, binPath, TileCompileOptions(), WriteMode::kScratch);
}

void RemoveWorkFiles(const std::string& bmpPath, const std::string& binPath) {
  std::error_code ignored;
  std::filesystem::remove(bmpPath, ignored);
  std::filesystem::remove(binPath, ignored);
}

// Where the job's work files went, so that a failed job can take them away.
struct WorkFiles {
  std::string bmpPath;
  std::string binPath;
  bool written = false;  // this job wrote them (files of an earlier run are not its own)
};

GenerateResult RunJob(const Image& prepared, const GenerateRequest& request,
                      const std::atomic<bool>& cancel, const std::function<void()>& onStep,
                      WorkFiles& work, WorkFolderLock& lock,
                      std::unique_ptr<PrivateWorkFolder>& fallback) {
  if (Status s = CheckName(request.scheme, request.name); !s) return Failed(s);
  if (!prepared.IsValid()) {
    return Failed(Status::Fail(StatusKind::kInvalidArgument, "there is no prepared picture"));
  }

  const std::string workFolder =
      request.workFolder.empty() ? DefaultWorkFolder() : request.workFolder;
  work.bmpPath = JoinPath(workFolder, "tmp.bmp");
  work.binPath = JoinPath(workFolder, "tmp.bin");
  const std::string outputPath = OutputPathFor(request);
  // The picture is read already, but it stays the user's: no file this job writes may be it.
  if (!request.picturePath.empty()) {
    for (const std::string& written : {outputPath, work.bmpPath, work.binPath}) {
      if (Status s = CheckOutputIsNotInput(request.picturePath, written); !s) return Failed(s);
    }
  }
  if (Status s = lock.Acquire(workFolder, cancel); !s) return Failed(s);

  PrcDatabase database;  // fixes the three dates: the start of the job
  database.SetCreator(CreatorFor(request.scheme));
  database.SetName(DatabaseNameFor(request.scheme, request.name));
  database.SetAttributes(kDatabaseAttributes);
  database.SetType(kAgendaDatabaseType);

  Image tile;
  for (int i = 0; i < kTileCount; ++i) {
    // The last check comes before tile 3: once past it the job writes the file.
    if (cancel.load()) return Failed(Status::Fail(StatusKind::kCancelled, "cancelled"));
    if (onStep) onStep();
    const TileRect rect = TileRectFor(i);
    if (OutsidePicture(rect, prepared) && tile.IsValid()) {
      // A picture with one side of 480 and the other below 240 has no pixels here; the
      // previous tile is stored again, so the database still holds all four ids.
    } else if (Status s = ImageCrop(prepared, rect.left, rect.top, rect.right, rect.bottom, tile);
               !s) {
      return Failed(s.WithPrefix("cannot cut the picture into its four parts: "));
    }
    work.written = true;
    Status written = WriteWorkFiles(tile, work.bmpPath, work.binPath);
    if (!written && written.kind() == StatusKind::kIo && !fallback) {
      // A work folder that cannot be written gives way, once, to one of the job's own in
      // the system's temporary folder (removed with what it holds when the job ends).
      RemoveWorkFiles(work.bmpPath, work.binPath);
      fallback = std::make_unique<PrivateWorkFolder>();
      if (fallback->status()) {
        work.bmpPath = JoinPath(fallback->path(), "tmp.bmp");
        work.binPath = JoinPath(fallback->path(), "tmp.bin");
        written = WriteWorkFiles(tile, work.bmpPath, work.binPath);
      }
    }
    if (!written) return Failed(written.WithPrefix("cannot write the work files: "));
    if (onStep) onStep();
    auto resource = std::make_unique<PrcResource>();
    resource->SetId(TileIdFor(i));
    resource->SetType("Tbmp");
    if (Status s = resource->LoadData(work.binPath); !s) {
      return Failed(s.WithPrefix("cannot read the work files: "));
    }
    if (resource->GetSize() == 0) {
      return Failed(Status::Fail(StatusKind::kInternal, "a part of the picture compiled empty"));
    }
    if (!database.AddResource(resource)) {
      return Failed(Status::Fail(StatusKind::kOutOfMemory, "out of memory"));
    }
  }
  if (Status s = database.WriteToFile(outputPath); !s) return Failed(s);
  GenerateResult r;
  r.outputPath = outputPath;
  return r;
}

}  // namespace

GenerateResult GenerateDatabase(const Image& prepared, const GenerateRequest& request,
                                const std::atomic<bool>& cancel,
                                const std::function<void()>& onStep) {
  WorkFolderLock lock;  // held until the work files below are cleared up
  WorkFiles work;
  std::unique_ptr<PrivateWorkFolder> fallback;
  GenerateResult result;
  // The job runs on a worker thread, where an escaping exception would end the process.
  try {
    result = RunJob(prepared, request, cancel, onStep, work, lock, fallback);
  } catch (const std::bad_alloc&) {
    result = Failed(Status::Fail(StatusKind::kOutOfMemory, "out of memory"));
  }
  // A job that did not write its database leaves no work files behind.
  if (!result.status && work.written) RemoveWorkFiles(work.bmpPath, work.binPath);
  return result;
}

}  // namespace pictavo
