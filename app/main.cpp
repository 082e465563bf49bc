// pictavo: the desktop window. `pictavo [PICTURE]` opens it, with PICTURE loaded when given.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "app/agenda_bg_app.h"
#include "app/command_arguments.h"

namespace {

const char* const kUsage =
    "Usage: pictavo [OPTION]... [PICTURE]\n"
    "Turn a picture into an agenda-view background for Palm T3 and TE handhelds.\n"
    "\n"
    "Opens the window. A PICTURE (BMP, JPEG, GIF or PNG; a path or a file:// URI)\n"
    "is loaded as Load Image loads a chosen file; a picture that cannot be read\n"
    "shows the usual message.\n"
    "The database goes beside the picture.\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "  --version      output version information and exit\n"
    "\n"
    "Qt's own options (such as -platform NAME) are accepted as well.\n"
    "For the same work without a window, see pictavo-cli(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work where there is no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("pictavo " PICTAVO_VERSION);
      return 0;
    }
  }
  QApplication application(argc, argv);
  // Wayland desktops find the window's menu entry, and with it the icon, by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(PICTAVO_APP_ID));
  // What Qt left after taking its own options.
  QStringList pictures = QApplication::arguments().mid(1);
  for (const QString& argument : pictures) {
    if (argument.startsWith(QLatin1Char('-'))) {
      std::fprintf(stderr, "pictavo: unknown option %s\n%s", qPrintable(argument), kUsage);
      return 2;
    }
  }
  if (pictures.size() > 1) {
    std::fprintf(stderr, "pictavo: one picture at most\n%s", kUsage);
    return 2;
  }
  QString picture;
  if (!pictures.isEmpty()) {
    QString error;
    if (!pictavo::app::PicturePathFromArgument(pictures.front(), picture, error)) {
      std::fprintf(stderr, "pictavo: %s\n", qPrintable(error));
      return 2;
    }
  }
  pictavo::app::CAgendaBgApp app(nullptr, picture);
  app.InitInstance();
  return 0;
}
