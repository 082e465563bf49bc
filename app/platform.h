// The few modal platform services the window uses: the open-file dialog and message boxes.
// They go through this interface so that tests can answer them without a modal loop.
#pragma once

#include <QString>

class QWidget;

namespace pictavo::app {

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The open-file dialog with one filter; an empty string when the user cancels.
  virtual QString GetOpenFileName(QWidget* owner, const QString& filter) = 0;
  // A modal message box: the text, an OK button, a warning icon, the application name
  // as caption.
  virtual void MessageBox(QWidget* owner, const QString& text) = 0;
};

// The real services on Qt's dialogs.
PlatformServices& DefaultPlatform();

// The application name: the executable's file name without its extension.
QString ApplicationName();

// Dialog units to pixels: 1 unit is 1.5 pixels across and 1.625 down, the size of the
// classic 8-point dialog font at 96 dpi, so the fixed 480x480 preview sits in the layout.
constexpr int DialogUnitsToPixelsX(int units) { return (units * 3 + 1) / 2; }
constexpr int DialogUnitsToPixelsY(int units) { return (units * 13 + 4) / 8; }

}  // namespace pictavo::app
