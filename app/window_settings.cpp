/*
 * Maps the window's settings to entries in one group of the store, such as
 * "Settings/TargetDisplay", and back.
 */
#include "app/window_settings.h"

#include <QSettings>

namespace pictavo::app {
namespace {

QString Entry(const char* key) {
  return QString::fromLatin1(kSettingsSection) + '/' + QString::fromLatin1(key);
}

}  // namespace

WindowSettings ReadWindowSettings(const QSettings& store) {
  WindowSettings settings;
  bool ok = false;
  const int stored = store.value(Entry(kTargetDisplayKey)).toInt(&ok);
  // Without a readable number the member keeps its initial default.
  if (ok) settings.targetDisplay = TargetDisplayFromNumber(stored);
  settings.pictureFolder = store.value(Entry(kPictureFolderKey)).toString();
  return settings;
}

void WriteWindowSettings(QSettings& store, const WindowSettings& settings) {
  store.setValue(Entry(kTargetDisplayKey), NumberOf(settings.targetDisplay));
  // An empty folder is not written, so one stored by an earlier run survives.
  if (!settings.pictureFolder.isEmpty()) {
    store.setValue(Entry(kPictureFolderKey), settings.pictureFolder);
  }
}

}  // namespace pictavo::app
