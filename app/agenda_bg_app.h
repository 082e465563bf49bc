// Start-up: restores the target display, runs the main window until it closes, saves the
// target display again.
#pragma once

#include <QString>

#include "app/platform.h"

namespace pictavo::app {

inline const char* const kSettingsOrganisation = "QUARN";
inline const char* const kSettingsSection = "Settings";
inline const char* const kTargetDisplayKey = "TargetDisplay";
// Where the open-file dialog starts: the folder of the last picture loaded.
inline const char* const kPictureFolderKey = "PictureFolder";
constexpr int kDefaultTargetDisplay = 2;

class CAgendaBgApp {
 public:
  explicit CAgendaBgApp(PlatformServices* platform = nullptr) : m_platform(platform) {}

  // Runs the window modally; the settings are read once before it opens and written once
  // after it closed, however it closed. Returns false: the program then ends.
  bool InitInstance();

 private:
  PlatformServices* m_platform;
};

}  // namespace pictavo::app
