/*
 * Lets tests drive the real dialog with scripted answers and with jobs that can be held at their
 * start. Answers are queued before the input that asks for them and are used up in order. The
 * waits run Qt's event loop, so the dialog goes on handling timers and signals meanwhile. The
 * recorder's list of calls and its held flag are shared with the running jobs under one mutex.
 */
#include "app_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "app/agenda_bg_app.h"

namespace pictavo::app::test {

QString FakePlatform::GetOpenFileName(QWidget*, const QString& filter, const QString& folder) {
  filters << filter;
  folders << folder;
  return filesToOpen.isEmpty() ? QString() : filesToOpen.takeFirst();
}

void FakePlatform::MessageBox(QWidget*, const QString& text, const QString& detail) {
  messages << text;
  details << detail;
}

bool FakePlatform::Ask(QWidget*, const QString& text, const QString&, const QString&) {
  questions << text;
  // The emptiness test comes first because takeFirst needs a non-empty list.
  return !answers.isEmpty() && answers.takeFirst();
}

QString WritePicture(const QTemporaryDir& dir, const QString& fileName, int width, int height,
                     QColor colour) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(colour);
  const QString path = dir.filePath(fileName);
  if (!image.save(path)) return QString();
  return path;
}

QString WriteBusyPicture(const QTemporaryDir& dir, const QString& fileName, int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red rises with x and green with y, so a shift along either axis shows; blue adds a finer
      // pattern, such as 88 at x 300, y 2 (600 % 256).
      image.setPixelColor(x, y, QColor((x * 255) / width, (y * 255) / height, (x * y) % 256));
    }
  }
  const QString path = dir.filePath(fileName);
  return image.save(path) ? path : QString();
}

void PreparationRecorder::WaitWhileHeld(std::unique_lock<std::mutex>& lock,
                                        const std::atomic<bool>& cancel) {
  // Setting cancel does not notify changed_, so the wait wakes every 5 ms to look at it. While it
  // sleeps the mutex is free for Release and Calls.
  while (held_ && (ignoreCancel_ || !cancel)) {
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  if (cancel) sawCancel_ = true;
}

JobFunctions PreparationRecorder::Wrap(JobFunctions base) {
  // Copied before base.prepare is replaced, or the wrapper would call itself. The wrappers also
  // hold `this`, so the recorder must outlive the jobs.
  auto prepare = base.prepare;
  base.prepare = [this, prepare](Image& source, Image& prepared, const AdjustmentSettings& settings,
                                 const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    // Recorded before the wait, so a test can count a run that is still held; a load is recorded
    // only after its wait.
    calls_.push_back(settings);
    WaitWhileHeld(lock, cancel);
    // The real work runs unlocked, so Hold, Release and Count do not block until it ends.
    lock.unlock();
    return prepare(source, prepared, settings, cancel);
  };
  // A job that loads prepares with its load, and is held before both.
  auto loadAndPrepare = base.loadAndPrepare;
  base.loadAndPrepare = [this, loadAndPrepare](
                            const std::string& path, const AdjustmentSettings& settings,
                            const FitPlacement& placement, Image& fitted, Image& prepared,
                            const std::atomic<bool>& cancel, FitInfo* info) {
    std::unique_lock lock(mutex_);
    WaitWhileHeld(lock, cancel);
    if (!cancel) calls_.push_back(settings);  // a cancelled load prepares nothing
    lock.unlock();
    return loadAndPrepare(path, settings, placement, fitted, prepared, cancel, info);
  };
  return base;
}

void PreparationRecorder::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void PreparationRecorder::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

std::vector<AdjustmentSettings> PreparationRecorder::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t PreparationRecorder::Count() {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void ShowAndWait(CAgendaBgDlg& dialog) {
  dialog.show();
  // On X11 without a window manager nothing activates a new window, so the tests that
  // type or check the focus would find none; ask for it and wait until it is there.
  dialog.activateWindow();
  (void)QTest::qWaitForWindowActive(&dialog);
}

bool LoadAndWait(CAgendaBgDlg& dialog, FakePlatform& platform, const QString& path) {
  // The spy exists before the click, so a quick signal is not missed.
  QSignalSpy ready(&dialog, &CAgendaBgDlg::PreviewReady);
  platform.filesToOpen << path;
  Control<QPushButton>(dialog, IDC_LOAD_BUTTON)->click();
  if (!Received(ready)) return false;
  // A further preparation may follow at once; the buttons come back when none does.
  auto* load = Control<QPushButton>(dialog, IDC_LOAD_BUTTON);
  return QTest::qWaitFor([&] { return load->isEnabled(); }, 20000);
}

bool WaitIdle(const CAgendaBgDlg& dialog) {
  auto* load = Control<QPushButton>(dialog, IDC_LOAD_BUTTON);
  return QTest::qWaitFor(
      [&] { return load->isEnabled() && !dialog.IsJobRunning() && !dialog.IsSliderPauseRunning(); },
      20000);
}

bool Received(QSignalSpy& spy, int milliseconds) {
  // A signal caught earlier counts too, so each step needs a fresh spy.
  return !spy.isEmpty() || spy.wait(milliseconds);
}

bool CloseAs(CAgendaBgDlg& dialog, CloseBy how) {
  switch (how) {
    case CloseBy::kCloseBox:
      dialog.close();
      break;
    case CloseBy::kEscape:
      QTest::keyClick(&dialog, Qt::Key_Escape);
      break;
    case CloseBy::kEnterInName:
      Control<QLineEdit>(dialog, IDC_NAME_EDIT)->setFocus();
      // Sent to the window, so the key takes the normal route to the focused field.
      QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
      if (!dialog.isVisible()) return false;
      dialog.close();
      break;
  }
  return true;
}

bool RunApp(FakePlatform& platform, const std::function<void(CAgendaBgDlg&)>& whileOpen,
            const QString& startPicture) {
  // InitInstance blocks in the modal loop, so the timer, started before it, fires inside that loop
  // and finds the dialog there.
  QTimer poll;
  poll.setInterval(10);
  bool done = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<CAgendaBgDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr || done) return;
    // Set before whileOpen, which may run the event loop itself; another tick would otherwise
    // start it a second time.
    done = true;
    poll.stop();
    whileOpen(*dialog);
  });
  poll.start();
  CAgendaBgApp app(&platform, startPicture);
  return app.InitInstance();
}

// Release comes before Close, which waits for the job: a run that ignores cancel ends its hold
// only when released.
WindowFixture::~WindowFixture() {
  // A held job must not keep the window from closing.
  recorder.Release();
  if (dialog.isVisible()) (void)Close();
}

bool WindowFixture::Close(CloseBy how) {
  if (!CloseAs(dialog, how)) return false;
  // The job may still run after the window has closed, so its end is awaited separately, for up to
  // 20 seconds.
  return QTest::qWaitFor([&] { return !dialog.IsJobRunning(); }, 20000);
}

}  // namespace pictavo::app::test
