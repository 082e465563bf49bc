// The widget for one entry of the main window's template, of its kind and with its text,
// set up as the classic control was (ticks, page step, alignment, no tab stop for the radio
// buttons); the window places and wires it.
#pragma once

#include "app/main_dialog_template.h"

class QWidget;

namespace pictavo::app {

QWidget* MakeControl(const ControlTemplate& t, QWidget* parent);

}  // namespace pictavo::app
