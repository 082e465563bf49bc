/*
 * Builds the About box and, behind its second button, a dialog showing the licence texts read from
 * the program's Qt resources. The About box has no layout: its children are placed by hand in
 * dialog units, converted to pixels through its font. The text dialog uses a layout and takes its
 * starting size from the text's font.
 */
#include "app/about_dlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "app/platform.h"

namespace pictavo::app {
namespace {

QRect FromDialogUnits(const DialogUnits& du, int x, int y, int w, int h) {
  return QRect(du.ToPixelsX(x), du.ToPixelsY(y), du.ToPixelsX(w), du.ToPixelsY(h));
}

// A resource that cannot be opened gives an empty string, so the caller cannot tell it from an
// empty one.
QString ResourceText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString LicenceText() {
  return ResourceText(QStringLiteral(":/LICENSE")) + QStringLiteral("\n\n") +
         ResourceText(QStringLiteral(":/packaging/third-party-notices.txt"));
}

CLicenceDlg::CLicenceDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("IDD_LICENCES");
  setWindowTitle(tr("Licences"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QPlainTextEdit(LicenceText(), this);
  text->setObjectName("IDC_LICENCE_TEXT");
  text->setReadOnly(true);
  // Long lines keep their breaks and scroll sideways instead of being wrapped.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so the box emits rejected() for it, not accepted().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Measured after setFont, so the size follows the fixed-width font. The 32 lines of height also
  // hold the button row.
  const QFontMetrics metrics(text->font());
  // The notices are laid out at 80 columns: room for them, the margins and a scroll bar.
  resize(metrics.horizontalAdvance(QString(88, QLatin1Char('M'))), metrics.lineSpacing() * 32);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("IDD_ABOUTBOX");
  setWindowTitle(tr("About Pictavo"));
  const DialogUnits du = DialogUnits::ForFont(font());
  // Taller than the original's 58 units by one line and a button: the licence is named and
  // the notices of the libraries it ships are one click away.
  setFixedSize(du.ToPixelsX(235), du.ToPixelsY(66));

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  icon->setGeometry(FromDialogUnits(du, 11, 17, 20, 20));
  // The label scales with the font while the pixmap is requested at 32 by 32, so the icon is
  // pinned to the corner.
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* text = new QLabel(
      tr("Pictavo\nVersion %1\nMIT licence").arg(QStringLiteral(PICTAVO_VERSION_TEXT)), this);
  text->setObjectName("IDC_ABOUT_TEXT");
  text->setGeometry(FromDialogUnits(du, 40, 10, 119, 28));
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("IDOK");
  // Both buttons span 178 to 228 of the 235 units, leaving 7 at the right; this one ends at 23, 4
  // above the next.
  ok->setGeometry(FromDialogUnits(du, 178, 7, 50, 16));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* licences = new QPushButton(tr("&Licences..."), this);
  licences->setObjectName("IDC_LICENCES_BUTTON");
  licences->setGeometry(FromDialogUnits(du, 178, 27, 50, 16));
  connect(licences, &QPushButton::clicked, this, [this] {
    // Lives on the stack: exec() blocks until it is closed, then it is destroyed.
    CLicenceDlg notices(this);
    notices.exec();
  });
}

}  // namespace pictavo::app
