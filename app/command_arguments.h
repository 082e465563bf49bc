// What `pictavo` takes on its command line besides Qt's options: a path, or a file URI as
// desktops pass for %U (file:///home/u/a%20b.jpg).
#pragma once

#include <QString>

namespace pictavo::app {

// The local path an argument names: a path as it is, a file:// URI decoded (a host other
// than this machine's empty one or "localhost" is refused). Any other URI scheme is refused
// with `error` saying so; a lone drive-less word with no "://" is always a path.
bool PicturePathFromArgument(const QString& argument, QString& path, QString& error);

}  // namespace pictavo::app
