#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A mounted file system, as the system's mount table lists it.
struct Mount
{
    QByteArray device;
    QString point;
    QByteArray type;
};

// A place the drive selector offers.
struct Drive
{
    QString label;      // what the selector shows
    QString mountPoint; // where its file system is mounted
    QString start;      // the folder it opens at until another folder on it has been shown
};

// Which mounts count as drives, in the selector's order: the root file system first, then the
// home folder's file system when it is not the root's (opening at the home folder), then
// removable media mounted under /media, /run/media or /mnt, by mount point. Kernel interfaces,
// memory-backed folders and read-only application images are left out, and a later mount on a
// point hides an earlier one.
QList<Drive> DrivesFromMounts(const QList<Mount>& mounts, const QString& home);

// The drives and, for each, its current directory: the one last shown on it, at first its
// start folder. Holds no widgets; the drive selector shows it.
class Drives
{
public:
    explicit Drives(QList<Drive> drives = {});
    // The drives of the file systems mounted now, with the user's home folder.
    static Drives Mounted();

    int Count() const { return int(m_drives.size()); }
    const Drive& At(int index) const { return m_drives.at(index); }
    QString CurrentDirectory(int index) const { return m_current.at(index); }
    // The drive whose file system holds the absolute path: the longest mount point that holds
    // it on whole path components; -1 when none does.
    int DriveOf(const QString& path) const;
    // Makes the directory the current directory of the drive that holds it, and returns that
    // drive (-1 when none does).
    int Visit(const QString& directory);

private:
    QList<Drive> m_drives;
    QStringList m_current;
};
