/*
 * Puts the modal services on Qt's message boxes and file dialog, and measures a font for the
 * dialog units. A service call blocks in a nested event loop until the user answers, so the
 * owner's timers and queued events still run meanwhile.
 */
#include "app/platform.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace pictavo::app {
namespace {

class QtPlatform final : public PlatformServices {
 public:
  QString GetOpenFileName(QWidget* owner, const QString& filter, const QString& folder) override {
    // Only existing files can be chosen: the open mode of the dialog insists on it.
    return QFileDialog::getOpenFileName(owner, QString(), folder, filter);
  }

  void MessageBox(QWidget* owner, const QString& text, const QString& detail) override {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationDisplayName), text,
                    QMessageBox::Ok, owner);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
  }

  bool Ask(QWidget* owner, const QString& text, const QString& detail,
           const QString& action) override {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kApplicationDisplayName), text,
                    QMessageBox::NoButton, owner);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    QPushButton* goAhead = box.addButton(action, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // The clicked button is compared by pointer because exec() gives no standard code for a custom
    // button. Closing the box counts as Escape, hence as Cancel, and gives false.
    return box.clickedButton() == goAhead;
  }
};

}  // namespace

PlatformServices& DefaultPlatform() {
  // Built on the first call and shared from then on; it holds no state of its own.
  static QtPlatform platform;
  return platform;
}

QString ApplicationName() { return QCoreApplication::applicationName(); }

DialogUnits DialogUnits::ForFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing 52 letters by 26 gives twice the average, so adding 1 and halving rounds it: 340
  // pixels give 13, then 14 / 2 = 7.
  const int averageWidth = (letters / 26 + 1) / 2;  // rounded, as the dialog manager does
  return DialogUnits(std::max(averageWidth, kTemplateBaseX),
                     std::max(metrics.height(), kTemplateBaseY));
}

}  // namespace pictavo::app
