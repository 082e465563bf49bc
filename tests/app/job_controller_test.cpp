// The session's job without a window: which core steps run in which order for each kind of
// job, and which events it tells, also when a step fails or the job is cancelled.
#include <QTest>
#include <atomic>
#include <string>
#include <vector>

#include "session/picture_job.h"

using namespace pictavo;

namespace {

// Core steps that only say they ran, and events that only say they came.
struct Trace {
  std::vector<std::string> calls;
  Status loadStatus = Status::Ok();
  Status prepareStatus = Status::Ok();
  bool cancelDuringLoad = false;
  std::atomic<bool>* cancel = nullptr;

  JobFunctions Functions() {
    JobFunctions jobs;
    jobs.load = [this](const std::string& path, TargetDisplay, const FitPlacement&, Image& fitted,
                       const std::atomic<bool>&, FitInfo* info) {
      calls.push_back("load " + path);
      if (cancelDuringLoad) cancel->store(true);
      if (!loadStatus) return loadStatus;
      info->fitted = true;
      info->cover = {720, 480};
      return fitted.Create(4, 4, 24);
    };
    jobs.overview = [this](const std::string&, Image& overview) {
      calls.push_back("overview");
      return overview.Create(2, 2, 24);
    };
    jobs.prepare = [this](Image& source, Image& prepared, const AdjustmentSettings&,
                          const std::atomic<bool>&) {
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

class RecordedEvents final : public JobEvents {
 public:
  void Prepared(PreparedOutcome outcome) override {
    std::string what = "prepared";
    if (!outcome.loadStatus) what += " load-failed";
    if (!outcome.prepareStatus) what += " prepare-failed";
    if (outcome.overview.IsValid()) what += " with-overview";
    if (outcome.prepared.IsValid()) what += " picture";
    events.push_back(what);
  }
  void Step() override {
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

Q_DECLARE_METATYPE(Strings)

class JobControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void runsTheStepsInOrder_data() {
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<int>("failAt");  // 0 none, 1 load, 2 prepare, 3 cancel during load
    QTest::addColumn<Strings>("calls");
    QTest::addColumn<Strings>("events");
    const std::string steps10 = "step++++++++++";
    QTest::newRow("new-picture-prepared")
        << true << false << 0 << Strings{"load p.jpg", "overview", "prepare"}
        << Strings{"prepared with-overview picture"};
    QTest::newRow("new-picture-generated")
        << true << true << 0 << Strings{"load p.jpg", "overview", "prepare", "generate"}
        << Strings{"prepared with-overview picture", steps10, "written out.pdb"};
    QTest::newRow("load-fails") << true << true << 1 << Strings{"load p.jpg"}
                                << Strings{"prepared load-failed", "cancelled"};
    QTest::newRow("prepare-fails")
        << true << false << 2 << Strings{"load p.jpg", "overview", "prepare"}
        << Strings{"prepared prepare-failed with-overview"};
    QTest::newRow("cancelled-while-loading")
        << true << true << 3 << Strings{"load p.jpg", "prepare"}
        << Strings{"prepared picture", "cancelled"};
    QTest::newRow("settings-only")
        << false << false << 0 << Strings{"prepare"} << Strings{"prepared picture"};
  }

  void runsTheStepsInOrder() {
    QFETCH(bool, load);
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
    work.prepare = true;
    work.generate = generate;
    if (!load) QVERIFY(work.source.Create(4, 4, 24));
    RecordedEvents recorded;
    RunJob(work, trace.Functions(), cancel, recorded);
    QCOMPARE(trace.calls, calls);
    QCOMPARE(recorded.events, events);
  }

  // Generate without new settings: the prepared picture as it is, straight to the tiles.
  void generatesWhatItWasGiven() {
    std::atomic<bool> cancel{false};
    Trace trace;
    JobWork work;
    work.generate = true;
    QVERIFY(work.prepared.Create(480, 480, 24));
    RecordedEvents recorded;
    RunJob(work, trace.Functions(), cancel, recorded);
    QCOMPARE(trace.calls, (Strings{"generate"}));
    QCOMPARE(recorded.events, (Strings{"step++++++++", "written out.pdb"}));
  }
};

QTEST_GUILESS_MAIN(JobControllerTest)
#include "job_controller_test.moc"
