// The side thread helper, and the three schemes that use it giving the same pictures with
// threads and in sequence (as where no thread can be had, e.g. in WebAssembly).
#include "imaging/run_beside.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/ops/resample.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/palm_palette.h"
#include "imaging/prepare/prepare.h"
#include "imaging/prepare/reduce.h"
#include "support/fixtures.h"
#include "support/photo_like.h"
#include "support/same_picture.h"

namespace pictavo {
namespace {

// Threads refused for the length of a scope.
class NoSideThreads {
 public:
  // The switch lies outside this object, and the destructor turns it on instead of restoring what
  // it found. Scopes must not nest: the end of an inner one would let threads back in too early.
  NoSideThreads() { detail::AllowSideThreads(false); }
  ~NoSideThreads() { detail::AllowSideThreads(true); }
  // A copy would turn threads back on when it died, while the original was still meant to refuse
  // them.
  NoSideThreads(const NoSideThreads&) = delete;
  NoSideThreads& operator=(const NoSideThreads&) = delete;
};

struct Call {
  std::thread::id thread;
  bool beside = false;
};

TEST(RunBeside, SideOnAThreadOfItsOwnElseFirstInSequence) {
  const std::thread::id here = std::this_thread::get_id();
  {
    // The main half waits for the side half: both must run at once.
    std::atomic<bool> sideStarted{false};
    Call side;
    Call main;
    RunBeside(
        [&](bool beside) {
          side = {std::this_thread::get_id(), beside};
          sideStarted = true;
        },
        [&](bool beside) {
          while (!sideStarted) std::this_thread::yield();
          main = {std::this_thread::get_id(), beside};
        });
    // The wait alone would also end if the side half ran first on this thread; the flags and
    // thread ids rule that out.
    EXPECT_TRUE(side.beside && main.beside);
    EXPECT_NE(side.thread, here);
    EXPECT_EQ(main.thread, here);
  }
  {
    const NoSideThreads refused;
    std::vector<std::string> order;
    std::vector<Call> calls;
    // Both halves push to the same vectors without a lock, which works only because refusing
    // threads makes them run one after the other.
    RunBeside(
        [&](bool beside) {
          order.push_back("side");
          calls.push_back({std::this_thread::get_id(), beside});
        },
        [&](bool beside) {
          order.push_back("main");
          calls.push_back({std::this_thread::get_id(), beside});
        });
    // Side must come first, since a main half may wait for it: the loop in the first block would
    // spin forever otherwise.
    EXPECT_EQ(order, (std::vector<std::string>{"side", "main"}));
    for (const Call& call : calls) {
      EXPECT_EQ(call.thread, here);
      EXPECT_FALSE(call.beside);
    }
  }
}

TEST(SideThread, StartsAndJoinsOrSaysNo) {
  std::atomic<int> runs{0};
  {
    SideThread thread;
    ASSERT_TRUE(thread.Start([&runs] { ++runs; }));
    EXPECT_TRUE(thread.running());
    thread.Join();
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(runs, 1);
    // The same object starts again after a join. Nothing joins it by hand this time, so the count
    // of 2 below depends on the destructor waiting.
    ASSERT_TRUE(thread.Start([&runs] { ++runs; }));
  }  // joined here
  EXPECT_EQ(runs, 2);
  const NoSideThreads refused;
  SideThread thread;
  // A refused start returns false without running the callable, so the count stays at 2 and the
  // work is left to the caller.
  EXPECT_FALSE(thread.Start([&runs] { ++runs; }));
  EXPECT_FALSE(thread.running());
  EXPECT_EQ(runs, 2);
}

// Each scheme's picture, made once with threads and once in sequence.
struct Scheme {
  const char* name;
  // Builds its source picture anew on each call, so both runs start from the same data.
  std::function<Image()> make;
};

Image Resampled() {
  Image picture = fixtures::MakePhotoLike(301, 217);
  EXPECT_TRUE(ImageResample(picture, 517, 389));
  return picture;
}

Image Reduced() {
  // Large enough for the diffusion to take a second thread.
  Image picture = fixtures::MakeNoise(1030, 1024);
  EXPECT_TRUE(ImageReduceToPalette(picture, PalmSystemPalette()));
  return picture;
}

// A portrait JPEG: the fitted picture is complete long before the file has been read.
Image LoadedAndPrepared() {
  fixtures::TempDir dir;
  fixtures::JpegSpec portrait;
  portrait.width = 300;
  portrait.height = 1100;
  portrait.samples = [](int x, int y) {
    // Three different patterns, each kept below 256: x 10, y 20 gives 90, 100 and 30.
    return std::array<uint16_t, 4>{static_cast<uint16_t>((x * 7 + y) % 256),
                                   static_cast<uint16_t>((y * 5) % 256),
                                   static_cast<uint16_t>((x ^ y) % 256), 0};
  };
  fixtures::WriteFile(dir / "portrait.jpg", fixtures::MakeJpeg(portrait));
  AdjustmentSettings settings;
  settings.gamma = 1.3f;
  settings.mask = true;
  settings.targetDisplay = TargetDisplay::kT3;
  const std::atomic<bool> cancel{false};
  Image fitted;
  Image prepared;
  const LoadAndPrepareResult result = LoadAndPreparePicture(
      dir / "portrait.jpg", settings, FitPlacement{}, fitted, prepared, cancel);
  EXPECT_TRUE(result.load && result.prepare);
  EXPECT_EQ(fitted.width(), kPreviewSize);
  return prepared;
}

TEST(RunBeside, SchemesGiveTheSamePictureInSequence) {
  const Scheme schemes[] = {
      {"resample", Resampled},
      {"reduce", Reduced},
      {"load and prepare", LoadedAndPrepared},
  };
  for (const Scheme& scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    const Image threaded = scheme.make();
    Image inSequence;
    {
      const NoSideThreads refused;
      inSequence = scheme.make();
    }
    ASSERT_TRUE(threaded.IsValid());
    EXPECT_TRUE(fixtures::SamePicture(threaded, inSequence));
  }
}

}  // namespace
}  // namespace pictavo
