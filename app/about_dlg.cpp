/*
 * Builds a small fixed-size dialog without layout managers: every position is in dialog units,
 * scaled to pixels from the dialog's own font, and OK closes it.
 */
#include "app/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/app_icon.h"
#include "app/platform.h"

namespace pictavo::app {
namespace {

QRect FromDialogUnits(const DialogUnits& du, int x, int y, int w, int h) {
  return QRect(du.ToPixelsX(x), du.ToPixelsY(y), du.ToPixelsX(w), du.ToPixelsY(h));
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("IDD_ABOUTBOX");
  setWindowTitle(tr("About Pictavo"));
  const DialogUnits du = DialogUnits::ForFont(font());
  // The OK button ends at 178 + 50 = 228 units, which leaves 7 to the right edge; widening a
  // control means checking this size too.
  setFixedSize(du.ToPixelsX(235), du.ToPixelsY(58));

  auto* icon = new QLabel(this);
  // Asked for in pixels, while the label scales with the font, hence the top-left alignment.
  icon->setPixmap(AppIcon().pixmap(32, 32));
  icon->setGeometry(FromDialogUnits(du, 11, 17, 20, 20));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* text =
      new QLabel(tr("Pictavo\nVersion %1").arg(QStringLiteral(PICTAVO_VERSION_TEXT)), this);
  text->setGeometry(FromDialogUnits(du, 40, 10, 119, 19));
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("IDOK");
  ok->setGeometry(FromDialogUnits(du, 178, 7, 50, 16));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace pictavo::app
