#include "app/agenda_bg_app.h"

#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include "app/agenda_bg_dlg.h"

namespace pictavo::app {
bool CAgendaBgApp::InitInstance() {
  QSettings settings(QString::fromLatin1(kSettingsOrganisation), ApplicationName());
  CAgendaBgDlg dialog(m_platform);
  dialog.SetSettings(ReadWindowSettings(settings));
  if (!m_startPicture.isEmpty()) {
    // Queued, so it runs in the window's loop once the window is shown, as a chosen file
    // would; the database is written beside the picture, so the path is made absolute here.
    QTimer::singleShot(0, &dialog, [&dialog, path = QFileInfo(m_startPicture).absoluteFilePath()] {
      dialog.LoadPicture(path);
    });
  }
  dialog.exec();
  WriteWindowSettings(settings, dialog.Settings());
  settings.sync();
  return false;
}

}  // namespace pictavo::app
