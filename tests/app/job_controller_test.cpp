// The session's job without a window: which core steps run in which order for each kind of
// job, and which events it tells, also when a step fails or the job is cancelled.
#include <QTest>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "session/picture_job.h"

using namespace pictavo;

namespace {

// Core steps that only say they ran, and events that only say they came.
struct Trace {
  // RunJob adds to this list in the order it makes its calls, and the tests compare the whole
  // list, so an extra, missing or misplaced step fails too.
  std::vector<std::string> calls;
  // The functions read both statuses when they run, not when Functions() builds them, so a test
  // can set a failure on either side of that call.
  Status loadStatus = Status::Ok();
  Status prepareStatus = Status::Ok();
  bool cancelDuringLoad = false;
  // Borrowed from the test and followed only when cancelDuringLoad is set, so a test that leaves
  // that off may leave this null.
  std::atomic<bool>* cancel = nullptr;

  // The functions keep a pointer to this Trace, so it must stay alive and in place for as long as
  // they can be called.
  JobFunctions Functions() {
    JobFunctions jobs;
    // Loading and preparing in one, from the file or from its bytes.
    const auto load = [this](const std::string& from, const AdjustmentSettings&, Image& fitted,
                             Image& prepared, FitInfo* info) {
      calls.push_back("load+prepare " + from);
      // The load still succeeds after raising the flag, so what RunJob skips next comes from the
      // flag and not from a failed status.
      if (cancelDuringLoad) cancel->store(true);
      LoadAndPrepareResult made;
      made.load = loadStatus;
      if (!loadStatus) return made;
      info->fitted = true;
      // Wider than the 480 by 480 square, so part of the picture lies outside it and an overview
      // is worth making. The "square" row further down uses 480 by 480 for the opposite case.
      info->cover = {720, 480};
      if (!fitted.Create(4, 4, 24)) made.load = Status::Fail(StatusKind::kOutOfMemory, "no room");
      made.prepare = prepareStatus;
      // When the preparation is to fail, the fitted picture exists but the prepared one stays
      // empty, so the event reads "prepare-failed" without "picture".
      if (prepareStatus && !prepared.Create(480, 480, 24))
        made.prepare = Status::Fail(StatusKind::kOutOfMemory, "no room");
      return made;
    };
    // The copy of load is needed because the local one is gone once Functions() returns.
    jobs.loadAndPrepare = [load](const std::string& path, const AdjustmentSettings& settings,
                                 const FitPlacement&, Image& fitted, Image& prepared,
                                 const std::atomic<bool>&, FitInfo* info) {
      return load(path, settings, fitted, prepared, info);
    };
    // Logs the size in place of a path: three bytes give "load+prepare 3 bytes", which tells this
    // entry from the one that takes a file.
    jobs.loadAndPrepareBytes = [load](std::span<const uint8_t> bytes,
                                      const AdjustmentSettings& settings, const FitPlacement&,
                                      Image& fitted, Image& prepared, const std::atomic<bool>&,
                                      FitInfo* info) {
      return load(std::to_string(bytes.size()) + " bytes", settings, fitted, prepared, info);
    };
    jobs.overview = [this](const std::string& path, Image& overview) {
      calls.push_back("overview " + path);
      return overview.Create(2, 2, 24);
    };
    jobs.overviewBytes = [this](std::span<const uint8_t> bytes, Image& overview) {
      calls.push_back("overview " + std::to_string(bytes.size()) + " bytes");
      return overview.Create(2, 2, 24);
    };
    jobs.prepare = [this](Image& source, Image& prepared, const AdjustmentSettings&,
                          const std::atomic<bool>&) {
      // No row expects "prepare nothing", so a job that hands over an empty source fails the
      // comparison.
      calls.push_back(source.IsValid() ? "prepare" : "prepare nothing");
      if (!prepareStatus) return prepareStatus;
      return prepared.Create(480, 480, 24);
    };
    jobs.generate = [this](const Image& prepared, const GenerateRequest&, const std::atomic<bool>&,
                           const std::function<void()>& onStep) {
      calls.push_back(prepared.IsValid() ? "generate" : "generate nothing");
      for (int i = 0; i < 8; ++i) onStep();
      GenerateResult result;
      result.outputPath = "out.pdb";
      return result;
    };
    return jobs;
  }
};

// Turns each event into text, so one list comparison checks both the order of the events and what
// they carried.
class RecordedEvents final : public JobEvents {
 public:
  void Prepared(PreparedOutcome outcome) override {
    // The parts are added in a fixed order. A failed preparation of a wide new picture gives
    // "prepared prepare-failed, overview follows".
    std::string what = "prepared";
    if (!outcome.loadStatus) what += " load-failed";
    if (!outcome.prepareStatus) what += " prepare-failed";
    if (outcome.prepared.IsValid()) what += " picture";
    if (outcome.overviewFollows) what += ", overview follows";
    events.push_back(what);
  }
  void OverviewMade(Image overview) override {
    events.push_back(overview.IsValid() ? "overview" : "no overview");
  }
  void Step() override {
    // A run of steps is folded into one entry with a plus for each: after "overview", three steps
    // give "step+++" as the next entry. An event of another kind in between would start a second
    // entry.
    if (events.empty() || events.back().rfind("step", 0) != 0) events.push_back("step");
    events.back() += "+";
  }
  void Generated(GenerateResult result) override {
    events.push_back(result.status ? "written " + result.outputPath
                                   : (result.cancelled() ? "cancelled" : "failed"));
  }
  std::vector<std::string> events;
};

using Strings = std::vector<std::string>;

}  // namespace

// Lets the list travel through the test table's columns and QFETCH. The macro has to stand outside
// every namespace.
Q_DECLARE_METATYPE(Strings)

class JobControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void runsTheStepsInOrder_data() {
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("fromBytes");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<int>("failAt");  // 0 none, 1 load, 2 prepare, 3 cancel during load
    QTest::addColumn<Strings>("calls");
    QTest::addColumn<Strings>("events");
    // Eight of the ten marks come from the generate function above. The other two are told by
    // RunJob in a job that also loads and prepares; the job that only generates expects eight.
    const std::string steps10 = "step++++++++++";
    // The preview goes out before the overview is made.
    QTest::newRow("new-picture-prepared")
        << true << false << false << 0 << Strings{"load+prepare p.jpg", "overview p.jpg"}
        << Strings{"prepared picture, overview follows", "overview"};
    QTest::newRow("new-picture-from-bytes")
        << true << true << false << 0 << Strings{"load+prepare 3 bytes", "overview 3 bytes"}
        << Strings{"prepared picture, overview follows", "overview"};
    QTest::newRow("new-picture-generated")
        << true << false << true << 0 << Strings{"load+prepare p.jpg", "overview p.jpg", "generate"}
        << Strings{"prepared picture, overview follows", "overview", steps10, "written out.pdb"};
    // Generation was asked for, so its closing event still comes, as "cancelled", although
    // generate is never called. The next row asks for none and gets only the Prepared event.
    QTest::newRow("load-fails") << true << false << true << 1 << Strings{"load+prepare p.jpg"}
                                << Strings{"prepared load-failed", "cancelled"};
    QTest::newRow("load-from-bytes-fails")
        << true << true << false << 1 << Strings{"load+prepare 3 bytes"}
        << Strings{"prepared load-failed"};
    // The fit worked and only the preparation failed, so the overview of the new picture is still
    // made.
    QTest::newRow("prepare-fails")
        << true << false << false << 2 << Strings{"load+prepare p.jpg", "overview p.jpg"}
        << Strings{"prepared prepare-failed, overview follows", "overview"};
    // Cancelled: no overview is made and nothing is generated.
    QTest::newRow("cancelled-while-loading")
        << true << false << true << 3 << Strings{"load+prepare p.jpg"}
        << Strings{"prepared picture", "cancelled"};
    // With no load the job prepares from the source it is given, and as the picture is not new, no
    // overview follows.
    QTest::newRow("settings-only")
        << false << false << false << 0 << Strings{"prepare"} << Strings{"prepared picture"};
  }

  void runsTheStepsInOrder() {
    QFETCH(bool, load);
    QFETCH(bool, fromBytes);
    QFETCH(bool, generate);
    QFETCH(int, failAt);
    QFETCH(Strings, calls);
    QFETCH(Strings, events);
    std::atomic<bool> cancel{false};
    Trace trace;
    trace.cancel = &cancel;
    if (failAt == 1) trace.loadStatus = Status::Fail(StatusKind::kIo, "p.jpg: cannot open");
    if (failAt == 2) trace.prepareStatus = Status::Fail(StatusKind::kOutOfMemory, "out of memory");
    trace.cancelDuringLoad = failAt == 3;
    JobWork work;
    work.load = load;
    work.newPicture = load;
    work.path = "p.jpg";
    // Only the size matters to the functions here. The path is set as well, so these rows also
    // show that the bytes are used in its place.
    if (fromBytes) work.bytes = std::make_shared<const std::vector<uint8_t>>(3, uint8_t{1});
    work.prepare = true;
    work.generate = generate;
    if (!load) QVERIFY(work.source.Create(4, 4, 24));
    RecordedEvents recorded;
    // RunJob works on the calling thread and has told every event by the time it returns, so the
    // lists can be compared without waiting.
    RunJob(work, trace.Functions(), cancel, recorded);
    QCOMPARE(trace.calls, calls);
    QCOMPARE(recorded.events, events);
  }

  // A refit of the picture shown (not a new one), and a new one the square holds whole:
  // neither makes an overview. Nor does a front end without an overview function.
  void makesTheOverviewOnlyForANewPictureThatMoves_data() {
    QTest::addColumn<bool>("newPicture");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("withFunction");
    QTest::addColumn<Strings>("events");
    QTest::newRow("refit") << false << true << true << Strings{"prepared picture"};
    QTest::newRow("square") << true << false << true << Strings{"prepared picture"};
    QTest::newRow("no-function") << true << true << false << Strings{"prepared picture"};
    QTest::newRow("new-wide") << true << true << true
                              << Strings{"prepared picture, overview follows", "overview"};
  }
  void makesTheOverviewOnlyForANewPictureThatMoves() {
    QFETCH(bool, newPicture);
    QFETCH(bool, wide);
    QFETCH(bool, withFunction);
    QFETCH(Strings, events);
    std::atomic<bool> cancel{false};
    Trace trace;
    trace.cancel = &cancel;
    JobFunctions jobs = trace.Functions();
    // This replacement does not write to the trace, which is why the test compares events and not
    // calls.
    if (!wide) {
      jobs.loadAndPrepare = [](const std::string&, const AdjustmentSettings&, const FitPlacement&,
                               Image& fitted, Image& prepared, const std::atomic<bool>&,
                               FitInfo* info) {
        info->fitted = true;
        info->cover = {480, 480};
        LoadAndPrepareResult made;
        if (!fitted.Create(4, 4, 24) || !prepared.Create(480, 480, 24))
          made.load = Status::Fail(StatusKind::kOutOfMemory, "no room");
        return made;
      };
    }
    // With the function empty, RunJob must not promise an overview in Prepared either, as no event
    // would follow it.
    if (!withFunction) jobs.overview = nullptr;
    JobWork work;
    work.load = true;
    work.newPicture = newPicture;
    work.path = "p.jpg";
    work.prepare = true;
    RecordedEvents recorded;
    RunJob(work, jobs, cancel, recorded);
    QCOMPARE(recorded.events, events);
  }

  // Cancelled once the preview is out: the overview is not made, yet its event still comes,
  // so the front end knows the job is over.
  void cancelledBeforeTheOverview() {
    std::atomic<bool> cancel{false};
    Trace trace;
    trace.cancel = &cancel;
    JobFunctions jobs = trace.Functions();
    struct CancelOnPreview final : JobEvents {
      explicit CancelOnPreview(std::atomic<bool>& flag) : cancel(flag) {}
      void Prepared(PreparedOutcome outcome) override {
        events.push_back(outcome.overviewFollows ? "prepared, overview follows" : "prepared");
        // By now overviewFollows has been decided, but the overview has not been started. Raising
        // the flag here hits exactly that gap.
        cancel.store(true);
      }
      void OverviewMade(Image overview) override {
        events.push_back(overview.IsValid() ? "overview" : "no overview");
      }
      void Step() override {}
      void Generated(GenerateResult) override {}
      // A local class cannot use the variables of the function around it, so the flag comes in
      // through the constructor.
      std::atomic<bool>& cancel;
      Strings events;
    } recorded(cancel);
    JobWork work;
    work.load = true;
    work.newPicture = true;
    work.path = "p.jpg";
    work.prepare = true;
    RunJob(work, jobs, cancel, recorded);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(trace.calls, (Strings{"load+prepare p.jpg"}));
    QCOMPARE(recorded.events, (Strings{"prepared, overview follows", "no overview"}));
  }

  // Generate without new settings: the prepared picture as it is, straight to the tiles.
  void generatesWhatItWasGiven() {
    std::atomic<bool> cancel{false};
    Trace trace;
    JobWork work;
    // Load and prepare keep their defaults, and the expected lists hold neither their calls nor a
    // Prepared event.
    work.generate = true;
    QVERIFY(work.prepared.Create(480, 480, 24));
    RecordedEvents recorded;
    RunJob(work, trace.Functions(), cancel, recorded);
    QCOMPARE(trace.calls, (Strings{"generate"}));
    QCOMPARE(recorded.events, (Strings{"step++++++++", "written out.pdb"}));
  }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(JobControllerTest)
#include "job_controller_test.moc"
