// pictavo: the desktop window.
#include <QApplication>

#include "app/agenda_bg_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  pictavo::app::CAgendaBgApp app;
  app.InitInstance();
  return 0;
}
