/*
 * Builds the window icon from two built-in pixmaps, giving QIcon a size to pick from.
 */
#include "app/app_icon.h"

#include <QPixmap>

#include "app/app_icon_xpm.h"

namespace pictavo::app {

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(kIcon32));
  icon.addPixmap(QPixmap(kIcon16));
  return icon;
}

}  // namespace pictavo::app
