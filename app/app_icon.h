// The window icon (32x32 and 16x16, 16 colours), built into the program.
#pragma once

#include <QIcon>

namespace pictavo::app {

constexpr int IDR_MAINFRAME = 128;

QIcon AppIcon();

}  // namespace pictavo::app
