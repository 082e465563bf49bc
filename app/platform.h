// The few modal platform services the window uses: the open-file dialog and message boxes.
// They go through this interface so that tests can answer them without a modal loop.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace pictavo::app {

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The open-file dialog with one filter, opening in `folder` (the working folder when
  // empty); an empty string when the user cancels.
  virtual QString GetOpenFileName(QWidget* owner, const QString& filter, const QString& folder) = 0;
  // A modal message box: the text, the detail below it when there is one, an OK button,
  // a warning icon, the application's display name as caption.
  virtual void MessageBox(QWidget* owner, const QString& text, const QString& detail = {}) = 0;
  // A modal question with a button that goes ahead (named `action`) and Cancel, which is
  // the default and Escape's: true only when the user goes ahead.
  virtual bool Ask(QWidget* owner, const QString& text, const QString& detail,
                   const QString& action) = 0;
};

// The real services on Qt's dialogs.
PlatformServices& DefaultPlatform();

// The application name: the executable's file name without its extension. It names the
// settings; what users read is the display name.
QString ApplicationName();
inline const char* const kApplicationDisplayName = "Pictavo";

// Dialog units as the classic dialog manager computes them from the dialog font: across, a
// quarter of the average width of the 52 letters; down, an eighth of the font's height.
// The window's layout was drawn for a font of 6 x 13 base units and a fixed 480x480 preview,
// so the units never drop below that.
// The classic layout's base units: the 8-point dialog font at 96 dpi.
constexpr int kTemplateBaseX = 6;
constexpr int kTemplateBaseY = 13;

class DialogUnits {
 public:
  DialogUnits() = default;
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}
  static DialogUnits ForFont(const QFont& font);

  int ToPixelsX(int units) const { return (units * baseX_ + 2) / 4; }
  int ToPixelsY(int units) const { return (units * baseY_ + 4) / 8; }
  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }

 private:
  int baseX_ = kTemplateBaseX;
  int baseY_ = kTemplateBaseY;
};

}  // namespace pictavo::app
