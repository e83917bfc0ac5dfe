/*
 * Turns the system's mount table into the list of places a selector offers, and remembers for each
 * the folder last shown there. Mounted reads the table, DrivesFromMounts filters and orders it,
 * and the constructor starts every drive at its start folder. From then on Visit finds the drive
 * of a directory through DriveOf and records the directory for it. The two lists of the class run
 * in parallel, so one index serves both.
 */
#include "Drives.h"

#include <QDir>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Whether the path lies on the file system mounted at the mount point.
bool OnMount(const QString& mountPoint, const QString& path)
{
    // The added slash keeps the match on whole components: /mnt/a holds /mnt/a/x but not /mnt/ab.
    // The root needs its own case, since adding a slash to it would give two.
    return mountPoint == QLatin1String("/") || path == mountPoint ||
           path.startsWith(mountPoint + QLatin1Char('/'));
}

// File systems that hold no user files: kernel interfaces, memory-backed runtime folders and
// read-only application images.
bool IsPseudo(const Mount& mount)
{
    static const QList<QByteArray> types{
        "proc",        "sysfs",       "tmpfs",         "devtmpfs",
        "devpts",      "ramfs",       "cgroup",        "cgroup2",
        "squashfs",    "overlay",     "aufs",          "securityfs",
        "debugfs",     "tracefs",     "configfs",      "fusectl",
        "mqueue",      "hugetlbfs",   "pstore",        "bpf",
        "autofs",      "binfmt_misc", "efivarfs",      "nsfs",
        "rpc_pipefs",  "selinuxfs",   "nfsd",          "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.lxcfs",  "fuse.snapfuse", "fuse.xdg-document-portal"};
    return types.contains(mount.type) || mount.device == "none";
}

// A folder below one of the places where removable media are mounted.
bool IsMediaPoint(const QString& point)
{
    // The size test leaves out a path that is only the base itself, with nothing below it.
    for (const QLatin1String base :
         {QLatin1String("/media/"), QLatin1String("/run/media/"), QLatin1String("/mnt/")})
        if (point.startsWith(base) && point.size() > base.size())
            return true;
    return false;
}

} // namespace

QList<Drive> DrivesFromMounts(const QList<Mount>& mounts, const QString& home)
{
    // A later mount on the same point hides the earlier one.
    QList<Mount> visible;
    for (const Mount& mount : mounts) {
        visible.removeIf([&](const Mount& m) { return m.point == mount.point; });
        visible.append(mount);
    }

    QList<Drive> drives{{QStringLiteral("/ (System)"), QStringLiteral("/"), QStringLiteral("/")}};

    // The home folder's file system, when it is not the root's.
    const QString homePath = home.isEmpty() ? QString() : QDir::cleanPath(home);
    // The longest mount point that holds the home folder wins. With mounts on / and /home and the
    // home folder /home/u, that is /home. The pointer refers into visible, so that list must not
    // change from here on.
    const Mount* homeMount = nullptr;
    for (const Mount& mount : visible)
        if (!homePath.isEmpty() && OnMount(mount.point, homePath) &&
            (!homeMount || mount.point.size() > homeMount->point.size()))
            homeMount = &mount;
    if (homeMount && homeMount->point != QLatin1String("/") && !IsPseudo(*homeMount))
        drives.append({QStringLiteral("Home"), homeMount->point, homePath});

    // The mount that holds the home folder is skipped, so that it is not offered a second time
    // under its mount point.
    QList<Mount> media;
    for (const Mount& mount : visible)
        if (IsMediaPoint(mount.point) && !IsPseudo(mount) &&
            (!homeMount || mount.point != homeMount->point))
            media.append(mount);
    std::sort(media.begin(), media.end(),
              [](const Mount& a, const Mount& b) { return a.point < b.point; });
    for (const Mount& mount : media)
        drives.append({mount.point, mount.point, mount.point});
    return drives;
}

Drives::Drives(QList<Drive> drives) : m_drives(std::move(drives))
{
    for (const Drive& drive : m_drives)
        m_current.append(drive.start);
}

Drives Drives::Mounted()
{
    QList<Mount> mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        mounts.append({volume.device(), volume.rootPath(), volume.fileSystemType()});
    return Drives(DrivesFromMounts(mounts, QDir::homePath()));
}

int Drives::DriveOf(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    int best = -1;
    for (int i = 0; i < Count(); ++i) {
        const QString& point = m_drives[i].mountPoint;
        // The best index is tested first, as there is no drive to compare with until one has
        // matched.
        if (OnMount(point, clean) && (best < 0 || point.size() > m_drives[best].mountPoint.size()))
            best = i;
    }
    return best;
}

int Drives::Visit(const QString& directory)
{
    // A directory on none of the drives changes nothing.
    const int drive = DriveOf(directory);
    if (drive >= 0)
        m_current[drive] = QDir::cleanPath(directory);
    return drive;
}
