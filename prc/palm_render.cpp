/*
 * Turns the bytes of a Palm file into a picture in stages: classify the file, reject what is no
 * Palm file, choose one bitmap per chain, then decode it. A database goes through the agenda
 * background check and has its four tiles pasted onto one canvas, while a framed bitmap loses its
 * frame and is then treated like a bare one. Failures travel back as a Status, and running out of
 * memory while rendering becomes one too.
 */
#include "prc/palm_render.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/file_util.h"
#include "base/path_extension.h"
#include "imaging/ops/scale.h"
#include "prc/agenda_tiles.h"
#include "prc/generate_naming.h"

namespace pictavo {
namespace {

bool HasDatabaseExtension(std::string_view path) {
  return HasExtension(path, "pdb") || HasExtension(path, "prc");
}

// Judges the size from the header, so an oversized bitmap is refused before its pixels are
// decoded.
Status DecodeShown(std::span<const uint8_t> bytes, PalmPicture& picture) {
  PalmBitmapInfo shown;
  if (Status s = PickShownBitmap(bytes, shown); !s) return s;
  // Widened before multiplying: 65536x65536 would wrap to 0 in 32 bits and pass the limit.
  const uint64_t pixels =
      uint64_t{static_cast<uint32_t>(shown.width)} * static_cast<uint32_t>(shown.height);
  if (pixels > kMaxRenderPixels) {
    return Status::Fail(StatusKind::kTooLarge,
                        "bitmap of " + std::to_string(shown.width) + "x" +
                            std::to_string(shown.height) + " has more pixels than render takes (" +
                            std::to_string(kMaxRenderPixels) + ", 4096x4096)");
  }
  return DecodePalmBitmap(bytes, shown, picture);
}

// The first "Tbmp" resource with tile i's id, or null.
const PrcResourceInfo* FindTile(const PrcDatabaseInfo& database, int i) {
  // The pointer returned leads into this vector, so the database must outlive it unchanged.
  for (const auto& r : database.resources) {
    if (r.type == "Tbmp" && r.id == TileIdFor(i)) return &r;
  }
  return nullptr;
}

}  // namespace

PalmFileKind DetectPalmFile(std::span<const uint8_t> bytes, std::string_view path) {
  // The extension alone is enough: a damaged .pdb stays a database and fails later with the
  // database parser's reason.
  if (HasDatabaseExtension(path) || LooksLikePrcDatabase(bytes)) return PalmFileKind::kDatabase;
  PalmFrame frame;
  PalmBitmapInfo info;
  // The frame parse stays first, because the subtraction and the subspan need at least
  // kPalmFrameSize bytes. A single byte after the framed data breaks the equality, and the file
  // counts as a plain bitmap.
  if (ParsePalmFrame(bytes, frame) && frame.length == bytes.size() - kPalmFrameSize &&
      ParsePalmBitmapHeader(bytes.subspan(kPalmFrameSize), 0, info)) {
    return PalmFileKind::kFramedBitmap;
  }
  return PalmFileKind::kBitmap;
}

Status CheckPalmFile(std::span<const uint8_t> bytes, std::string_view path) {
  const PalmFileKind kind = DetectPalmFile(bytes, path);
  if (kind != PalmFileKind::kBitmap) return Status::Ok();
  PalmBitmapInfo first;
  // Any header error except kNotThisFormat still counts as a bitmap, so a damaged one gets its
  // precise reason from the decoder.
  const bool bitmapLike =
      bytes.size() >= kPalmV2HeaderSize &&
      ParsePalmBitmapHeader(bytes, 0, first).kind() != StatusKind::kNotThisFormat;
  return bitmapLike ? Status::Ok()
                    : Status::Fail(StatusKind::kNotThisFormat, "not a Palm database or bitmap");
}

Status PickShownBitmap(std::span<const uint8_t> bytes, PalmBitmapInfo& shown) {
  std::vector<PalmBitmapInfo> chain;
  if (Status s = ParsePalmBitmapChain(bytes, chain); !s) return s;
  const PalmBitmapInfo* best = nullptr;
  for (const auto& b : chain) {
    if (b.separator) continue;
    // Density decides before depth: of 72 at 16 bits, 144 at 4 bits and 144 at 8 bits, the last
    // wins. Both comparisons are strict, so the earlier of two equals stays.
    if (!best || b.density > best->density ||
        (b.density == best->density && b.BitsPerPixel() > best->BitsPerPixel())) {
      best = &b;
    }
  }
  if (!best) return Status::Fail(StatusKind::kMalformed, "no bitmap with pixels");
  // Copied out because best points into the local chain; on failure the caller's value is
  // untouched.
  shown = *best;
  return Status::Ok();
}

Status CheckAgendaBackground(std::span<const uint8_t> bytes, const PrcDatabaseInfo& database) {
  const auto refuse = [](const std::string& why) {
    return Status::Fail(StatusKind::kUnsupported, "not an agenda background: " + why);
  };
  if (database.type != kAgendaDatabaseType ||
      (database.creator != CreatorFor(NamingScheme::kT3AgendaBg) &&
       database.creator != CreatorFor(NamingScheme::kDatebook))) {
    return refuse("type \"" + database.type + "\" and creator \"" + database.creator +
                  "\" are not those of a background");
  }
  for (int i = 0; i < kTileCount; ++i) {
    const auto tile = FindTile(database, i);
    if (!tile) {
      return refuse("bitmaps 8000, 8010, 8020 and 8030 are not all there");
    }
    // Offset and size are used as they stand, so the database must have been parsed from these
    // same bytes.
    PalmBitmapInfo shown;
    if (Status s = PickShownBitmap(bytes.subspan(tile->offset, tile->size), shown); !s) {
      return s.WithPrefix("bitmap " + std::to_string(TileIdFor(i)) + ": ");
    }
    if (shown.width > kTileSize || shown.height > kTileSize) {
      return refuse("bitmap " + std::to_string(TileIdFor(i)) + " is " +
                    std::to_string(shown.width) + "x" + std::to_string(shown.height) +
                    ", larger than a 240x240 tile");
    }
  }
  return Status::Ok();
}

Status RenderDatabase(std::span<const uint8_t> bytes, const PrcDatabaseInfo& database, Image& out) {
  // Has to come first: it proves that each of the four tiles exists, so the pointers collected
  // below are not null when they are dereferenced.
  if (Status s = CheckAgendaBackground(bytes, database); !s) return s;
  const PrcResourceInfo* tiles[kTileCount] = {};
  for (int i = 0; i < kTileCount; ++i) tiles[i] = FindTile(database, i);
  Image canvas;
  if (Status s = canvas.Create(kAgendaSize, kAgendaSize, 24); !s) return s;
  // In 24-bit pixels, all bytes 0xFF is white, the colour left wherever a tile is short.
  std::fill(canvas.Pixels().begin(), canvas.Pixels().end(), uint8_t{0xFF});
  for (int i = 0; i < kTileCount; ++i) {
    PalmPicture picture;
    if (Status s = DecodeShown(bytes.subspan(tiles[i]->offset, tiles[i]->size), picture); !s) {
      return s.WithPrefix("bitmap " + std::to_string(TileIdFor(i)) + ": ");
    }
    // A tile of a picture smaller than 480 in one direction is smaller than 240; it sits at
    // its quarter's top-left corner, and the rest stays white.
    const int left = TileRectFor(i).left;
    const int top = TileRectFor(i).top;
    // Keeps the paste inside the tile's own quarter, whatever size the decoder reports.
    const int w = std::min(picture.width, kTileSize);
    const int h = std::min(picture.height, kTileSize);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The canvas counts rows from the bottom, the tile from the top: with top 240, tile row 0
        // lands on canvas row 239.
        canvas.SetPixelColour(left + x, kAgendaSize - 1 - (top + y), picture.At(x, y));
      }
    }
  }
  // Handed over only when complete, so a failure in any tile leaves the caller's picture as it
  // was.
  out = std::move(canvas);
  return Status::Ok();
}

namespace {

Status Render(std::span<const uint8_t> bytes, std::string_view path, Image& out) {
  // Without this, a JPEG would reach the bitmap decoder and fail with a less helpful reason.
  if (Status s = CheckPalmFile(bytes, path); !s) return s;
  switch (DetectPalmFile(bytes, path)) {
    case PalmFileKind::kDatabase: {
      PrcDatabaseInfo database;
      if (Status s = ParsePrcDatabase(bytes, database); !s) return s;
      return RenderDatabase(bytes, database, out);
    }
    case PalmFileKind::kFramedBitmap:
      // With the frame cut off, the rest is an ordinary bitmap, hence the fall through.
      bytes = bytes.subspan(kPalmFrameSize);
      [[fallthrough]];
    case PalmFileKind::kBitmap: {
      PalmPicture picture;
      if (Status s = DecodeShown(bytes, picture); !s) return s;
      return PalmPictureToImage(picture, out);
    }
  }
  return Status::Fail(StatusKind::kInternal, "unknown file kind");
}

}  // namespace

Status ReadPalmFile(const std::string& path, std::vector<uint8_t>& bytes) {
  return ReadWholeFile(path, bytes, kMaxPalmFileBytes);
}

Status RenderPalmFile(std::span<const uint8_t> bytes, std::string_view path, Image& out) {
  // Repeated here because the bytes need not have come from ReadPalmFile.
  if (bytes.size() > kMaxPalmFileBytes) {
    return Status::Fail(StatusKind::kTooLarge, "file too large: " + std::to_string(bytes.size()) +
                                                   " bytes, the limit is " +
                                                   std::to_string(kMaxPalmFileBytes));
  }
  // Covers parsing, decoding and canvas alike; other exceptions still reach the caller.
  try {
    return Render(bytes, path, out);
  } catch (const std::bad_alloc&) {
    return Status::Fail(StatusKind::kOutOfMemory, "out of memory");
  }
}

Status RenderPalmThumbnail(std::span<const uint8_t> bytes, std::string_view path, int size,
                           Image& out) {
  Image picture;
  if (Status s = RenderPalmFile(bytes, path, picture); !s) return s;
  // Negative sizes are treated like 0: the picture goes out unscaled.
  if (size <= 0) {
    out = std::move(picture);
    return Status::Ok();
  }
  return ImageScaleNearest(picture, size, out);
}

}  // namespace pictavo
