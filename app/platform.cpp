#include "app/platform.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace pictavo::app {
namespace {

class QtPlatform final : public PlatformServices {
 public:
  QString GetOpenFileName(QWidget* owner, const QString& filter) override {
    // Only existing files can be chosen: the open mode of the dialog insists on it.
    return QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
  }

  void MessageBox(QWidget* owner, const QString& text) override {
    QMessageBox box(QMessageBox::Warning, ApplicationName(), text, QMessageBox::Ok, owner);
    box.exec();
  }
};

}  // namespace

PlatformServices& DefaultPlatform() {
  static QtPlatform platform;
  return platform;
}

QString ApplicationName() { return QCoreApplication::applicationName(); }

}  // namespace pictavo::app
