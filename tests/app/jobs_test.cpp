// The window's jobs: Load Image, preparations while the user keeps changing things,
// generation with its progress bar, a Generate that waits for a preparation, and closing
// while a job runs.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <thread>

#include "app/agenda_bg_app.h"
#include "app_test_support.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

// Red after gamma and the reduction to the Palm palette: close to pure red.
// (The offscreen screen keeps 6 bits a channel, so white reads back as fc,fc,fc.)
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 40 && qBlue(c) < 40; }
// The fc of a white pixel is 252, which passes the bar of 240.
bool IsWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

}  // namespace

// The tests drive the real dialog through its controls and watch its signals. A spy counts only
// what is emitted after it was made, so each is set up before the action it is meant to see.
// Checks straight after a click see the state before the event loop has run again.
class JobsTest : public QObject {
  Q_OBJECT

 private slots:
  void loadImageSucceeds() {
    test::WindowFixture window;
    window.Show();
    // Moved before the load; the load puts every slider back to 21.
    window.Control<QSlider>(IDC_GAMMA_SLIDER)->setSliderPosition(5);
    const QString path = window.Picture("photo.jpg", 1024, 768, Qt::darkCyan);
    QVERIFY(window.Load(path));
    // One entry: the file dialog was opened once, with this filter.
    QCOMPARE(window.platform.filters, QStringList{QString::fromLatin1(kOpenFilter)});
    QCOMPARE(window.platform.filters.front(),
             QStringLiteral("All Supported Files (*.jpg *.jpeg *.gif *.png *.bmp)"));
    QVERIFY(window.platform.messages.isEmpty());
    QCOMPARE(window.dialog.PicturePath(), path);
    QCOMPARE(window.Control<QSlider>(IDC_GAMMA_SLIDER)->value(), 21);
    // Position 21 is the neutral one for gamma, shown as 1.00.
    QCOMPARE(window.Control<QLabel>(IDC_GAMMA_VALUE)->text(), QStringLiteral("1.00"));
    QVERIFY(window.dialog.PreparedImage().IsValid());
    // A picture of 1024 by 768 ends up as the full 480 by 480 square.
    QCOMPARE(window.dialog.PreparedImage().width(), 480);
    QCOMPARE(window.dialog.PreparedImage().height(), 480);
    QCOMPARE(window.dialog.AppliedSettings().gamma, GammaFromPosition(21));
    QCOMPARE(window.dialog.windowTitle(), QStringLiteral("Pictavo - photo.jpg"));
    // Generate waits for a name.
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    // Generate needs both a picture and a name. One letter is enough, and clearing the name
    // switches the button off again.
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("x");
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    window.Control<QLineEdit>(IDC_NAME_EDIT)->clear();
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    // The next file dialog opens where this picture was.
    window.platform.filesToOpen.clear();
    // Nothing is queued, so this dialog counts as cancelled, yet the folder it was asked to open
    // in is still recorded.
    window.Button(IDC_LOAD_BUTTON)->click();
    QCOMPARE(window.platform.folders.last(), QFileInfo(path).absolutePath());
  }

  void loadingTheSamePictureTwicePreparesTwice() {
    test::WindowFixture window;
    window.Record();
    window.Show();
    const QString path = window.Picture("p.png", 50, 50, Qt::yellow);
    QVERIFY(window.Load(path));
    QVERIFY(window.Load(path));
    // The second load must not be skipped because path and settings are unchanged: the file may
    // have new content.
    QCOMPARE(window.recorder.Count(), size_t{2});
  }

  void cancelledFileDialogChangesNothing() {
    test::WindowFixture window;
    window.Show();
    const QString path = window.Picture("p.png", 50, 50, Qt::yellow);
    QVERIFY(window.Load(path));
    window.Button(IDC_LOAD_BUTTON)->click();  // no file queued: the user cancels
    QCOMPARE(window.dialog.PicturePath(), path);
    QVERIFY(window.dialog.PreparedImage().IsValid());
    QVERIFY(window.platform.messages.isEmpty());
  }

  void loadImageFails_data() {
    QTest::addColumn<QByteArray>("content");  // empty with "missing": no file at all
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("loadedBefore");  // a picture was loaded: it stays
    QTest::newRow("not-a-picture") << QByteArray("hello, this is text") << false << false;
    QTest::newRow("empty-file") << QByteArray() << false << false;
    QTest::newRow("missing-file") << QByteArray() << true << false;
    // The length is given because the bytes hold zeros: without it the array would end at the
    // first one, after 8 bytes. The 16 are the 8 of the PNG signature, 4 of the chunk length and 4
    // of the chunk name, with no chunk data after them.
    QTest::newRow("truncated-png-after-a-good-load")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) << false << true;
  }

  void loadImageFails() {
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QFETCH(bool, loadedBefore);
    test::WindowFixture window;
    window.Show();
    QString good;
    if (loadedBefore) {
      good = window.Picture("good.bmp", 30, 20, Qt::magenta);
      QVERIFY(window.Load(good));
      QVERIFY(window.dialog.PreparedImage().IsValid());
    }
    const QString bad = window.dir.filePath("bad.png");
    // An empty file and a missing one are different cases: the first is created with no content,
    // the second never created. The file closes at the end of this block, so its content is on
    // disk before the window reads it.
    if (!missing) {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    // PreviewReady comes after a failed load too, so it serves as the end of the job here.
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    window.platform.filesToOpen << bad;
    window.Button(IDC_LOAD_BUTTON)->click();
    QVERIFY(test::Received(ready));
    QCOMPARE(window.platform.messages, QStringList{QStringLiteral("Failed to load image!")});
    // The detail names the file (once) and says why.
    QVERIFY2(window.platform.details.front().startsWith(bad + ": ") &&
                 window.platform.details.front().size() > bad.size() + 4,
             qPrintable(window.platform.details.front()));
    // What was loaded before stays, and so does its title.
    QCOMPARE(window.dialog.SourceImage().IsValid(), loadedBefore);
    QCOMPARE(window.dialog.PreparedImage().IsValid(), loadedBefore);
    // Without an earlier load, good is an empty string, and so must be the dialog's path.
    QCOMPARE(window.dialog.PicturePath(), good);
    QCOMPARE(window.dialog.windowTitle(),
             loadedBefore ? QStringLiteral("Pictavo - good.bmp") : QStringLiteral("Pictavo"));
    // With the good picture still loaded, Generate would really start, so the rest applies only to
    // the rows without one.
    if (loadedBefore) return;
    // With no picture, Generate does nothing.
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Beach");
    QSignalSpy generation(&window.dialog, &CAgendaBgDlg::GenerationStarted);
    window.Button(IDC_GENERATE_BUTTON)->click();
    QCOMPARE(generation.count(), 0);
    // Still the one message about the load: pressing Generate added none.
    QCOMPARE(window.platform.messages.size(), 1);
  }

  // A preparation that fails says why in a message box; a cancelled one says nothing.
  void failedPreparationIsShown_data() {
    // Held as an int, so the enum need not be known to Qt's type system; the job function casts it
    // back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("out of memory") << static_cast<int>(StatusKind::kOutOfMemory)
                                   << QStringList{QStringLiteral("Failed to prepare the picture!")};
    QTest::newRow("cancelled") << static_cast<int>(StatusKind::kCancelled) << QStringList{};
  }
  void failedPreparationIsShown() {
    QFETCH(int, kind);
    QFETCH(QStringList, messages);
    test::WindowFixture window;
    JobFunctions jobs;
    // The first preparation runs with the load: the load as it is, the preparation failing.
    jobs.loadAndPrepare = [kind](const std::string& path, const AdjustmentSettings& settings,
                                 const FitPlacement& placement, Image& fitted, Image& prepared,
                                 const std::atomic<bool>& cancel, FitInfo* info) {
      LoadAndPrepareResult made;
      // The load is the real one, so the dialog gets a valid source picture, and only the second
      // half of the result is made to fail.
      made.load = LoadFittedPicture(path, settings.targetDisplay, placement, fitted, cancel, info);
      // If the load itself failed, its own status is left to speak and no preparation failure is
      // added.
      if (made.load) {
        prepared.Clear();
        made.prepare = Status::Fail(static_cast<StatusKind>(kind), "no room for the copy");
      }
      return made;
    };
    window.dialog.SetJobFunctions(jobs);
    window.Show();
    QVERIFY(window.Load(window.Picture("good.bmp", 30, 20, Qt::magenta)));
    QCOMPARE(window.platform.messages, messages);
    if (!messages.isEmpty()) {
      // The detail is the status text alone. Unlike a failed load, it has no file name in front.
      QCOMPARE(window.platform.details, QStringList{QStringLiteral("no room for the copy")});
    }
    // The loaded picture stays; only the prepared one is missing.
    QVERIFY(window.dialog.SourceImage().IsValid());
    QVERIFY(!window.dialog.PreparedImage().IsValid());
    QCOMPARE(window.dialog.windowTitle(), QStringLiteral("Pictavo - good.bmp"));
  }

  // A slider, the mask box and another slider changed during one preparation: exactly
  // one further preparation, carrying all three.
  void changesDuringPreparationGiveOneMore() {
    test::WindowFixture window;
    window.Record();
    window.Show();
    // Held before the load starts, so the first job cannot finish while the controls are being
    // changed.
    window.recorder.Hold();
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::PreparationStarted);
    window.platform.filesToOpen << window.Picture("p.png", 64, 64, Qt::gray);
    window.Button(IDC_LOAD_BUTTON)->click();
    QCOMPARE(started.count(), 1);
    QVERIFY(!window.Button(IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());

    QTest::keyClick(window.Control<QSlider>(IDC_GAMMA_SLIDER), Qt::Key_Right);
    // The end of the pause is when a slider change would normally start a preparation. Waiting for
    // it shows that the running job holds the change back, not the timer.
    QTRY_VERIFY_WITH_TIMEOUT(!window.dialog.IsSliderPauseRunning(), 5000);
    window.Control<QCheckBox>(IDC_MASK_CHECK)->click();
    QTest::keyClick(window.Control<QSlider>(IDC_CONTRAST_SLIDER), Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(!window.dialog.IsSliderPauseRunning(), 5000);
    QCOMPARE(started.count(), 1);                  // nothing queued while the job runs
    QCOMPARE(window.recorder.Count(), size_t{0});  // still held before it loads

    window.recorder.Release();
    QVERIFY(window.WaitIdle());
    // Two previews: one from the load and one from the single preparation that gathers the three
    // changes.
    QCOMPARE(ready.count(), 2);
    QCOMPARE(started.count(), 2);
    const auto calls = window.recorder.Calls();
    QCOMPARE(calls.size(), size_t{2});
    // One key press to the right takes the slider from 21 to 22. The load's reset to 21 must
    // therefore come before the job runs, not at its end, or this change would be lost.
    QCOMPARE(calls[1].gamma, GammaFromPosition(22));
    // Brightness was not touched and keeps its neutral value, so the changes did not reach the
    // wrong setting.
    QCOMPARE(calls[1].brightness, 0);
    // One key press to the left, from 21 to 20.
    QCOMPARE(calls[1].contrast, ContrastFromPosition(20));
    QVERIFY(calls[1].mask);
  }

  // The preview keeps the last whole picture while a job runs.
  void previewKeepsLastPictureDuringAJob() {
    test::WindowFixture window;
    window.Record();
    window.Show();
    // Already the size of the square, so red reaches every corner that is sampled below.
    QVERIFY(window.Load(window.Picture("p.png", 480, 480, Qt::red)));
    window.recorder.Hold();
    // Starts a preparation, which stays held until Release, so the first grab is sure to fall
    // inside the job.
    window.Control<QCheckBox>(IDC_MASK_CHECK)->click();
    QVERIFY(window.dialog.IsJobRunning());
    QVERIFY(window.dialog.PreparedImage().IsValid());
    const QImage shot = window.dialog.grab().toImage();
    // This point near the lower right turns white once the mask is applied, so red here means the
    // old picture is still on show.
    QVERIFY(IsRed(shot.pixel(kPreviewLeft + 470, kPreviewTop + 470)));
    window.recorder.Release();
    QVERIFY(window.WaitIdle());
    window.dialog.repaint();
    const QImage masked = window.dialog.grab().toImage();
    QVERIFY(IsWhite(masked.pixel(kPreviewLeft + 470, kPreviewTop + 470)));
    // The upper left stays red with the mask on, so the white seen above comes from the mask and
    // not from a blank preview.
    QVERIFY(IsRed(masked.pixel(kPreviewLeft + 10, kPreviewTop + 10)));
  }

  void generationRunsItsEightSteps_data() {
    QTest::addColumn<bool>("t3AgendaBg");
    QTest::addColumn<QString>("fileName");
    // The box decides the file name as well as the kind of database: the name "Beach" gives
    // F3T3AgendaBeach.pdb or DatebookAgendaBG-Beach.pdb.
    QTest::newRow("t3agendabg-ticked") << true << "F3T3AgendaBeach.pdb";
    QTest::newRow("datebook") << false << "DatebookAgendaBG-Beach.pdb";
  }

  void generationRunsItsEightSteps() {
    QFETCH(bool, t3AgendaBg);
    QFETCH(QString, fileName);
    QTemporaryDir work;
    test::WindowFixture window;
    JobFunctions jobs;
    // The path is copied into the function, so it does not depend on the folder object. The other
    // functions are left empty, yet the test loads a picture and writes a file, so the window must
    // fill those in itself.
    jobs.workFolder = [path = work.path().toStdString()] { return path; };
    window.dialog.SetJobFunctions(jobs);
    window.Show();
    QVERIFY(window.Load(window.Picture("beach.png", 600, 400, Qt::blue)));
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Beach");
    // The box starts out ticked, so one click unticks it.
    if (!t3AgendaBg) window.Control<QCheckBox>(IDC_T3AGENDABG_CHECK)->click();

    auto* progress = window.Control<QProgressBar>(IDC_PROGRESS);
    QList<int> positions;
    // valueChanged comes only when the value really changes, so the list holds the bar's moves and
    // nothing for a repeated value.
    connect(progress, &QProgressBar::valueChanged, this, [&](int v) { positions << v; });
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    window.Button(IDC_GENERATE_BUTTON)->click();
    // These three checks come before the wait below runs the event loop, while the window still
    // regards the job as running.
    QVERIFY(progress->isEnabled());
    QVERIFY(!window.Button(IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(test::Received(done));

    // One move for each of the eight steps, then the reset to 0 when the job is over.
    QCOMPARE(positions, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    QCOMPARE(progress->value(), 0);
    QVERIFY(!progress->isEnabled());
    QVERIFY(window.Button(IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(window.platform.messages.isEmpty());
    // The database is written into the folder the picture came from.
    const QString written = window.dir.filePath(fileName);
    QVERIFY2(QFileInfo::exists(written), qPrintable(written));
    // Shown in the window, without a modal box.
    auto* status = window.Control<QLabel>(IDC_STATUS_TEXT);
    QVERIFY(status->text().startsWith("Database written:"));
    // The tooltip holds the full path of the written file.
    QCOMPARE(status->toolTip(), written);
    // ...and how it reaches the handheld, as the page says it.
    QVERIFY2(status->text().contains("HotSync") &&
                 status->text().contains(t3AgendaBg ? "T3AgendaBG background manager"
                                                    : "replaces the handheld's own"),
             qPrintable(status->text()));
  }

  // A failed generation says why in a message box, the reason as the job gave it (it names
  // the file it is about; the picture is not it); a cancelled one shows nothing.
  void generationFailureIsShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shown");
    QTest::newRow("disk-full") << static_cast<int>(StatusKind::kIo) << true;
    QTest::newRow("cancelled") << static_cast<int>(StatusKind::kCancelled) << false;
  }

  void generationFailureIsShown() {
    QFETCH(int, kind);
    QFETCH(bool, shown);
    test::WindowFixture window;
    JobFunctions jobs;
    jobs.generate = [kind](const Image&, const GenerateRequest&, const std::atomic<bool>&,
                           const std::function<void()>& onStep) {
      // One step moves the bar off 0 before the failure, so the check for 0 at the end shows that
      // a failed job resets it too.
      onStep();
      GenerateResult r;
      r.status =
          Status::Fail(static_cast<StatusKind>(kind), "cannot write the database: disk full");
      return r;
    };
    window.dialog.SetJobFunctions(jobs);
    window.Show();
    const QString path = window.Picture("beach.png", 100, 100, Qt::blue);
    QVERIFY(window.Load(path));
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Beach");
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    window.Button(IDC_GENERATE_BUTTON)->click();
    QVERIFY(test::Received(done));
    if (shown) {
      QCOMPARE(window.platform.messages, QStringList{kGenerateFailedText});
      // The reason is passed on word for word, with no picture path put in front.
      QCOMPARE(window.platform.details, QStringList{"cannot write the database: disk full"});
    } else {
      QVERIFY(window.platform.messages.isEmpty());
    }
    // The status line is for a written database only; a failure or a cancel leaves it empty.
    QVERIFY(window.Control<QLabel>(IDC_STATUS_TEXT)->text().isEmpty());
    QCOMPARE(window.Control<QProgressBar>(IDC_PROGRESS)->value(), 0);
  }

  void generateDoesNothingWithout_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("name");
    // Each row leaves out just one of the two things Generate needs, so neither can hide a missing
    // check for the other.
    QTest::newRow("empty-name") << true << "";
    QTest::newRow("no-picture") << false << "Beach";
  }

  void generateDoesNothingWithout() {
    QFETCH(bool, loaded);
    QFETCH(QString, name);
    test::WindowFixture window;
    window.Show();
    if (loaded) {
      QVERIFY(window.Load(window.Picture("p.png", 80, 80, Qt::red)));
    }
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText(name);
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::GenerationStarted);
    // click() on a disabled button does nothing, so the test holds whether the press is stopped at
    // the button or in the dialog.
    window.Button(IDC_GENERATE_BUTTON)->click();
    QCOMPARE(started.count(), 0);
    QVERIFY(window.platform.messages.isEmpty());
    QVERIFY(!window.Control<QProgressBar>(IDC_PROGRESS)->isEnabled());
    QVERIFY(window.Button(IDC_LOAD_BUTTON)->isEnabled());
  }

  // Generate while a preparation runs: no message; it waits for the preparation and then
  // writes the database of it.
  void generateDuringAPreparationWaits() {
    test::WindowFixture window;
    window.Record();
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 80, 80, Qt::red)));
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Beach");
    // Held only now, so the load and its preparation are done and the next job is the one that
    // blocks.
    window.recorder.Hold();
    window.Control<QCheckBox>(IDC_MASK_CHECK)->click();
    QVERIFY(window.dialog.IsJobRunning());
    QSignalSpy waiting(&window.dialog, &CAgendaBgDlg::GenerationWaiting);
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::GenerationStarted);
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    // Unlike Load Image, Generate stays enabled during a preparation of the picture already
    // loaded, so this press gets through.
    window.Button(IDC_GENERATE_BUTTON)->click();
    QVERIFY(window.platform.messages.isEmpty());
    QCOMPARE(waiting.count(), 1);
    // The request is only noted so far. GenerationStarted comes after the preparation has ended.
    QCOMPARE(started.count(), 0);
    window.Button(IDC_GENERATE_BUTTON)->click();  // a second press while it waits: nothing
    QCOMPARE(waiting.count(), 1);
    window.recorder.Release();
    QVERIFY(test::Received(done));
    QCOMPARE(started.count(), 1);
    // The last preparation carried the mask, so the database was made after the change and not
    // from the picture before it.
    QVERIFY(window.recorder.Calls().back().mask);
    QVERIFY(QFileInfo::exists(window.dir.filePath("F3T3AgendaBeach.pdb")));
    QVERIFY(window.WaitIdle());
    // While a newly chosen picture is read, the one shown is being replaced: Generate is off.
    window.recorder.Hold();
    // Goes straight to the load without a file dialog.
    window.dialog.LoadPicture(window.Picture("q.png", 90, 60, Qt::blue));
    QVERIFY(window.dialog.IsJobRunning());
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    window.recorder.Release();
    QVERIFY(window.WaitIdle());
    // The name is still in its box and a picture is there again, so the button comes back without
    // further input.
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
  }

  // A slider moved during generation: no preparation until the next pause ends.
  void sliderDuringGenerationWaits() {
    test::WindowFixture window;
    std::atomic<bool> release{false};
    JobFunctions jobs;
    // Runs until the test releases it or the window cancels it, so a closing window is not left
    // waiting for good. Ending as cancelled keeps a message box from appearing.
    jobs.generate = [&release](const Image&, const GenerateRequest&,
                               const std::atomic<bool>& cancel, const std::function<void()>&) {
      while (!release && !cancel) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      GenerateResult r;
      r.status = Status::Fail(StatusKind::kCancelled, "cancelled");
      return r;
    };
    // The recorder is put around these functions, so preparations are counted while generation
    // stays the one above.
    window.Record(jobs);
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 80, 80, Qt::red)));
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Beach");
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    window.Button(IDC_GENERATE_BUTTON)->click();
    QTest::keyClick(window.Control<QSlider>(IDC_GAMMA_SLIDER), Qt::Key_Right);
    // The pause ends while the generation is still held, so a preparation started by the timer
    // alone would have to show up in the count below.
    QTRY_VERIFY_WITH_TIMEOUT(!window.dialog.IsSliderPauseRunning(), 5000);
    release = true;
    QVERIFY(test::Received(done));
    // Only the preparation made with the load. The end of the generation did not start one for the
    // moved slider.
    QCOMPARE(window.recorder.Count(), size_t{1});
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::PreparationStarted);
    window.Control<QCheckBox>(IDC_MASK_CHECK)->click();
    // The box starts a preparation at once, with no pause as for a slider.
    QCOMPARE(started.count(), 1);
    QVERIFY(window.WaitIdle());
    // The slider change was not lost: the preparation started by the box carries gamma position 22
    // along.
    QCOMPARE(window.recorder.Calls().back().gamma, GammaFromPosition(22));
  }

  void closingDuringAJob_data() {
    QTest::addColumn<test::CloseBy>("how");
    QTest::addColumn<bool>("ignoresCancel");
    QTest::newRow("close-box") << test::CloseBy::kCloseBox << false;
    QTest::newRow("escape") << test::CloseBy::kEscape << false;
    QTest::newRow("enter") << test::CloseBy::kEnterInName << false;
    // This job ignores the cancel and outlasts the time the window waits for it, so closing must
    // cope with a job that is still at work.
    QTest::newRow("job-outlives-the-wait") << test::CloseBy::kCloseBox << true;
  }

  // The job is cancelled (or, past the wait, finished off before the window goes), and
  // the setting is saved all the same.
  void closingDuringAJob() {
    QFETCH(test::CloseBy, how);
    QFETCH(bool, ignoresCancel);
    {
      // Clears what an earlier row or run saved, or the last check could pass on an old value. The
      // block ends the object's life here, so the change is written before the application starts.
      QSettings store(kSettingsOrganisation, ApplicationName());
      store.clear();
    }
    QTemporaryDir dir;
    const QString path = test::WritePicture(dir, "p.png", 300, 200, Qt::red);
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    if (ignoresCancel) recorder.IgnoreCancel();
    // Started only in the row that ignores the cancel. It uses the recorder by reference, so it
    // must be joined before the recorder goes.
    std::thread releaser;
    bool jobWasRunning = false;

    // A QVERIFY that fails in here leaves only this function, not the test. jobWasRunning starts
    // as false, so leaving early is caught again by the check outside.
    QVERIFY(!test::RunApp(platform, [&](CAgendaBgDlg& dialog) {
      dialog.SetJobFunctions(recorder.Wrap());
      QSignalSpy ready(&dialog, &CAgendaBgDlg::PreviewReady);
      dialog.LoadPicture(path);
      QVERIFY(test::Received(ready));
      QVERIFY(test::WaitIdle(dialog));  // the overview follows the preview
      // The TE fits the picture again: that job is held before it loads.
      recorder.Hold();
      test::Control<QRadioButton>(dialog, IDC_TARGET_TE)->click();
      // Kept for a check after the application has ended, when the dialog can no longer be asked.
      jobWasRunning = dialog.IsJobRunning();
      if (ignoresCancel) {
        // Lets the job go a while after the window stopped waiting for it.
        releaser = std::thread([&recorder] {
          // Half a second longer than the window waits, so the job is released only after that
          // wait has run out.
          std::this_thread::sleep_for(std::chrono::milliseconds(kCloseWaitMs + 500));
          recorder.Release();
        });
      }
      QVERIFY(test::CloseAs(dialog, how));
    }));
    // In the other rows no thread was started and there is nothing to join. Destroying a thread
    // that is still joinable would end the program.
    if (releaser.joinable()) releaser.join();

    QVERIFY(jobWasRunning);
    // Holds in every row: the job that ignores the cancel was told of it as well.
    QCOMPARE(recorder.SawCancel(), true);
    // Only the first load is counted. The job for the TE was cancelled while held, or let go too
    // late to prepare anything.
    QCOMPARE(recorder.Count(), size_t{1});
    QSettings store(kSettingsOrganisation, ApplicationName());
    // Read back through a new object after the application has ended. The TE is stored as 1, and
    // as the store was cleared first, the value must come from this run.
    QCOMPARE(store.value("Settings/TargetDisplay").toInt(), 1);
  }

  void dropLoadsLikeLoadImage() {
    test::WindowFixture window;
    window.Show();
    const QString path = window.Picture("dropped.bmp", 100, 60, Qt::cyan);
    // The events hold only a pointer to this object, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the answer can be read on the next line. The events stay
    // owned by the test.
    QApplication::sendEvent(&window.dialog, &enter);
    // A drop is offered only to a widget that accepted the drag on entering, so this has to hold
    // before the drop means anything.
    QVERIFY(enter.isAccepted());
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window.dialog, &drop);
    QVERIFY(test::Received(ready));
    QCOMPARE(window.dialog.PicturePath(), path);
    QVERIFY(window.dialog.PreparedImage().IsValid());
    QVERIFY(window.platform.filters.isEmpty());  // no file dialog
  }
};

// The tests need a full QApplication, as they show widgets. It is made before the test object and
// outlives it.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  JobsTest test;
  // qExec returns 0 when all tests pass, so its result can serve as the exit code.
  return QTest::qExec(&test, argc, argv);
}

#include "jobs_test.moc"
