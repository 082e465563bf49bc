// The check of a JPEG's tail, on its own thread or (without threads) after the rows, against
// the decode of the whole picture: the same load result for damage anywhere below the rows
// a sink reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "imaging/decode/decoders.h"
#include "imaging/decode/jpeg_tail_check.h"
#include "imaging/decode/row_sink.h"
#include "imaging/run_beside.h"
#include "support/fixtures.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pictavo {
namespace {

// Reads the top third of the picture only, so the tail is checked; or every row.
class TopThirdSink final : public RowSink {
 public:
  explicit TopThirdSink(bool whole) : whole_(whole) {}
  Status Begin(PictureHeader& header, RowPlan& plan) override {
    if (!whole_) plan.endRow = header.height / 3;
    row_.assign(Image::StrideFor(header.width, header.bitsPerPixel), 0);
    return Status::Ok();
  }
  uint8_t* RowBuffer(int) override { return row_.data(); }
  bool RowDone(int) override { return true; }

 private:
  bool whole_;
  std::vector<uint8_t> row_;
};

struct Outcome {
  Status status = Status::Ok();
  std::string damage;
};

Outcome Decode(const std::vector<uint8_t>& file, const std::string& path, bool fromFile,
               bool onThread, bool whole = false) {
  detail::AllowSideThreads(onThread);
  TopThirdSink sink(whole);
  Outcome out;
  if (fromFile) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    out.status = DecodeJpegFile(fd, file.size(), sink, {}, &out.damage);
    ::close(fd);
  } else {
    out.status = DecodeJpeg(file, sink, {}, &out.damage);
  }
  detail::AllowSideThreads(true);
  return out;
}

TEST(JpegTailCheck, OnItsThreadOrAfterTheRowsAsTheWholeDecode) {
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
    bool inData;  // inserted at 80 % of the file, else just before the end of image
  };
  const Damage damages[] = {
      {"none", {}, false},
      {"second start of image", {0xFF, 0xD8}, false},
      {"table of bad length", {0xFF, 0xC4, 0x00, 0x03, 0x25}, false},
      {"unknown marker after the scan", {0xFF, 0x05}, false},
      {"unknown marker in the data", {0xFF, 0x05}, true},
      {"end of image in the data", {0xFF, 0xD9}, true},
      {"restart marker in the data", {0xFF, 0xD3}, true},
  };
  fixtures::TempDir dir;
  const std::string path = dir.File("picture.jpg");
  for (const int restartRows : {0, 2}) {
    fixtures::JpegSpec layout{.width = 120, .height = 360, .restartRows = restartRows};
    layout.samples = [](int x, int y) {
      return std::array<uint16_t, 4>{static_cast<uint16_t>((x * 7 + y) % 256),
                                     static_cast<uint16_t>((y * 5) % 256),
                                     static_cast<uint16_t>((x ^ y) % 256), 0};
    };
    const std::vector<uint8_t> clean = fixtures::MakeJpeg(layout);
    for (const Damage& d : damages) {
      for (const double kept : {1.0, 0.9, 0.6}) {
        SCOPED_TRACE(std::string(d.name) + (restartRows > 0 ? ", restart markers" : "") +
                     ", kept " + std::to_string(kept));
        std::vector<uint8_t> file = clean;
        const size_t at = d.inData ? file.size() * 4 / 5 : file.size() - 2;
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), d.bytes.begin(), d.bytes.end());
        file.resize(static_cast<size_t>(static_cast<double>(file.size()) * kept));
        fixtures::WriteFile(path, file);
        for (const bool fromFile : {false, true}) {
          const Outcome whole = Decode(file, path, fromFile, true, true);
          const Outcome after = Decode(file, path, fromFile, false);
          const Outcome beside = Decode(file, path, fromFile, true);
          for (const Outcome* checked : {&after, &beside}) {
            EXPECT_EQ(whole.status.kind(), checked->status.kind());
            EXPECT_EQ(whole.status.reason(), checked->status.reason());
            // Entropy data the check passes over is not looked at: corrupt data there is
            // not seen, an early end of the file still is.
            if (!(checked->damage.empty() && whole.damage == "the picture data is corrupt")) {
              EXPECT_EQ(whole.damage, checked->damage);
            }
          }
          EXPECT_EQ(after.damage, beside.damage);
        }
      }
    }
  }
}

}  // namespace
}  // namespace pictavo
