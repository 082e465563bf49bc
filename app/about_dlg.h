// The About box: icon, name, version and licence, OK, and the notices of the libraries.
#pragma once

#include <QDialog>

namespace pictavo::app {

constexpr int IDD_ABOUTBOX = 100;

// The project's licence followed by the notices of the libraries it uses, as built in.
QString LicenceText();

// The licence and notices, read-only, in a fixed-width font.
class CLicenceDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CLicenceDlg(QWidget* parent = nullptr);
};

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace pictavo::app
