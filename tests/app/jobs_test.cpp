// The window's jobs: Load Image, preparations while the user keeps changing things,
// generation with its progress bar, the busy message, and closing while a job runs.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "app/agenda_bg_app.h"
#include "app_test_support.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

QPushButton* Button(const CAgendaBgDlg& dialog, int id) {
  return test::Control<QPushButton>(dialog, id);
}

// Red after gamma and the reduction to the Palm palette: close to pure red.
// (The offscreen screen keeps 6 bits a channel, so white reads back as fc,fc,fc.)
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 40 && qBlue(c) < 40; }
bool IsWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

bool ButtonsBack(const CAgendaBgDlg& dialog) {
  return QTest::qWaitFor([&] { return Button(dialog, IDC_LOAD_BUTTON)->isEnabled(); }, 20000);
}

}  // namespace

class JobsTest : public QObject {
  Q_OBJECT

 private slots:
  void loadImageSucceeds() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    test::ShowAndWait(dialog);
    // Moved before the load; the load puts every slider back to 21.
    test::Control<QSlider>(dialog, IDC_GAMMA_SLIDER)->setSliderPosition(5);
    const QString path = test::WritePicture(dir, "photo.jpg", 1024, 768, Qt::darkCyan);
    QVERIFY(test::LoadAndWait(dialog, platform, path));
    QCOMPARE(platform.filters, QStringList{QString::fromLatin1(kOpenFilter)});
    QCOMPARE(platform.filters.front(),
             QStringLiteral("All Supported Files (*.jpg *.jpeg *.gif *.png *.bmp)"));
    QVERIFY(platform.messages.isEmpty());
    QCOMPARE(dialog.PicturePath(), path);
    QCOMPARE(test::Control<QSlider>(dialog, IDC_GAMMA_SLIDER)->value(), 21);
    QCOMPARE(test::Control<QLabel>(dialog, IDC_GAMMA_VALUE)->text(), QStringLiteral("1.00"));
    QVERIFY(dialog.PreparedImage().IsValid());
    QCOMPARE(dialog.PreparedImage().width(), 480);
    QCOMPARE(dialog.PreparedImage().height(), 480);
    QCOMPARE(dialog.AppliedSettings().gamma, GammaFromPosition(21));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pictavo - photo.jpg"));
    // Generate waits for a name.
    QVERIFY(!Button(dialog, IDC_GENERATE_BUTTON)->isEnabled());
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText("x");
    QVERIFY(Button(dialog, IDC_GENERATE_BUTTON)->isEnabled());
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->clear();
    QVERIFY(!Button(dialog, IDC_GENERATE_BUTTON)->isEnabled());
    // The next file dialog opens where this picture was.
    platform.filesToOpen.clear();
    Button(dialog, IDC_LOAD_BUTTON)->click();
    QCOMPARE(platform.folders.last(), QFileInfo(path).absolutePath());
  }

  void loadingTheSamePictureTwicePreparesTwice() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    CAgendaBgDlg dialog(&platform);
    dialog.SetJobFunctions(recorder.Wrap());
    test::ShowAndWait(dialog);
    const QString path = test::WritePicture(dir, "p.png", 50, 50, Qt::yellow);
    QVERIFY(test::LoadAndWait(dialog, platform, path));
    QVERIFY(test::LoadAndWait(dialog, platform, path));
    QCOMPARE(recorder.Count(), size_t{2});
  }

  void cancelledFileDialogChangesNothing() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    test::ShowAndWait(dialog);
    const QString path = test::WritePicture(dir, "p.png", 50, 50, Qt::yellow);
    QVERIFY(test::LoadAndWait(dialog, platform, path));
    Button(dialog, IDC_LOAD_BUTTON)->click();  // no file queued: the user cancels
    QCOMPARE(dialog.PicturePath(), path);
    QVERIFY(dialog.PreparedImage().IsValid());
    QVERIFY(platform.messages.isEmpty());
  }

  void loadImageFails_data() {
    QTest::addColumn<QByteArray>("content");  // empty with "missing": no file at all
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("loadedBefore");
    QTest::newRow("not-a-picture") << QByteArray("hello, this is text") << false << false;
    QTest::newRow("empty-file") << QByteArray() << false << false;
    QTest::newRow("missing-file") << QByteArray() << true << false;
    QTest::newRow("truncated-png-after-a-good-load")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) << false << true;
  }

  void loadImageFails() {
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QFETCH(bool, loadedBefore);
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    test::ShowAndWait(dialog);
    if (loadedBefore) {
      QVERIFY(test::LoadAndWait(dialog, platform,
                                test::WritePicture(dir, "good.bmp", 30, 20, Qt::magenta)));
      QVERIFY(dialog.PreparedImage().IsValid());
    }
    const QString bad = dir.filePath("bad.png");
    if (!missing) {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    QSignalSpy ready(&dialog, &CAgendaBgDlg::PreviewReady);
    platform.filesToOpen << bad;
    Button(dialog, IDC_LOAD_BUTTON)->click();
    QVERIFY(ready.wait(20000));
    QCOMPARE(platform.messages, QStringList{QStringLiteral("Failed to load image!")});
    // The detail names the file and says why.
    QVERIFY2(platform.details.front().startsWith("bad.png: ") &&
                 platform.details.front().size() > 10,
             qPrintable(platform.details.front()));
    QVERIFY(!dialog.SourceImage().IsValid());
    QVERIFY(!dialog.PreparedImage().IsValid());
    QCOMPARE(dialog.PicturePath(), bad);  // the path that failed stays
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pictavo"));
    // With no picture, Generate does nothing.
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText("Beach");
    QSignalSpy generation(&dialog, &CAgendaBgDlg::GenerationStarted);
    Button(dialog, IDC_GENERATE_BUTTON)->click();
    QCOMPARE(generation.count(), 0);
    QCOMPARE(platform.messages.size(), 1);
  }

  // A preparation that fails says why in a message box; a cancelled one says nothing.
  void failedPreparationIsShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("out of memory")
        << static_cast<int>(StatusKind::kOutOfMemory)
        << QStringList{QStringLiteral("Failed to prepare the picture!")};
    QTest::newRow("cancelled") << static_cast<int>(StatusKind::kCancelled) << QStringList{};
  }
  void failedPreparationIsShown() {
    QFETCH(int, kind);
    QFETCH(QStringList, messages);
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    JobFunctions jobs;
    jobs.prepare = [kind](Image&, Image& prepared, const AdjustmentSettings&,
                          const std::atomic<bool>&) {
      prepared.Clear();
      return Status::Fail(static_cast<StatusKind>(kind), "no room for the copy");
    };
    dialog.SetJobFunctions(jobs);
    test::ShowAndWait(dialog);
    QVERIFY(test::LoadAndWait(dialog, platform,
                              test::WritePicture(dir, "good.bmp", 30, 20, Qt::magenta)));
    QCOMPARE(platform.messages, messages);
    if (!messages.isEmpty()) {
      QCOMPARE(platform.details, QStringList{QStringLiteral("no room for the copy")});
    }
    // The loaded picture stays; only the prepared one is missing.
    QVERIFY(dialog.SourceImage().IsValid());
    QVERIFY(!dialog.PreparedImage().IsValid());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pictavo - good.bmp"));
  }

  // A slider, the mask box and another slider changed during one preparation: exactly
  // one further preparation, carrying all three.
  void changesDuringPreparationGiveOneMore() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    CAgendaBgDlg dialog(&platform);
    dialog.SetJobFunctions(recorder.Wrap());
    test::ShowAndWait(dialog);
    recorder.Hold();
    QSignalSpy ready(&dialog, &CAgendaBgDlg::PreviewReady);
    QSignalSpy started(&dialog, &CAgendaBgDlg::PreparationStarted);
    platform.filesToOpen << test::WritePicture(dir, "p.png", 64, 64, Qt::gray);
    Button(dialog, IDC_LOAD_BUTTON)->click();
    QCOMPARE(started.count(), 1);
    QVERIFY(!Button(dialog, IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(!Button(dialog, IDC_GENERATE_BUTTON)->isEnabled());

    QTest::keyClick(test::Control<QSlider>(dialog, IDC_GAMMA_SLIDER), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsSliderPauseRunning(), 5000);
    test::Control<QCheckBox>(dialog, IDC_MASK_CHECK)->click();
    QTest::keyClick(test::Control<QSlider>(dialog, IDC_CONTRAST_SLIDER), Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsSliderPauseRunning(), 5000);
    QCOMPARE(started.count(), 1);  // nothing queued while the job runs
    QCOMPARE(recorder.Count(), size_t{0});  // still held before it loads

    recorder.Release();
    QVERIFY(ButtonsBack(dialog));
    QCOMPARE(ready.count(), 2);
    QCOMPARE(started.count(), 2);
    const auto calls = recorder.Calls();
    QCOMPARE(calls.size(), size_t{2});
    QCOMPARE(calls[1].gamma, GammaFromPosition(22));
    QCOMPARE(calls[1].brightness, 0);
    QCOMPARE(calls[1].contrast, ContrastFromPosition(20));
    QVERIFY(calls[1].mask);
  }

  // The preview keeps the last whole picture while a job runs.
  void previewKeepsLastPictureDuringAJob() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    CAgendaBgDlg dialog(&platform);
    dialog.SetJobFunctions(recorder.Wrap());
    test::ShowAndWait(dialog);
    QVERIFY(test::LoadAndWait(dialog, platform, test::WritePicture(dir, "p.png", 480, 480, Qt::red)));
    recorder.Hold();
    test::Control<QCheckBox>(dialog, IDC_MASK_CHECK)->click();
    QVERIFY(dialog.IsJobRunning());
    QVERIFY(dialog.PreparedImage().IsValid());
    const QImage shot = dialog.grab().toImage();
    QVERIFY(IsRed(shot.pixel(kPreviewLeft + 470, kPreviewTop + 470)));
    recorder.Release();
    QVERIFY(ButtonsBack(dialog));
    dialog.repaint();
    const QImage masked = dialog.grab().toImage();
    QVERIFY(IsWhite(masked.pixel(kPreviewLeft + 470, kPreviewTop + 470)));
    QVERIFY(IsRed(masked.pixel(kPreviewLeft + 10, kPreviewTop + 10)));
  }

  void generationRunsItsEightSteps_data() {
    QTest::addColumn<bool>("t3AgendaBg");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("t3agendabg-ticked") << true << "F3T3AgendaBeach.pdb";
    QTest::newRow("datebook") << false << "DatebookAgendaBG-Beach.pdb";
  }

  void generationRunsItsEightSteps() {
    QFETCH(bool, t3AgendaBg);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QTemporaryDir work;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    JobFunctions jobs;
    jobs.workFolder = [path = work.path().toStdString()] { return path; };
    dialog.SetJobFunctions(jobs);
    test::ShowAndWait(dialog);
    QVERIFY(test::LoadAndWait(dialog, platform, test::WritePicture(dir, "beach.png", 600, 400, Qt::blue)));
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText("Beach");
    if (!t3AgendaBg) test::Control<QCheckBox>(dialog, IDC_T3AGENDABG_CHECK)->click();

    auto* progress = test::Control<QProgressBar>(dialog, IDC_PROGRESS);
    QList<int> positions;
    connect(progress, &QProgressBar::valueChanged, this, [&](int v) { positions << v; });
    QSignalSpy done(&dialog, &CAgendaBgDlg::GenerationDone);
    Button(dialog, IDC_GENERATE_BUTTON)->click();
    QVERIFY(progress->isEnabled());
    QVERIFY(!Button(dialog, IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(!Button(dialog, IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(done.wait(20000));

    QCOMPARE(positions, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    QCOMPARE(progress->value(), 0);
    QVERIFY(!progress->isEnabled());
    QVERIFY(Button(dialog, IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(Button(dialog, IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(platform.messages.isEmpty());
    const QString written = dir.filePath(fileName);
    QVERIFY2(QFileInfo::exists(written), qPrintable(written));
    // Shown in the window, without a modal box.
    auto* status = test::Control<QLabel>(dialog, IDC_STATUS_TEXT);
    QVERIFY(status->text().startsWith("Database written:"));
    QCOMPARE(status->toolTip(), written);
  }

  void generationFailureIsShown() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    JobFunctions jobs;
    jobs.generate = [](const Image&, const GenerateRequest&, const std::atomic<bool>&,
                       const std::function<void()>& onStep) {
      onStep();
      GenerateResult r;
      r.status = Status::Fail("cannot write the database: disk full");
      return r;
    };
    dialog.SetJobFunctions(jobs);
    test::ShowAndWait(dialog);
    const QString path = test::WritePicture(dir, "beach.png", 100, 100, Qt::blue);
    QVERIFY(test::LoadAndWait(dialog, platform, path));
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText("Beach");
    QSignalSpy done(&dialog, &CAgendaBgDlg::GenerationDone);
    Button(dialog, IDC_GENERATE_BUTTON)->click();
    QVERIFY(done.wait(20000));
    QCOMPARE(platform.messages.size(), 1);
    QVERIFY(platform.messages.front().contains(path));
    QVERIFY(platform.messages.front().contains("disk full"));
    QVERIFY(test::Control<QLabel>(dialog, IDC_STATUS_TEXT)->text().isEmpty());
    QCOMPARE(test::Control<QProgressBar>(dialog, IDC_PROGRESS)->value(), 0);
  }

  void generateDoesNothingWithout_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty-name") << true << "";
    QTest::newRow("no-picture") << false << "Beach";
  }

  void generateDoesNothingWithout() {
    QFETCH(bool, loaded);
    QFETCH(QString, name);
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    test::ShowAndWait(dialog);
    if (loaded) {
      QVERIFY(test::LoadAndWait(dialog, platform, test::WritePicture(dir, "p.png", 80, 80, Qt::red)));
    }
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText(name);
    QSignalSpy started(&dialog, &CAgendaBgDlg::GenerationStarted);
    Button(dialog, IDC_GENERATE_BUTTON)->click();
    QCOMPARE(started.count(), 0);
    QVERIFY(platform.messages.isEmpty());
    QVERIFY(!test::Control<QProgressBar>(dialog, IDC_PROGRESS)->isEnabled());
    QVERIFY(Button(dialog, IDC_LOAD_BUTTON)->isEnabled());
  }

  // Generate while a job's thread still runs: the busy message and nothing else.
  void busyMessage() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    CAgendaBgDlg dialog(&platform);
    dialog.SetJobFunctions(recorder.Wrap());
    test::ShowAndWait(dialog);
    QVERIFY(test::LoadAndWait(dialog, platform, test::WritePicture(dir, "p.png", 80, 80, Qt::red)));
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText("Beach");
    recorder.Hold();
    test::Control<QCheckBox>(dialog, IDC_MASK_CHECK)->click();
    QVERIFY(dialog.IsJobRunning());
    QSignalSpy started(&dialog, &CAgendaBgDlg::GenerationStarted);
    dialog.OnGenerate();
    QCOMPARE(platform.messages, QStringList{QStringLiteral("Oops! Background thread is still running!")});
    QCOMPARE(started.count(), 0);
    QVERIFY(!test::Control<QProgressBar>(dialog, IDC_PROGRESS)->isEnabled());
    recorder.Release();
    QVERIFY(ButtonsBack(dialog));
  }

  // A slider moved during generation: no preparation until the next pause ends.
  void sliderDuringGenerationWaits() {
    QTemporaryDir dir;
    QTemporaryDir work;
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    CAgendaBgDlg dialog(&platform);
    std::atomic<bool> release{false};
    JobFunctions jobs = recorder.Wrap();
    jobs.generate = [&release](const Image&, const GenerateRequest&, const std::atomic<bool>& cancel,
                               const std::function<void()>&) {
      while (!release && !cancel) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      GenerateResult r;
      r.cancelled = true;
      return r;
    };
    dialog.SetJobFunctions(jobs);
    test::ShowAndWait(dialog);
    QVERIFY(test::LoadAndWait(dialog, platform, test::WritePicture(dir, "p.png", 80, 80, Qt::red)));
    test::Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setText("Beach");
    QSignalSpy done(&dialog, &CAgendaBgDlg::GenerationDone);
    Button(dialog, IDC_GENERATE_BUTTON)->click();
    QTest::keyClick(test::Control<QSlider>(dialog, IDC_GAMMA_SLIDER), Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsSliderPauseRunning(), 5000);
    release = true;
    QVERIFY(done.wait(20000));
    QCOMPARE(recorder.Count(), size_t{1});
    QSignalSpy started(&dialog, &CAgendaBgDlg::PreparationStarted);
    test::Control<QCheckBox>(dialog, IDC_MASK_CHECK)->click();
    QCOMPARE(started.count(), 1);
    QVERIFY(ButtonsBack(dialog));
    QCOMPARE(recorder.Calls().back().gamma, GammaFromPosition(22));
  }

  void closingDuringAJob_data() {
    QTest::addColumn<int>("how");  // 0 close box, 1 Escape, 2 Enter in the name
    QTest::addColumn<bool>("ignoresCancel");
    QTest::newRow("close-box") << 0 << false;
    QTest::newRow("escape") << 1 << false;
    QTest::newRow("enter") << 2 << false;
    QTest::newRow("job-outlives-the-wait") << 0 << true;
  }

  // The job is cancelled (or, past the wait, finished off before the window goes), and
  // the setting is saved all the same.
  void closingDuringAJob() {
    QFETCH(int, how);
    QFETCH(bool, ignoresCancel);
    {
      QSettings store(kSettingsOrganisation, ApplicationName());
      store.clear();
    }
    QTemporaryDir dir;
    const QString path = test::WritePicture(dir, "p.png", 300, 200, Qt::red);
    test::FakePlatform platform;
    test::PreparationRecorder recorder;
    if (ignoresCancel) recorder.IgnoreCancel();
    std::thread releaser;
    bool jobWasRunning = false;

    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* dialog = qobject_cast<CAgendaBgDlg*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      poll.stop();
      dialog->SetJobFunctions(recorder.Wrap());
      QSignalSpy ready(dialog, &CAgendaBgDlg::PreviewReady);
      dialog->LoadPicture(path);
      QVERIFY(ready.wait(20000));
      // The TE fits the picture again: that job is held before it loads.
      recorder.Hold();
      test::Control<QRadioButton>(*dialog, IDC_TARGET_TE)->click();
      jobWasRunning = dialog->IsJobRunning();
      if (ignoresCancel) {
        // Lets the job go a while after the window stopped waiting for it.
        releaser = std::thread([&recorder] {
          std::this_thread::sleep_for(std::chrono::milliseconds(kCloseWaitMs + 500));
          recorder.Release();
        });
      }
      if (how == 0) {
        dialog->close();
      } else if (how == 1) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else {
        // Enter in the Name field keeps the window open; the close box ends it.
        auto* name = test::Control<QLineEdit>(*dialog, IDC_NAME_EDIT);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        dialog->close();
      }
    });
    poll.start();
    CAgendaBgApp app(&platform);
    app.InitInstance();
    if (releaser.joinable()) releaser.join();

    QVERIFY(jobWasRunning);
    QCOMPARE(recorder.SawCancel(), true);
    QCOMPARE(recorder.Count(), size_t{1});
    QSettings store(kSettingsOrganisation, ApplicationName());
    QCOMPARE(store.value("Settings/TargetDisplay").toInt(), 1);
  }

  void dropLoadsLikeLoadImage() {
    QTemporaryDir dir;
    test::FakePlatform platform;
    CAgendaBgDlg dialog(&platform);
    test::ShowAndWait(dialog);
    const QString path = test::WritePicture(dir, "dropped.bmp", 100, 60, Qt::cyan);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QVERIFY(enter.isAccepted());
    QSignalSpy ready(&dialog, &CAgendaBgDlg::PreviewReady);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
    QVERIFY(ready.wait(20000));
    QCOMPARE(dialog.PicturePath(), path);
    QVERIFY(dialog.PreparedImage().IsValid());
    QVERIFY(platform.filters.isEmpty());  // no file dialog
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  JobsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "jobs_test.moc"
