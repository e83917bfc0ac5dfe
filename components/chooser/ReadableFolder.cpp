#include "ReadableFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>

namespace {

[[noreturn]] void CannotOpen(const QString& directory, const QString& reason)
{
    throw std::runtime_error(
        QStringLiteral("Cannot open the folder %1: %2").arg(directory, reason).toStdString());
}

} // namespace

QString ReadableFolder(const QString& directory)
{
    if (directory.isEmpty())
        CannotOpen(QStringLiteral("\"\""), QStringLiteral("no folder given"));
    const QFileInfo info(directory);
    if (!info.exists())
        CannotOpen(directory, QStringLiteral("no such folder"));
    if (!info.isDir())
        CannotOpen(directory, QStringLiteral("it is not a folder"));
    const QString path = info.canonicalFilePath();
    // Opening the folder is the one check that gives the system's reason for a refusal; Qt's
    // readability test only answers yes or no.
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        CannotOpen(directory, reason);
    }
    ::closedir(dir);
    return path;
}
