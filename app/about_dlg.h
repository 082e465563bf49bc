// The About box: icon, name and version, OK.
#pragma once

#include <QDialog>

namespace pictavo::app {

constexpr int IDD_ABOUTBOX = 100;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace pictavo::app
