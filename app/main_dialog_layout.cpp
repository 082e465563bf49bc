#include "app/main_dialog_layout.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "imaging/prepare/fit.h"

namespace pictavo::app {
namespace {

QRect FromDialogUnits(const DialogUnits& units, const ControlTemplate& t) {
  return QRect(units.ToPixelsX(t.x), units.ToPixelsY(t.y), units.ToPixelsX(t.width),
               units.ToPixelsY(t.height));
}

// The controls' rectangles in template order; none when a text does not fit its box even
// with the free room beside it.
std::optional<std::vector<QRect>> PlaceControls(const DialogUnits& units,
                                                const DialogFontMetrics& font) {
  const std::span<const ControlTemplate> controls = MainDialogControls();
  std::vector<QRect> rects;
  rects.reserve(controls.size());
  for (const ControlTemplate& t : controls) rects.push_back(FromDialogUnits(units, t));
  // A text wider than its box may take free room beside it: to the right first, then to
  // the left, within its group and never over another control.
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& t = controls[i];
    if (!IsTextControl(t.kind) || t.text[0] == '\0') continue;
    const QRect box = rects[i];
    const int wanted = font.textWidth(t);
    if (wanted <= box.width()) continue;
    int leftBound = 0;
    int rightBound = units.ToPixelsX(kDialogWidthUnits);
    for (size_t j = 0; j < controls.size(); ++j) {
      if (j == i) continue;
      const QRect other = rects[j];
      if (controls[j].kind == ControlKind::kGroupBox) {
        if (!other.contains(box.topLeft())) continue;
        leftBound = std::max(leftBound, other.left() + units.ToPixelsX(4));
        rightBound = std::min(rightBound, other.right() - 2);
        continue;
      }
      if (other.bottom() < box.y() || other.top() > box.bottom()) continue;
      if (other.left() >= box.right()) rightBound = std::min(rightBound, other.left() - 1);
      if (other.right() <= box.x()) leftBound = std::max(leftBound, other.right() + 2);
    }
    const int x = std::max(leftBound, std::min(box.x(), rightBound - wanted));
    if (rightBound - x < wanted) return std::nullopt;
    rects[i] = QRect(x, box.y(), wanted, box.height());
  }
  return rects;
}

// The Preview group around the picture, which sits at fixed pixels: its frame passes
// outside the picture (the group moves up and left, keeping its bottom, when a large font
// would put the frame across it) and, on the right, as close as on the left, so a wide
// font leaves no empty band beside the picture.
QRect PreviewGroupAround(const QRect& box, int groupFrameTop) {
  const int top = std::max(std::min(box.top(), kPreviewTop - kFrameGap - groupFrameTop), 0);
  const int left = std::max(std::min(box.left(), kPreviewLeft - kFrameGap), 0);
  const int right = std::min(box.right(), kPreviewLeft + kPreviewSize - 1 + (kPreviewLeft - left));
  return QRect(QPoint(left, top), QPoint(right, box.bottom()));
}

}  // namespace

MainDialogLayout LayOutMainDialog(const DialogFontMetrics& font) {
  // Units from the dialog font, made wider while some text cannot fit its box even with
  // the free room beside it, so the layout keeps its proportions and no text runs into
  // its neighbour.
  DialogUnits units = font.units;
  std::optional<std::vector<QRect>> rects = PlaceControls(units, font);
  while (!rects && units.baseX() < 4 * kTemplateBaseX) {
    units = DialogUnits(units.baseX() + 1, units.baseY());
    rects = PlaceControls(units, font);
  }
  MainDialogLayout layout;
  layout.units = units;
  layout.size = QSize(units.ToPixelsX(kDialogWidthUnits), units.ToPixelsY(kDialogHeightUnits));
  const std::span<const ControlTemplate> controls = MainDialogControls();
  for (size_t i = 0; i < controls.size(); ++i) {
    // Past the widest units tried, the texts that still do not fit keep their boxes.
    layout.rects[controls[i].id] = rects ? (*rects)[i] : FromDialogUnits(units, controls[i]);
  }
  QRect& previewGroup = layout.rects[IDC_PREVIEW_GROUP];
  previewGroup = PreviewGroupAround(previewGroup, font.groupFrameTop);
  return layout;
}

}  // namespace pictavo::app
