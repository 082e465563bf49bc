// Shared pieces of the window tests: a platform that answers dialogs without a modal
// loop, pictures written on the fly, and a preparation job that can be held.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/agenda_bg_dlg.h"
#include "app/platform.h"

namespace pictavo::app::test {

class FakePlatform final : public PlatformServices {
 public:
  QString GetOpenFileName(QWidget* owner, const QString& filter,
                          const QString& folder) override;
  void MessageBox(QWidget* owner, const QString& text, const QString& detail) override;

  QStringList filesToOpen;  // answered in order; empty = the user cancels
  QStringList filters;      // every filter the window asked with
  QStringList folders;      // every folder the dialog was to open in
  QStringList messages;     // every message box shown
  QStringList details;      // and its detail text
};

// Writes a width x height picture of one colour (format from the suffix) and returns its
// path.
QString WritePicture(const QTemporaryDir& dir, const QString& fileName, int width, int height,
                     QColor colour);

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

}  // namespace pictavo::app::test
