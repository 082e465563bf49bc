// What the window keeps between runs: read once before it opens, written once after it
// closed, in the platform's per-user settings store.
#pragma once

#include <QString>
#include <cstdint>

#include "session/preview_controls.h"

class QSettings;

namespace pictavo::app {

inline const char* const kSettingsOrganisation = "QUARN";
inline const char* const kSettingsSection = "Settings";
inline const char* const kTargetDisplayKey = "TargetDisplay";
// Where the open-file dialog starts: the folder of the last picture loaded.
inline const char* const kPictureFolderKey = "PictureFolder";

struct WindowSettings {
  // Used as stored, in range or not (only 1 selects the TE).
  TargetDisplay targetDisplay = kDefaultTargetDisplay;
  QString pictureFolder;  // empty: none yet
};

// A missing or unreadable target display gives the default.
WindowSettings ReadWindowSettings(const QSettings& store);
void WriteWindowSettings(QSettings& store, const WindowSettings& settings);

}  // namespace pictavo::app
