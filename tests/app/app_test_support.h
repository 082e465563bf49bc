// Shared pieces of the window tests: a platform that answers dialogs without a modal
// loop, pictures written on the fly, a preparation job that can be held, the ways a user
// ends the window, and one fixture that owns all of it with the window itself.
#pragma once

#include <QDir>
#include <QImage>
#include <QMetaType>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "app/agenda_bg_dlg.h"
#include "app/platform.h"

namespace pictavo::app::test {

class FakePlatform final : public PlatformServices {
 public:
  QString GetOpenFileName(QWidget* owner, const QString& filter, const QString& folder) override;
  void MessageBox(QWidget* owner, const QString& text, const QString& detail) override;
  bool Ask(QWidget* owner, const QString& text, const QString& detail,
           const QString& action) override;

  QStringList filesToOpen;  // answered in order; empty = the user cancels
  QStringList filters;      // every filter the window asked with
  QStringList folders;      // every folder the dialog was to open in
  QStringList messages;     // every message box shown
  QStringList details;      // and its detail text
  QStringList questions;    // every question asked
  QList<bool> answers;      // answered in order (true: go ahead); none left = Cancel
};

// Writes a width x height picture of one colour (format from the suffix) and returns its
// path.
QString WritePicture(const QTemporaryDir& dir, const QString& fileName, int width, int height,
                     QColor colour);

// A width x height picture with something different in every part, so a wrong crop or
// shift shows; its path, or an empty one when it could not be written.
QString WriteBusyPicture(const QTemporaryDir& dir, const QString& fileName, int width, int height);

// Wraps the real preparation: records the settings of every run and, while held, keeps
// each run (and each load) waiting before it starts (until released or cancelled).
class PreparationRecorder {
 public:
  JobFunctions Wrap(JobFunctions base = {});
  void Hold();
  void Release();
  // Keeps a held run waiting even after cancel, until released.
  void IgnoreCancel() { ignoreCancel_ = true; }
  std::vector<AdjustmentSettings> Calls();
  size_t Count();
  bool SawCancel() const { return sawCancel_; }

 private:
  void WaitWhileHeld(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& cancel);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::atomic<bool> ignoreCancel_{false};
  std::atomic<bool> sawCancel_{false};
  std::vector<AdjustmentSettings> calls_;
};

// Shows the dialog and waits until it is exposed.
void ShowAndWait(CAgendaBgDlg& dialog);

// Loads a picture through Load Image and waits until its preparation has ended.
bool LoadAndWait(CAgendaBgDlg& dialog, FakePlatform& platform, const QString& path);

template <typename T>
T* Control(const CAgendaBgDlg& dialog, int id) {
  return qobject_cast<T*>(dialog.GetDlgItem(id));
}

// Waits until the buttons are back, no job runs and no slider pause is pending.
bool WaitIdle(const CAgendaBgDlg& dialog);

// Whether the spy's signal came, waiting for it when it has not come yet: a fast job may
// be done before the test starts waiting, and QSignalSpy::wait counts only later signals.
bool Received(QSignalSpy& spy, int milliseconds = 20000);

// The ways a user ends the window.
enum class CloseBy {
  kCloseBox,
  kEscape,
  kEnterInName,  // Enter in the Name field, which must not end it; then the close box
};

// Ends the window as a user does. False when Enter in the Name field ended it.
bool CloseAs(CAgendaBgDlg& dialog, CloseBy how);

// Runs start-up, which shows the window modally (with `startPicture` as named on the command
// line); `whileOpen` runs once the window is up and must end it. Returns what start-up
// returned.
bool RunApp(FakePlatform& platform, const std::function<void(CAgendaBgDlg&)>& whileOpen,
            const QString& startPicture = {});

// One window on a fake platform, with a folder for its pictures and a recorder its jobs
// can run through. A window still open at the end is closed and its job waited for.
class WindowFixture {
 public:
  WindowFixture() = default;
  WindowFixture(const WindowFixture&) = delete;
  WindowFixture& operator=(const WindowFixture&) = delete;
  ~WindowFixture();

  // Runs the window's jobs (`base`, or the real ones) through the recorder.
  void Record(JobFunctions base = {}) { dialog.SetJobFunctions(recorder.Wrap(std::move(base))); }
  // Shows the window and waits until it is exposed.
  void Show() { ShowAndWait(dialog); }
  // Writes a picture of one colour into the fixture's folder and returns its path.
  QString Picture(const QString& fileName, int width, int height, QColor colour) const {
    return WritePicture(dir, fileName, width, height, colour);
  }
  // Loads `path` through Load Image and waits until its preparation has ended.
  bool Load(const QString& path) { return LoadAndWait(dialog, platform, path); }
  bool WaitIdle() const { return test::WaitIdle(dialog); }
  // Ends the window as a user does and waits until its job has ended.
  bool Close(CloseBy how = CloseBy::kCloseBox);

  template <typename T>
  T* Control(int id) const {
    return test::Control<T>(dialog, id);
  }
  QPushButton* Button(int id) const { return Control<QPushButton>(id); }

  QTemporaryDir dir;
  FakePlatform platform;
  PreparationRecorder recorder;
  CAgendaBgDlg dialog{&platform};  // last: it goes first, before what its jobs use
};

}  // namespace pictavo::app::test

Q_DECLARE_METATYPE(pictavo::app::test::CloseBy)
