#pragma once

#include <QString>

// The canonical absolute path of a directory whose entries can be read. Raises an error that
// names the folder and the reason (no such folder, not a folder, the system's reason such as
// a denied permission) when it cannot be read.
QString ReadableFolder(const QString& directory);
