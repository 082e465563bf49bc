// Small picture files made in memory for tests: PNG written by libpng, JPEG by libjpeg (see
// jpeg_fixture.h), GIF by giflib, and a little-endian byte writer for hand-built BMP files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "support/jpeg_fixture.h"

namespace pictavo::fixtures {

// Appends little-endian numbers; Patch32 rewrites one already written (file sizes etc.).
class ByteWriter {
 public:
  ByteWriter& U8(uint32_t v);
  ByteWriter& U16(uint32_t v);
  ByteWriter& U32(uint32_t v);
  ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  ByteWriter& Bytes(std::span<const uint8_t> b);
  ByteWriter& Text(const std::string& s);
  ByteWriter& Zeros(size_t n);
  void Patch32(size_t offset, uint32_t v);
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

struct PngSpec {
  int width = 4;
  int height = 4;
  int colourType = 2;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<Rgb> palette;   // palette images
  std::vector<uint8_t> trns;  // palette images: alpha per entry (tRNS written when non-empty)
  int trnsColour = -1;        // grey and RGB images: the transparent sample (all channels)
  SampleFn samples;
};
std::vector<uint8_t> MakePng(const PngSpec& layout);

// The payload of an EXIF APP1 segment holding only an orientation, in either byte order.
std::vector<uint8_t> ExifWithOrientation(int orientation, bool bigEndian = false);

struct GifSpec {
  int screenWidth = 4;
  int screenHeight = 4;
  int background = 0;
  std::vector<Rgb> globalPalette;  // size must be a power of two (2..256), or empty
  std::vector<Rgb> localPalette;   // the same, for the first image
  int left = 0, top = 0, width = 4, height = 4;
  bool interlaced = false;
  int transparent = -1;                    // written in a graphic control extension when >= 0
  std::function<int(int x, int y)> index;  // y from the top of the image
};
std::vector<uint8_t> MakeGif(const GifSpec& layout);

// Files on disk for the path-based functions.
void WriteFile(const std::string& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// A fresh empty folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }
  // What the folder holds, by name, sorted.
  std::vector<std::string> Names() const;
  size_t EntryCount() const { return Names().size(); }

 private:
  std::string path_;
};

}  // namespace pictavo::fixtures
