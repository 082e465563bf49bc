/*
 * Draws the guide frames and their labels over whatever the painter already shows, leaving the
 * painter's state as it was.
 */
#include "app/preview_guides.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QPalette>

namespace pictavo::app {

void DrawGuides(QPainter& painter, std::span<const GuideArea> areas, const QPalette& palette,
                const QFont& font) {
  painter.save();
  painter.setFont(font);
  for (const GuideArea& area : areas) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // A thin etched frame drawn inside the rectangle.
    qDrawShadeRect(&painter, area.left, area.top, width, height, palette, true, 1, 0);
    const QRect text(area.left + 5, area.top + 5, width - 5, height - 5);
    painter.setClipRect(text);
    // Opaque mode fills the ground behind the letters, so a label stays readable on a picture of
    // similar colour.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(palette.base());
    painter.setPen(palette.text().color());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(area.label));
    // Otherwise the next area's frame would be cut to this label's rectangle.
    painter.setClipping(false);
  }
  painter.restore();
}

}  // namespace pictavo::app
