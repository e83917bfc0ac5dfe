// Which mounted file systems the drive selector offers, and which drive holds a folder.
#include "Drives.h"

#include <QStorageInfo>

#include <gtest/gtest.h>

namespace {

// Keeps the order of the drives, so comparing the result checks the sorting as well as the choice.
QStringList Labels(const QList<Drive>& drives)
{
    QStringList labels;
    for (const Drive& drive : drives)
        labels.append(drive.label);
    return labels;
}

// One mount table for several tests, in source, mount point and type order. /mnt/usb2 stands
// before /mnt/usb, and /home after the kernel mounts, so the order expected of the drives cannot
// simply be that of the table. Adding a row that counts as a drive changes the count and the
// indexes the tests below rely on.
const QList<Mount> Machine{
    {"proc", QStringLiteral("/proc"), "proc"},
    {"sysfs", QStringLiteral("/sys"), "sysfs"},
    {"/dev/sda2", QStringLiteral("/"), "ext4"},
    {"/dev/sda3", QStringLiteral("/home"), "ext4"},
    {"tmpfs", QStringLiteral("/run/user/1000"), "tmpfs"},
    {"gvfsd-fuse", QStringLiteral("/run/user/1000/gvfs"), "fuse.gvfsd-fuse"},
    {"/dev/loop3", QStringLiteral("/snap/core/1"), "squashfs"},
    {"/dev/loop4", QStringLiteral("/media/ann/image"), "squashfs"},
    {"tmpfs", QStringLiteral("/mnt/scratch"), "tmpfs"},
    {"none", QStringLiteral("/mnt/bound"), "ext4"},
    {"cgroup2", QStringLiteral("/sys/fs/cgroup"), "cgroup2"},
    {"/dev/sdb1", QStringLiteral("/media/ann/MY STICK"), "vfat"},
    {"/dev/sdc1", QStringLiteral("/run/media/ann/disk"), "exfat"},
    {"/dev/sdd2", QStringLiteral("/mnt/usb2"), "ext4"},
    {"/dev/sdd1", QStringLiteral("/mnt/usb"), "ext4"},
    {"/dev/sde1", QStringLiteral("/mnt"), "ext4"},
    {"/dev/sdf1", QStringLiteral("/srv/data"), "xfs"},
};

TEST(DrivesTest, RootHomeAndRemovableMediaCountAsDrives)
{
    const QList<Drive> drives = DrivesFromMounts(Machine, QStringLiteral("/home/ann"));

    // Root first, then home, then media by mount point; kernel, memory-backed, image and
    // bind mounts, the media folders themselves and mounts elsewhere are left out.
    EXPECT_EQ(Labels(drives),
              QStringList({QStringLiteral("/ (System)"), QStringLiteral("Home"),
                           QStringLiteral("/media/ann/MY STICK"), QStringLiteral("/mnt/usb"),
                           QStringLiteral("/mnt/usb2"), QStringLiteral("/run/media/ann/disk")}));
    // Stops the test when the count is off, since the lines below index into the list.
    ASSERT_EQ(drives.size(), 6);
    EXPECT_EQ(drives[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(drives[0].start, QStringLiteral("/"));
    EXPECT_EQ(drives[1].mountPoint, QStringLiteral("/home"));
    EXPECT_EQ(drives[1].start, QStringLiteral("/home/ann")) << "home opens at the home folder";
    EXPECT_EQ(drives[2].start, QStringLiteral("/media/ann/MY STICK"));
}

// Each row gives the mounts, the home folder and the labels expected. Most rows have no mount for
// "/", yet the system drive is still expected first: it is offered whether or not the table names
// it.
TEST(DrivesTest, WhereTheHomeFolderLives)
{
    const QString root = QStringLiteral("/ (System)");
    const struct
    {
        const char* what;
        QList<Mount> mounts;
        const char* home;
        QStringList labels;
    } cases[] = {
        {"on the root file system",
         {{"/dev/sda2", QStringLiteral("/"), "ext4"}},
         "/home/ann",
         {root}},
        {"unknown", {{"/dev/sda3", QStringLiteral("/home"), "ext4"}}, "", {root}},
        {"memory-backed", {{"tmpfs", QStringLiteral("/home"), "tmpfs"}}, "/home/ann", {root}},
        {"beside a mount point that only shares its first letters",
         {{"/dev/sda3", QStringLiteral("/home"), "ext4"}},
         "/homework",
         {root}},
        {"on a removable disk, offered once as home",
         {{"/dev/sdb1", QStringLiteral("/media/HOME"), "ext4"},
          {"/dev/sdc1", QStringLiteral("/media/STICK"), "vfat"}},
         "/media/HOME/ann/",
         {root, QStringLiteral("Home"), QStringLiteral("/media/STICK")}},
    };
    // A home on the root file system, an unknown one and one in memory give no "Home" entry. For
    // "/homework" the mount point /home must not match, because the next character is not a slash.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Labels(DrivesFromMounts(c.mounts, QString::fromLatin1(c.home))), c.labels);
    }
    // Takes the last row of the table again to look past its labels, so the removable-disk case
    // has to stay last. Its home is written with a trailing slash, which the start folder no
    // longer has.
    const QList<Drive> drives =
        DrivesFromMounts(std::end(cases)[-1].mounts, QString::fromLatin1(std::end(cases)[-1].home));
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives[1].mountPoint, QStringLiteral("/media/HOME"));
    EXPECT_EQ(drives[1].start, QStringLiteral("/media/HOME/ann"));
}

// The same two mounts are given in both orders with no home folder. With tmpfs last the point is
// not offered at all, and the stick beneath it does not show through; with vfat last it is.
TEST(DrivesTest, ALaterMountOnThePointHidesTheEarlierOne)
{
    const Mount stick{"/dev/sdb1", QStringLiteral("/media/x"), "vfat"};
    const Mount memory{"tmpfs", QStringLiteral("/media/x"), "tmpfs"};
    EXPECT_EQ(Labels(DrivesFromMounts({stick, memory}, {})),
              QStringList{QStringLiteral("/ (System)")});
    EXPECT_EQ(Labels(DrivesFromMounts({memory, stick}, {})),
              QStringList({QStringLiteral("/ (System)"), QStringLiteral("/media/x")}));
}

TEST(DrivesTest, TheDriveOfAFolderIsTheLongestMountPointThatHoldsIt)
{
    const Drives drives(DrivesFromMounts(Machine, QStringLiteral("/home/ann")));
    // /mnt/usb2/bells also begins with the text /mnt/usb, so plain prefix matching could pick the
    // wrong drive. The path with ".." must be resolved before it is matched, and /media/ann/image
    // falls to "/" because its squashfs mount is not among the drives.
    const struct
    {
        const char* folder;
        const char* drive;
    } cases[] = {{"/mnt/usb2/bells", "/mnt/usb2"},
                 {"/mnt/usb", "/mnt/usb"},
                 {"/mnt/usb2/../usb/x", "/mnt/usb"},
                 {"/home/ann/Music", "/home"},
                 {"/home", "/home"},
                 {"/media/ann/MY STICK/a b", "/media/ann/MY STICK"},
                 {"/homework", "/"},
                 {"/media/ann/image", "/"},
                 {"/", "/"}};
    for (const auto& c : cases) {
        const int drive = drives.DriveOf(QString::fromUtf8(c.folder));
        // A negative index means no drive was found and must not reach At.
        ASSERT_GE(drive, 0) << c.folder;
        EXPECT_EQ(drives.At(drive).mountPoint, QString::fromUtf8(c.drive)) << c.folder;
    }
    // Without a drive at "/" a folder can lie on none of them, which is told as -1.
    EXPECT_EQ(Drives({{QStringLiteral("Stick"), QStringLiteral("/media/s"), {}}})
                  .DriveOf(QStringLiteral("/tmp")),
              -1);
}

// Runs on the mounts of the machine the test runs on, so it checks only what holds anywhere: the
// root comes first and every drive is a real mount point.
TEST(DrivesTest, MountedDrivesAreMountedFileSystems)
{
    const Drives drives = Drives::Mounted();
    ASSERT_GE(drives.Count(), 1);
    EXPECT_EQ(drives.At(0).mountPoint, QStringLiteral("/"));
    for (int i = 0; i < drives.Count(); ++i) {
        const QString point = drives.At(i).mountPoint;
        // QStorageInfo gives the root of the file system that holds a path; for a plain folder
        // inside a file system that would be another path than the one asked about.
        EXPECT_EQ(QStorageInfo(point).rootPath(), point) << point.toStdString();
        EXPECT_EQ(drives.CurrentDirectory(i), drives.At(i).start) << "nothing shown yet";
    }
}

} // namespace
