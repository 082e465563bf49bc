// Where the main window's controls go, in pixels: the template's dialog units turned into
// pixels for the dialog font, widened where a text needs it, and the Preview group fitted
// around the fixed 480x480 picture. Needs no window: the font comes in as its metrics.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <map>

#include "app/main_dialog_template.h"
#include "app/platform.h"

namespace pictavo::app {

// Where the preview's picture sits, in the window's client pixels.
constexpr int kPreviewLeft = 15;
constexpr int kPreviewTop = 22;
// Free pixels between a group's frame and the picture.
constexpr int kFrameGap = 3;

// What the layout needs of the dialog font.
struct DialogFontMetrics {
  DialogUnits units;  // from the font (DialogUnits::ForFont)
  // How wide a text control wants to be for its text (its size hint).
  std::function<int(const ControlTemplate&)> textWidth;
  // How far below a group's top edge its frame line runs (styles draw it between the
  // title and the contents).
  int groupFrameTop = 0;
};

struct MainDialogLayout {
  DialogUnits units;  // the units the layout was made with
  QSize size;         // the dialog's client size
  std::map<int, QRect> rects;
};

MainDialogLayout LayOutMainDialog(const DialogFontMetrics& font);

}  // namespace pictavo::app
