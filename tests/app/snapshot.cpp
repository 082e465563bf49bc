// Grabs the window with a picture loaded and the guides on into a PNG, to look at the
// layout by eye.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <cstdio>

#include "app_test_support.h"

using namespace pictavo::app;

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: pictavo_snapshot <picture> <out.png> [target 0-2]\n");
    return 2;
  }
  test::FakePlatform platform;
  CAgendaBgDlg dialog(&platform);
  dialog.SetSettings(
      WindowSettings{pictavo::TargetDisplayFromNumber(argc > 3 ? std::atoi(argv[3]) : 2), {}});
  test::ShowAndWait(dialog);
  test::Control<QCheckBox>(dialog, IDC_GUIDES_CHECK)->click();
  test::Control<QCheckBox>(dialog, IDC_MASK_CHECK)->click();
  if (!test::LoadAndWait(dialog, platform, QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "the picture did not load\n");
  }
  if (!dialog.grab().save(QString::fromLocal8Bit(argv[2]))) return 1;
  return 0;
}
