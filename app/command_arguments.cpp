#include "app/command_arguments.h"

#include <QRegularExpression>
#include <QUrl>

namespace pictavo::app {

bool PicturePathFromArgument(const QString& argument, QString& path, QString& error) {
  // A scheme, then "://": "photo:1.jpg" or "a://b" in a folder called "a:" stay paths only
  // when there is no such prefix, as file managers never pass those.
  static const QRegularExpression uriStart(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (!uriStart.match(argument).hasMatch()) {
    path = argument;
    return true;
  }
  const QUrl url(argument, QUrl::StrictMode);
  if (!url.isValid()) {
    error = QStringLiteral("not a valid URI: %1").arg(argument);
    return false;
  }
  if (!url.isLocalFile()) {
    error = QStringLiteral("only local files can be opened, not %1").arg(argument);
    return false;
  }
  if (!url.host().isEmpty() &&
      url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive)) {
    error = QStringLiteral("a file on another machine cannot be opened: %1").arg(argument);
    return false;
  }
  QUrl local = url;
  local.setHost(QString());  // "localhost" is this machine, which Qt would keep as a UNC host
  path = local.toLocalFile();
  return true;
}

}  // namespace pictavo::app
