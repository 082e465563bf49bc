// What the handheld would show for a Palm file: an agenda background database's four
// tiles put together, or the bitmap of a bitmap file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "bitmap/palm_decoder.h"
#include "imaging/image.h"
#include "prc/prc_reader.h"

namespace pictavo {

enum class PalmFileKind { kDatabase, kBitmap, kFramedBitmap };

// A database when the extension is .pdb/.prc (any case) or the bytes look like one; a
// framed bitmap when a length+CRC frame covers exactly the rest of the file and a bitmap
// header follows it; otherwise a bitmap.
PalmFileKind DetectPalmFile(std::span<const uint8_t> bytes, std::string_view path);

// Fails (kNotThisFormat, "not a Palm database or bitmap") for a file that is neither: not
// a database by DetectPalmFile, and too short for a bitmap header or of no bitmap version
// (a JPEG, a text). Ok otherwise, even for a damaged Palm file.
Status CheckPalmFile(std::span<const uint8_t> bytes, std::string_view path);

// The bitmap of a chain (one bitmap, or several depths/densities) that a high-density
// handheld shows: the highest density, then the deepest pixels.
Status PickShownBitmap(std::span<const uint8_t> bytes, PalmBitmapInfo& shown);

// Ok for a database this program could have written as an agenda background: type "rsrc",
// creator "F3BG" or "PDat", and "Tbmp" tiles 8000, 8010, 8020 and 8030 whose shown bitmaps
// are at most 240x240 (a picture shorter than 480 gives shorter tiles). Anything else
// fails (kUnsupported, "not an agenda background: ..."), judged from the header and the
// bitmap headers alone, before any pixel is decoded.
Status CheckAgendaBackground(std::span<const uint8_t> bytes, const PrcDatabaseInfo& database);

// The tiles 8000, 8010, 8020 and 8030 on a white 480x480 picture, for a database that
// passes CheckAgendaBackground; any other database fails.
Status RenderDatabase(std::span<const uint8_t> bytes, const PrcDatabaseInfo& database, Image& out);

// Reads a Palm file (a database or a bitmap) for rendering or inspecting: one above
// kMaxPalmFileBytes is refused before any byte is read. Reasons start with the path.
Status ReadPalmFile(const std::string& path, std::vector<uint8_t>& bytes);

// A bitmap with more pixels than this is not rendered (kTooLarge, the limit named): a
// handheld's screen is 480x480 at most, and decoding a bigger one costs some 10 bytes a
// pixel. 4096x4096 stays below 256 MiB.
constexpr uint64_t kMaxRenderPixels = uint64_t{1} << 24;

// The file as the handheld would show it, as a 24-bit picture. Bytes beyond
// kMaxPalmFileBytes are refused, as ReadPalmFile refuses such a file.
Status RenderPalmFile(std::span<const uint8_t> bytes, std::string_view path, Image& out);

// RenderPalmFile, then scaled so that its longer side is `size` (1 to kMaxScaledSide)
// pixels, each handheld pixel a sharp block; a `size` of 0 keeps the pixels one to one.
Status RenderPalmThumbnail(std::span<const uint8_t> bytes, std::string_view path, int size,
                           Image& out);

}  // namespace pictavo
