// The database reader and the bitmap decoder over arbitrary bytes: every bitmap found, in a
// database or a bare (possibly framed) bitmap chain, is decoded and rendered. A bad input
// returns 0; only an internal error or a memory or undefined-behaviour fault stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bitmap/palm_decoder.h"
#include "prc/palm_render.h"
#include "prc/prc_reader.h"

namespace {

// A reader may refuse any input, but never by breaking its own promises.
bool Examine(const pictavo::Status& s) {
  if (s.kind() == pictavo::StatusKind::kInternal) std::abort();
  return s.ok();
}

// Touches every decoded byte so the sanitizers see any uninitialised one.
volatile uint32_t gSink;

void DecodeChain(std::span<const uint8_t> bytes) {
  std::vector<pictavo::PalmBitmapInfo> chain;
  if (!Examine(pictavo::ParsePalmBitmapChain(bytes, chain))) return;
  for (const auto& info : chain) {
    // Keep each run quick: large pictures are legal, but slow the search.
    if (uint64_t{static_cast<uint32_t>(info.width)} * static_cast<uint32_t>(info.height) >
        (1u << 20)) {
      continue;
    }
    pictavo::PalmPicture picture;
    if (!Examine(pictavo::DecodePalmBitmap(bytes, info, picture))) continue;
    uint32_t sum = 0;
    for (const auto& c : picture.rgb) sum += static_cast<uint32_t>(c.red + c.green + c.blue);
    for (uint8_t v : picture.index) sum += v;
    gSink = sum;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  pictavo::PrcDatabaseInfo database;
  if (Examine(pictavo::ParsePrcDatabase(bytes, database))) {
    for (const auto& r : database.resources) DecodeChain(bytes.subspan(r.offset, r.size));
    pictavo::Image picture;
    if (database.resources.size() <= 16) {
      (void)Examine(pictavo::RenderDatabase(bytes, database, picture));
    }
  } else {
    DecodeChain(bytes);
    pictavo::PalmFrame frame;
    if (Examine(pictavo::ParsePalmFrame(bytes, frame))) {
      DecodeChain(bytes.subspan(pictavo::kPalmFrameSize, frame.length));
    }
  }
  return 0;
}
