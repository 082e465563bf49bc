// The generation job: four 240x240 tiles of the prepared picture, each compiled into a
// Palm bitmap, written as one resource database beside the picture.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "base/status.h"
#include "bitmap/compiler.h"
#include "imaging/image.h"
#include "prc/work_folder.h"

namespace pictavo {

enum class NamingScheme {
  kT3AgendaBg,  // "F3T3Agenda<Name>", creator "F3BG" (the box ticked)
  kDatebook,    // "DatebookAgendaBG-<Name>", creator "PDat"
};

struct GenerateRequest {
  std::string picturePath;   // the database goes into this picture's folder...
  std::string outputFolder;  // ...unless this is not empty
  std::string name;          // as typed, UTF-8
  NamingScheme scheme = NamingScheme::kT3AgendaBg;
  std::string workFolder;  // where "tmp.bmp" and "tmp.bin" are written (work_folder.h);
                           // empty: DefaultWorkFolder()
};

struct GenerateResult {
  Status status = Status::Ok();  // of kind kCancelled when the job stopped at a cancel check
  std::string outputPath;        // the database written, when status is ok

  bool cancelled() const { return status.kind() == StatusKind::kCancelled; }
};

// Runs the job. `onStep` is called twice per tile (before the cut, after the compile).
GenerateResult GenerateDatabase(const Image& prepared, const GenerateRequest& request,
                                const std::atomic<bool>& cancel,
                                const std::function<void()>& onStep);

// What the job asks the compiler for, for each tile: kind '=' with the tile's own colour
// table, scanline compression when it makes the bitmap smaller, density 144 (a version-3
// header), no transparency, no next bitmap, no frame.
CompileOptions TileCompileOptions();

}  // namespace pictavo
