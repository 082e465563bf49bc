// The picture session as a front end uses it, told as user stories: each step is what the
// user does (or a job ending), followed by what the session then says. Jobs run here on
// the test's thread, as the page's worker runs them, with the real core functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "session/picture_job.h"
#include "session/picture_session.h"
#include "support/bmp_fixture.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

// What a front end shows after a step.
struct Seen {
  bool busy = false;
  bool canMove = false;
  int keptX = 0, keptY = 0;
  bool canGenerate = false;
  bool waiting = false;
  std::string picture;  // the file name the session holds
  friend bool operator==(const Seen&, const Seen&) = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{busy " << s.busy << ", canMove " << s.canMove << ", kept " << s.keptX << "," << s.keptY
      << ", canGenerate " << s.canGenerate << ", waiting " << s.waiting << ", picture '"
      << s.picture << "'}";
}

enum class Act {
  kChoose,    // the user chooses `file`; its load and preparation start at once
  kFinish,    // the running job's preview is taken; unless its overview follows, the job
              // ends and what follows starts
  kOverview,  // the overview that followed the preview is taken: the job ends
  kMove,      // the user moves the kept part by a, b (arrow keys or a drag), then pauses
  kTarget,    // the user picks target a (0 T3, 1 TE, 2 Both)
  kSlider,    // the gamma slider moves to position a, and the pause ends
  kGenerate,  // the user presses Generate
};

struct Step {
  Act act;
  int a = 0, b = 0;
  const char* file = "";
  Seen then;
};

struct Story {
  const char* name;
  std::vector<Step> steps;
  // What was told, in order: "load failed", "written <file>", "prepared <gamma position>",
  // "overview".
  std::vector<std::string> told;
};

// A front end in a few lines: the session, the sliders, one job slot.
class Front {
 public:
  // `fromBytes`: pictures are chosen as their files' bytes, as the page has them.
  explicit Front(const fixtures::TempDir& dir, bool fromBytes = false)
      : dir_(dir), fromBytes_(fromBytes) {
    session.SetName("Story");
    session.SetScheme(NamingScheme::kT3AgendaBg);
  }

  AdjustmentSettings Settings() const {
    AdjustmentSettings s;
    s.gamma = GammaFromPosition(gamma_);
    s.brightness = BrightnessFromPosition(kSliderStart);
    s.contrast = ContrastFromPosition(kSliderStart);
    s.targetDisplay = session.Target();
    return s;
  }

  void Do(const Step& step) {
    switch (step.act) {
      case Act::kChoose:
        session.ChoosePicture(dir_.File(step.file), SliderPositions{gamma_},
                              fromBytes_ ? std::make_shared<const std::vector<uint8_t>>(
                                               fixtures::ReadFile(dir_.File(step.file)))
                                         : nullptr);
        gamma_ = kSliderStart;
        Prepare();
        break;
      case Act::kFinish:
        Finish();
        break;
      case Act::kOverview:
        TakeOverview();
        break;
      case Act::kMove:
        session.Move(step.a, step.b);
        Prepare();
        break;
      case Act::kTarget:
        session.SetTarget(TargetDisplayFromNumber(step.a));
        if (session.TargetNeedsWork()) Prepare();
        break;
      case Act::kSlider:
        gamma_ = step.a;
        Prepare();
        break;
      case Act::kGenerate:
        Press();
        break;
    }
  }

  Seen Now() const {
    const FitPlacement kept = session.Placement();
    return Seen{session.IsBusy(),
                session.CanMove(),
                kept.x.offset,
                kept.y.offset,
                session.CanGenerate(),
                session.IsWaiting(),
                std::filesystem::path(session.PicturePath()).filename().string()};
  }

  PictureSession session;
  std::vector<std::string> told;

 private:
  void Prepare() {
    if (job_ || overview_) return;  // it is looked at again when the job ends
    if (!session.NeedsPreparation(Settings())) return;
    Start(Settings(), session.CurrentFitKey(), nullptr);
  }

  bool Start(const AdjustmentSettings& settings, const FitKey& key,
             const GenerateRequest* request) {
    job_ = session.PlanJob(settings, key, request, false);
    for (int p = kSliderMin; p <= kSliderMax; ++p) {
      if (GammaFromPosition(p) == settings.gamma) jobGamma_ = p;
    }
    session.HandOver(*job_);
    session.Started(*job_);
    return true;
  }

  void Press() {
    if (session.IsGenerating() || session.IsWaiting() || !session.CanGenerate()) return;
    GeneratePress press{Settings(), session.CurrentFitKey(), session.Request(dir_.path())};
    if (session.IsBusy()) {
      session.Wait(std::move(press));
      return;
    }
    Start(press.settings, press.fitKey, &press.request);
    session.Generating(press, false);
  }

  // The job's events as the page's worker or the window's messages would carry them.
  struct Collected final : JobEvents {
    std::optional<PreparedOutcome> prepared;
    std::optional<Image> overview;
    std::optional<GenerateResult> generated;
    void Prepared(PreparedOutcome outcome) override { prepared = std::move(outcome); }
    void OverviewMade(Image made) override { overview = std::move(made); }
    void Step() override {}
    void Generated(GenerateResult result) override { generated = std::move(result); }
  };

  void Finish() {
    ASSERT_TRUE(job_) << "no job runs";
    const std::shared_ptr<JobWork> work = std::move(job_);
    Collected events;
    const std::atomic<bool> cancel{false};
    RunJob(*work, JobFunctions{}, cancel, events);
    bool followUp = true;
    if (events.prepared) {
      const PictureSession::Arrival arrival = session.TakePrepared(*events.prepared);
      if (arrival.loadFailed) {
        // The picture that stays keeps its overview.
        told.push_back(session.Overview().IsValid() ? "load failed, overview kept" : "load failed");
        if (arrival.restoreSliders) gamma_ = arrival.restoreSliders->gamma;
        followUp = false;
      } else {
        told.push_back("prepared " + std::to_string(jobGamma_));
        // The picture replaced had its own overview: never drawn under the new one.
        if (events.prepared->newPicture) {
          EXPECT_FALSE(session.Overview().IsValid());
        }
      }
      EXPECT_EQ(events.prepared->overviewFollows, events.overview.has_value());
      if (events.overview) {
        // The job is not over until its overview is taken (Act::kOverview).
        overview_ = std::move(events.overview);
        loadFailed_ = arrival.loadFailed;
        return;
      }
      if (!events.prepared->generationFollows)
        followUp = RunWaiting(arrival.loadFailed) && followUp;
    }
    if (events.generated) {
      followUp = session.GenerationEnded(Settings());
      if (events.generated->status.ok()) {
        told.push_back("written " +
                       std::filesystem::path(events.generated->outputPath).filename().string());
      }
    }
    if (followUp) Prepare();
  }

  // A press that waited for the job starts now; false when it did.
  bool RunWaiting(bool loadFailed) {
    if (std::optional<GeneratePress> press = session.TakeWaiting()) {
      if (!loadFailed && session.PreparedImage().IsValid()) {
        Start(press->settings, press->fitKey, &press->request);
        session.Generating(*press, true);
        return false;
      }
    }
    return true;
  }

  void TakeOverview() {
    ASSERT_TRUE(overview_) << "no overview is due";
    if (overview_->IsValid()) told.push_back("overview");
    session.TakeOverview(std::move(*overview_));
    overview_.reset();
    if (RunWaiting(loadFailed_)) Prepare();
  }

  const fixtures::TempDir& dir_;
  const bool fromBytes_;
  int gamma_ = kSliderStart;
  std::shared_ptr<JobWork> job_;
  std::optional<Image> overview_;  // the job's overview, made but not yet taken
  bool loadFailed_ = false;
  int jobGamma_ = kSliderStart;  // the gamma position the running job prepares with
};

// A wide picture: its covering size is 960x480 under T3 and 640x320 under the TE.
std::vector<uint8_t> WidePicture() {
  bitmap_test::BmpFixture bmp;
  bmp.width = 1200;
  bmp.height = 600;
  bmp.bitCount = 24;
  bmp.sample = [](int x, int y) {
    return static_cast<uint32_t>((x * 255 / 1199) << 16 | (y * 255 / 599) << 8 | 0x40);
  };
  return bitmap_test::MakeBmp(bmp);
}

std::vector<uint8_t> SquarePicture() {
  bitmap_test::BmpFixture bmp;
  bmp.width = 480;
  bmp.height = 480;
  bmp.bitCount = 24;
  bmp.sample = [](int x, int y) { return static_cast<uint32_t>(x << 8 | y); };
  return bitmap_test::MakeBmp(bmp);
}

// Seen after a step: busy, canMove, kept x, y, canGenerate, waiting, picture. A new wide
// picture's preview comes first, its overview after it, and the job ends with that.
const Story kStories[] = {
    {"load",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview"}},
    {"a picture the square holds cannot move: no overview",
     {{Act::kChoose, 0, 0, "square.bmp", {true, false, 0, 0, false, false, "square.bmp"}},
      {Act::kFinish, 0, 0, "", {false, false, 0, 0, true, false, "square.bmp"}},
      {Act::kMove, -40, 0, "", {false, false, 0, 0, true, false, "square.bmp"}}},
     {"prepared 21"}},
    {"move: the kept part follows at once, the refit after it",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kMove, -120, 30, "", {true, true, 120, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 120, 0, true, false, "wide.bmp"}},
      // Past the end: clamped to what the fit can show.
      {Act::kMove, -1000, 0, "", {true, true, 480, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 480, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21", "prepared 21"}},
    {"move before the overview: the kept part follows, the refit after the overview",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kMove, -120, 0, "", {true, true, 120, 0, true, false, "wide.bmp"}},
      {Act::kMove, -40, 0, "", {true, true, 160, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {true, true, 160, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 160, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21"}},
    {"change target before the overview: the refit for it follows the overview",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kTarget, 1, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      // Under the TE's fit the picture cannot move until the refit for it is in.
      {Act::kMove, -40, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kMove, -40, 0, "", {true, true, 40, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 40, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21", "prepared 21"}},
    {"a new picture chosen before the overview is loaded after it",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kChoose, 0, 0, "square.bmp", {true, true, 0, 0, false, false, "square.bmp"}},
      {Act::kOverview, 0, 0, "", {true, true, 0, 0, false, false, "square.bmp"}},
      {Act::kFinish, 0, 0, "", {false, false, 0, 0, true, false, "square.bmp"}}},
     {"prepared 21", "overview", "prepared 21"}},
    {"generate before the overview: it waits for the job's end",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kGenerate, 0, 0, "", {true, true, 0, 0, true, true, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "written F3T3AgendaStory.pdb"}},
    {"change target: the same part of the picture, and back",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kMove, -240, 0, "", {true, true, 240, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 240, 0, true, false, "wide.bmp"}},
      {Act::kTarget, 1, 0, "", {true, true, 160, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 160, 0, true, false, "wide.bmp"}},
      // The choice itself comes back; Both fits as T3, so T3 after it refits nothing.
      {Act::kTarget, 2, 0, "", {true, true, 240, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 240, 0, true, false, "wide.bmp"}},
      {Act::kTarget, 0, 0, "", {false, true, 240, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21", "prepared 21", "prepared 21"}},
    {"move a slider during a job: its preparation follows the job",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kSlider, 30, 0, "", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 30"}},
    {"generate during a refit: it waits, then writes what was shown at the press",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kTarget, 1, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kGenerate, 0, 0, "", {true, true, 0, 0, true, true, "wide.bmp"}},
      // A second press while one waits does nothing.
      {Act::kGenerate, 0, 0, "", {true, true, 0, 0, true, true, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21", "written F3T3AgendaStory.pdb"}},
    {"a change after a waiting press is prepared after the database",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kMove, -80, 0, "", {true, true, 80, 0, true, false, "wide.bmp"}},
      {Act::kGenerate, 0, 0, "", {true, true, 80, 0, true, true, "wide.bmp"}},
      {Act::kSlider, 25, 0, "", {true, true, 80, 0, true, true, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 80, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 80, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 80, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21", "written F3T3AgendaStory.pdb", "prepared 25"}},
    {"failed load over a loaded picture: the loaded one stays, as it was",
     {{Act::kChoose, 0, 0, "wide.bmp", {true, false, 0, 0, false, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {true, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kOverview, 0, 0, "", {false, true, 0, 0, true, false, "wide.bmp"}},
      {Act::kMove, -100, 0, "", {true, true, 100, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 100, 0, true, false, "wide.bmp"}},
      {Act::kSlider, 28, 0, "", {true, true, 100, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 100, 0, true, false, "wide.bmp"}},
      // A failed load makes no overview: the job ends with its preview.
      {Act::kChoose, 0, 0, "broken.bmp", {true, true, 0, 0, false, false, "broken.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 100, 0, true, false, "wide.bmp"}},
      {Act::kGenerate, 0, 0, "", {true, true, 100, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 100, 0, true, false, "wide.bmp"}},
      // Fitted again from the picture it kept, not from the one that failed.
      {Act::kMove, -40, 0, "", {true, true, 140, 0, true, false, "wide.bmp"}},
      {Act::kFinish, 0, 0, "", {false, true, 140, 0, true, false, "wide.bmp"}}},
     {"prepared 21", "overview", "prepared 21", "prepared 28", "load failed, overview kept",
      "written F3T3AgendaStory.pdb", "prepared 28"}},
    {"failed first load: nothing to generate",
     {{Act::kChoose, 0, 0, "broken.bmp", {true, false, 0, 0, false, false, "broken.bmp"}},
      {Act::kFinish, 0, 0, "", {false, false, 0, 0, false, false, ""}},
      {Act::kGenerate, 0, 0, "", {false, false, 0, 0, false, false, ""}}},
     {"load failed"}},
};

void PrintTo(const Story& story, std::ostream* os) { *os << story.name; }

// Each story with the pictures as files and as bytes.
class StoryTest : public testing::TestWithParam<std::tuple<Story, bool>> {};

TEST_P(StoryTest, SessionSaysWhatTheFrontEndShows) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir.File("wide.bmp"), WidePicture());
  fixtures::WriteFile(dir.File("square.bmp"), SquarePicture());
  const std::vector<uint8_t> garbage(64, 0x5a);
  fixtures::WriteFile(dir.File("broken.bmp"), garbage);
  const auto& [story, fromBytes] = GetParam();
  Front front(dir, fromBytes);
  for (size_t i = 0; i < story.steps.size(); ++i) {
    front.Do(story.steps[i]);
    EXPECT_EQ(front.Now(), story.steps[i].then) << "after step " << i;
  }
  EXPECT_EQ(front.told, story.told);
}

INSTANTIATE_TEST_SUITE_P(Stories, StoryTest,
                         testing::Combine(testing::ValuesIn(kStories), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Story, bool>>& story) {
                           std::string name;
                           for (const char* c = std::get<0>(story.param).name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             if (*c == ':') break;
                           }
                           return name + (std::get<1>(story.param) ? "_bytes_" : "_file_") +
                                  std::to_string(story.index);
                         });

// What Generate would write, as a command line: the kept part as the current fit keeps it,
// and no folder of the job's scratch files.
TEST(PictureSessionTest, CommandLineNamesTheKeptPartUnderTheCurrentFit) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir.File("wide.bmp"), WidePicture());
  Front front(dir);
  for (const Step& step :
       {Step{Act::kChoose, 0, 0, "wide.bmp", Seen{}}, Step{Act::kFinish, 0, 0, "", Seen{}},
        Step{Act::kOverview, 0, 0, "", Seen{}}, Step{Act::kMove, -240, 0, "", Seen{}},
        Step{Act::kFinish, 0, 0, "", Seen{}}, Step{Act::kTarget, 1, 0, "", Seen{}},
        Step{Act::kFinish, 0, 0, "", Seen{}}}) {
    front.Do(step);
  }
  AdjustmentSettings settings = front.Settings();
  const std::string command = front.session.CommandLine(settings);
  EXPECT_NE(command.find("--offset 160,0"), std::string::npos) << command;
  EXPECT_NE(command.find("--target te"), std::string::npos) << command;
  EXPECT_NE(command.find("'Story'"), std::string::npos) << command;
}

}  // namespace
}  // namespace pictavo
