// Start-up: restores the target display, runs the main window until it closes, saves the
// target display again. A picture named on the command line is loaded once the window is up.
#pragma once

#include <QString>
#include <utility>

#include "app/platform.h"
#include "app/window_settings.h"

namespace pictavo::app {

class CAgendaBgApp {
 public:
  // `startPicture`: loaded as Load Image loads a chosen file once the window is up; none when
  // empty. A relative path counts from the working folder.
  explicit CAgendaBgApp(PlatformServices* platform = nullptr, QString startPicture = {})
      : m_platform(platform), m_startPicture(std::move(startPicture)) {}

  // Runs the window modally; the settings are read once before it opens and written once
  // after it closed, however it closed. Returns false: the program then ends.
  bool InitInstance();

 private:
  PlatformServices* m_platform;
  QString m_startPicture;
};

}  // namespace pictavo::app
