#include "app/agenda_bg_app.h"

#include <QSettings>

#include "app/agenda_bg_dlg.h"

namespace pictavo::app {
namespace {

QString TargetDisplayEntry() {
  return QString::fromLatin1(kSettingsSection) + '/' + QString::fromLatin1(kTargetDisplayKey);
}

}  // namespace

bool CAgendaBgApp::InitInstance() {
  QSettings settings(QString::fromLatin1(kSettingsOrganisation), ApplicationName());
  CAgendaBgDlg dialog(m_platform);
  // A stored value is used as it stands, in range or not; only a missing or unreadable
  // one gives the default.
  bool ok = false;
  const int stored = settings.value(TargetDisplayEntry(), kDefaultTargetDisplay).toInt(&ok);
  dialog.m_targetDisplay = ok ? stored : kDefaultTargetDisplay;
  dialog.exec();
  settings.setValue(TargetDisplayEntry(), static_cast<int>(dialog.m_targetDisplay));
  settings.sync();
  return false;
}

}  // namespace pictavo::app
