#include "app/agenda_bg_app.h"

#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include "app/agenda_bg_dlg.h"

namespace pictavo::app {
namespace {

QString Entry(const char* key) {
  return QString::fromLatin1(kSettingsSection) + '/' + QString::fromLatin1(key);
}

}  // namespace

bool CAgendaBgApp::InitInstance() {
  QSettings settings(QString::fromLatin1(kSettingsOrganisation), ApplicationName());
  CAgendaBgDlg dialog(m_platform);
  // A stored value is used as it stands, in range or not; only a missing or unreadable
  // one gives the default.
  bool ok = false;
  const int stored = settings.value(Entry(kTargetDisplayKey), kDefaultTargetDisplay).toInt(&ok);
  dialog.m_targetDisplay = ok ? stored : kDefaultTargetDisplay;
  dialog.m_pictureFolder = settings.value(Entry(kPictureFolderKey)).toString();
  if (!m_startPicture.isEmpty()) {
    // Queued, so it runs in the window's loop once the window is shown, as a chosen file
    // would; the database is written beside the picture, so the path is made absolute here.
    QTimer::singleShot(0, &dialog, [&dialog, path = QFileInfo(m_startPicture).absoluteFilePath()] {
      dialog.LoadPicture(path);
    });
  }
  dialog.exec();
  settings.setValue(Entry(kTargetDisplayKey), static_cast<int>(dialog.m_targetDisplay));
  if (!dialog.m_pictureFolder.isEmpty()) {
    settings.setValue(Entry(kPictureFolderKey), dialog.m_pictureFolder);
  }
  settings.sync();
  return false;
}

}  // namespace pictavo::app
