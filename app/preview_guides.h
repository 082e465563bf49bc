// The guides over the preview: the handheld's screen areas (the core's, for the target
// display) outlined with a thin etched frame and labelled, in the preview's own pixels.
#pragma once

#include <span>

#include "session/preview_controls.h"

class QFont;
class QPainter;
class QPalette;

namespace pictavo::app {

// Draws each area in turn, its frame and then its label 5 pixels in from its top-left
// corner, with the palette's text on its base colour and `font`; the painter's origin is
// the preview's top-left pixel.
void DrawGuides(QPainter& painter, std::span<const GuideArea> areas, const QPalette& palette,
                const QFont& font);

}  // namespace pictavo::app
