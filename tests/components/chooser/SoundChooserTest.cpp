// The sound chooser: drive selector, directory list and file list, on real temporary folders.
#include "Colors.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>

// Failures print paths as text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Takes the base class so that it serves the directory list and the file list alike; the order of
// the rows is kept.
QStringList Texts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts.append(list.item(i)->text());
    return texts;
}

// Makes an empty file, which is enough where only names and file types count. A failed assertion
// here returns from this helper only; the calling test is marked failed but runs on.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Wires the three controls together on a fresh temporary folder: the selector drives the directory
// list, and the directory list drives the file list. A test therefore usually moves just one
// control and then checks the others.
class SoundChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The lists report folders with links resolved, so the expected paths are built on the
        // resolved form too; a temporary folder reached through a link would otherwise never
        // compare equal.
        root = QFileInfo(temp.path()).canonicalFilePath();
        window.resize(400, 400);
        drives.SetDirList(&dirs);
        dirs.FileList = &files;
        files.OnDblClick = [this](TObject*) { chosen.append(files.FileName()); };
    }

    QString Path(const QString& name) const { return QDir(root).filePath(name); }
    QString Path(const char* name) const { return Path(QString::fromUtf8(name)); }
    // mkpath makes the missing parents as well, so "home/ann/Music" needs one call.
    void MakeDir(const QString& name) { ASSERT_TRUE(QDir(root).mkpath(name)); }

    // Three drives on the temporary folder: the system drive holds it, "Home" and "Stick" are
    // mounted inside it.
    enum
    {
        // These values are used as indexes into the selector, so they must keep the order in which
        // UseFakeDrives lists the drives.
        System,
        Home,
        Stick
    };
    // "homework" shares its first letters with the mount point "home" but lies outside it, so it
    // belongs to the system drive. Music gets two files so that a test can select one that is not
    // the first.
    void UseFakeDrives()
    {
        for (const char* folder : {"home/ann/Music", "stick/bells", "homework"})
            MakeDir(QString::fromLatin1(folder));
        Touch(Path("home/ann/Music/ring.wav"));
        Touch(Path("home/ann/Music/school.wav"));
        // Each drive is given as label, mount point and start folder. The system drive is mounted
        // at "/" but starts at the temporary folder, so choosing it does not list the root of the
        // real machine; Home starts one level below its mount point.
        drives.SetDrives(Drives({{QStringLiteral("/ (System)"), QStringLiteral("/"), root},
                                 {QStringLiteral("Home"), Path("home"), Path("home/ann")},
                                 {QStringLiteral("Stick"), Path("stick"), Path("stick")}}));
    }
    // Opens the subfolder of the directory shown, as a double-click does.
    void Open(const char* name)
    {
        // The rows begin with the folders of the path and the subfolders follow, so the last match
        // is the subfolder even when a folder of the path has the same name.
        const int row = int(Texts(dirs).lastIndexOf(QString::fromUtf8(name)));
        ASSERT_GE(row, 0) << name;
        dirs.OpenEntry(row);
    }

    QTemporaryDir temp;
    QString root;
    // Declared before the controls that are given its address: members are destroyed in reverse
    // order, so the controls go first and the window outlives them.
    QWidget window;
    TChooserProps props{.name = "Chooser", .width = 300, .height = 300, .color = clBlack};
    TDriveComboBox drives{&window, {.name = "Drives", .width = 300, .height = 24}};
    TDirectoryListBox dirs{&window, props};
    TFileListBox files{&window, props};
    QStringList chosen; // FileName at each double-click
};

TEST_F(SoundChooserTest, FileListShowsOnlyRegularWaveFilesSortedByName)
{
    enum Kind
    {
        File,
        Dir,
        LinkToFile,
        BrokenLink,
        Fifo
    };
    // The table is both the recipe for the files and the expected result, so moving a listed row
    // changes the order the test demands.
    struct Entry
    {
        const char* name;
        Kind kind;
        bool listed;
    };
    // The listed entries stand in the order the list shows them: alphabetical with letter
    // case ignored, non-ASCII letters after the Latin ones.
    const Entry entries[] = {
        {"c.txt", File, false},         {"$HOME;ls.wav", File, true},
        {"x.wave", File, false},        {"a.wav", File, true},
        {"bell.wav.bak", File, false},  {"B.WAV", File, true},
        {".hidden.wav", File, false},   {"dir.wav", Dir, false},
        {"link.wav", LinkToFile, true}, {"broken.wav", BrokenLink, false},
        {"pipe.wav", Fifo, false},      {"say \"ding\" 'dong'.wav", File, true},
        {"with space.wav", File, true}, {"Ünïcödé.wav", File, true},
        {"звонок.WaV", File, true}};
    QStringList expected;
    for (const Entry& e : entries) {
        const QString path = Path(QString::fromUtf8(e.name));
        if (e.listed)
            expected.append(QString::fromUtf8(e.name));
        switch (e.kind) {
        case File:
            Touch(path);
            break;
        case Dir:
            MakeDir(QString::fromUtf8(e.name));
            break;
        case LinkToFile:
            // The target is c.txt, so the link is listed for its own name; that of the file behind
            // it does not count.
            ASSERT_TRUE(QFile::link(Path(QStringLiteral("c.txt")), path));
            break;
        case BrokenLink:
            ASSERT_TRUE(QFile::link(Path(QStringLiteral("gone")), path));
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            break;
        }
    }

    // Given the path as QTemporaryDir reports it, while Directory below is compared with the
    // resolved root.
    files.SetDirectory(temp.path());

    EXPECT_EQ(Texts(files), expected);
    EXPECT_EQ(files.Directory(), root);
    // Each name comes back exactly, as a path that opens the file.
    for (int i = 0; i < files.count(); ++i) {
        files.SetItemIndex(i);
        EXPECT_EQ(files.FileName(), Path(expected[i]));
        EXPECT_TRUE(QFileInfo(files.FileName()).isFile()) << files.FileName().toStdString();
    }
}

TEST_F(SoundChooserTest, FileNameIsEmptyWithoutSelection)
{
    files.SetDirectory(root);
    EXPECT_EQ(files.FileName(), QString()) << "empty list";

    Touch(Path(QStringLiteral("one.wav")));
    Touch(Path(QStringLiteral("two.wav")));
    // The files were made after the folder was listed, so the list has to read it again before
    // they show.
    files.Update();
    ASSERT_EQ(files.count(), 2);
    EXPECT_EQ(files.ItemIndex(), -1);
    EXPECT_EQ(files.FileName(), QString()) << "nothing selected after listing";

    files.SetItemIndex(1);
    EXPECT_EQ(files.ItemIndex(), 1);
    EXPECT_EQ(files.FileName(), Path(QStringLiteral("two.wav")));
    // An index of -1 takes the selection away, and the name of the file chosen before must not
    // linger.
    files.SetItemIndex(-1);
    EXPECT_EQ(files.ItemIndex(), -1);
    EXPECT_EQ(files.FileName(), QString());
}

TEST_F(SoundChooserTest, PathsAtTheRootHaveOneSlash)
{
    // Only read the root folder: every entry below it stands for "/" and its name.
    TFileListBox everything(&window, {.name = "Everything", .mask = "*"});
    // Redirects the directory list from the fixture's file list to this one, whose mask lets files
    // of any extension through, as the root folder can hardly be expected to contain sounds.
    dirs.FileList = &everything;
    dirs.SetDirectory(QStringLiteral("/"));

    // At the root the path part of the list is the single entry "/", so the subfolders start at
    // row 1. Joining "/" and a name carelessly would give "//usr" where "/usr" is expected.
    const int pathEntries = 1;
    ASSERT_GT(dirs.count(), pathEntries) << "the root folder has subfolders";
    for (int i = pathEntries; i < dirs.count(); ++i) {
        const QString expected = QStringLiteral("/") + dirs.item(i)->text();
        EXPECT_EQ(dirs.EntryPath(i), expected);
        EXPECT_TRUE(QFileInfo(dirs.EntryPath(i)).isDir()) << expected.toStdString();
    }
    EXPECT_EQ(everything.Directory(), QStringLiteral("/"));
    // A root folder without files leaves this loop nothing to check, which is no failure.
    for (int i = 0; i < everything.count(); ++i) {
        everything.SetItemIndex(i);
        EXPECT_EQ(everything.FileName(), QStringLiteral("/") + everything.item(i)->text());
    }
}

TEST_F(SoundChooserTest, DirectoryListShowsThePathThenSortedVisibleSubdirectories)
{
    // The names mix letter case to show that sorting ignores it, ".git" is hidden, and "inner"
    // lies a level deeper; neither of these two may appear.
    for (const char* name : {"beta", "Alpha", ".git", "gamma dir", "Alpha/inner"})
        MakeDir(QString::fromLatin1(name));
    Touch(Path(QStringLiteral("file.wav")));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("beta")), Path(QStringLiteral("zeta-link"))));

    // Goes down into beta and back up, so the list has to tidy the path before it shows and
    // reports it.
    dirs.SetDirectory(temp.path() + QStringLiteral("/beta/.."));

    // For a root of /tmp/x the path part is "/", "tmp", "x": pathEntries is 3, row 2 is the
    // current folder and row 3 is Alpha, the first subfolder.
    QStringList expected{QStringLiteral("/")};
    expected += root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int pathEntries = int(expected.size());
    expected += {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma dir"),
                 QStringLiteral("zeta-link")};
    EXPECT_EQ(Texts(dirs), expected);
    EXPECT_EQ(dirs.Directory(), root);
    EXPECT_EQ(dirs.EntryPath(0), QStringLiteral("/"));
    EXPECT_EQ(dirs.EntryPath(pathEntries - 1), root);
    EXPECT_EQ(dirs.EntryPath(pathEntries), Path(QStringLiteral("Alpha")));
    EXPECT_EQ(dirs.currentRow(), pathEntries - 1) << "the current folder is marked";
    EXPECT_EQ(files.Directory(), root);
    EXPECT_EQ(Texts(files), QStringList{QStringLiteral("file.wav")});
}

TEST_F(SoundChooserTest, OpenEntryMovesBothLists)
{
    MakeDir(QStringLiteral("Sounds"));
    Touch(Path(QStringLiteral("Sounds/ring.wav")));
    dirs.SetDirectory(root);
    const int sounds = int(Texts(dirs).indexOf(QStringLiteral("Sounds")));
    // Row 0 is "/", so a subfolder is found only at a later row; -1 would mean it is missing.
    ASSERT_GT(sounds, 0);

    dirs.OpenEntry(sounds);
    EXPECT_EQ(dirs.Directory(), Path(QStringLiteral("Sounds")));
    EXPECT_EQ(files.Directory(), Path(QStringLiteral("Sounds")));
    EXPECT_EQ(Texts(files), QStringList{QStringLiteral("ring.wav")});

    // An entry of the path part leads back up, here from Sounds straight to the root, and the file
    // list follows as it does on the way down.
    dirs.OpenEntry(0);
    EXPECT_EQ(dirs.Directory(), QStringLiteral("/"));
    EXPECT_EQ(files.Directory(), QStringLiteral("/"));
    EXPECT_EQ(dirs.item(0)->text(), QStringLiteral("/"));

    dirs.OpenEntry(dirs.count() + 5); // outside the list: nothing happens
    EXPECT_EQ(dirs.Directory(), QStringLiteral("/"));
}

TEST_F(SoundChooserTest, UnreadableFolderRaisesAndLeavesBothListsAlone)
{
    Touch(Path(QStringLiteral("bell.wav")));
    Touch(Path(QStringLiteral("plain-file")));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("nowhere")), Path(QStringLiteral("dangling"))));
    dirs.SetDirectory(root);
    files.SetItemIndex(0);
    // Kept to prove that a refused folder leaves the rows themselves as they were, as well as the
    // folder name.
    const QStringList dirEntries = Texts(dirs);

    // Four ways for a folder not to open: nothing there, a regular file, a link to nothing, and a
    // path that runs through a regular file.
    for (const char* bad : {"missing", "plain-file", "dangling", "plain-file/below"}) {
        SCOPED_TRACE(bad);
        const QString path = Path(QString::fromLatin1(bad));
        // Each is tried through the directory list and directly on the file list, because either
        // can be asked first and neither may move.
        for (const bool viaDirectoryList : {true, false}) {
            try {
                if (viaDirectoryList)
                    dirs.SetDirectory(path);
                else
                    files.SetDirectory(path);
                ADD_FAILURE() << "no error raised";
            } catch (const std::runtime_error& e) {
                const QString message = QString::fromUtf8(e.what());
                // Only the beginning of the message is fixed; what follows the path is left open.
                EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open the folder ") + path))
                    << e.what();
            }
            EXPECT_EQ(dirs.Directory(), root);
            EXPECT_EQ(Texts(dirs), dirEntries);
            EXPECT_EQ(files.Directory(), root);
            // The selected file is still selected, so the file list was not even read again.
            EXPECT_EQ(files.FileName(), Path(QStringLiteral("bell.wav")));
        }
    }
}

TEST_F(SoundChooserTest, ChoosingADriveMovesTheListsOrRaisesAndKeepsThem)
{
    MakeDir(QStringLiteral("stick"));
    drives.SetDrives(Drives(
        {{QStringLiteral("/ (System)"), QStringLiteral("/"), root},
         {QStringLiteral("stick"), Path(QStringLiteral("stick")), Path(QStringLiteral("stick"))},
         {QStringLiteral("gone"), Path(QStringLiteral("gone")), Path(QStringLiteral("gone"))}}));
    dirs.SetDirectory(root);
    ASSERT_EQ(drives.currentIndex(), 0);

    // The folder of drive 2 was never made. The error reaches the caller, the selector stays on
    // the drive chosen, and both lists stay where they were.
    EXPECT_THROW(drives.ChooseDrive(2), std::runtime_error);
    EXPECT_EQ(drives.currentIndex(), 2) << "the selector shows the chosen drive";
    EXPECT_EQ(dirs.Directory(), root);
    EXPECT_EQ(files.Directory(), root);

    // Emitting the signal does not move the combo box by itself, so the index checked next was set
    // by the code that answers the signal.
    emit drives.activated(1); // as the operator picks it
    EXPECT_EQ(drives.currentIndex(), 1);
    EXPECT_EQ(drives.Drive(), Path(QStringLiteral("stick")));
    EXPECT_EQ(dirs.Directory(), Path(QStringLiteral("stick")));
    EXPECT_EQ(files.Directory(), Path(QStringLiteral("stick")));

    // The folder last shown on a drive is gone: the drive opens at its start folder.
    MakeDir(QStringLiteral("stick/bells"));
    dirs.SetDirectory(Path("stick/bells"));
    // Leaves the drive first, so that bells is only its remembered folder, and no longer the one
    // shown, when it is removed.
    emit drives.activated(0);
    ASSERT_TRUE(QDir(Path("stick")).rmdir(QStringLiteral("bells")));
    emit drives.activated(1);
    EXPECT_EQ(dirs.Directory(), Path(QStringLiteral("stick")));
}

TEST_F(SoundChooserTest, EachDriveReturnsToTheFolderLastShownOnIt)
{
    UseFakeDrives();
    dirs.SetDirectory(root);

    emit drives.activated(Home);
    EXPECT_EQ(dirs.Directory(), Path("home/ann")) << "a drive first opens at its start folder";
    Open("Music");
    emit drives.activated(Stick);
    EXPECT_EQ(dirs.Directory(), Path("stick"));
    Open("bells");

    // Home and Stick come back to the folders opened above, not to their start folders. System
    // returns to root, which was shown before the first drive was chosen, so folders set through
    // the directory list are remembered too.
    const struct
    {
        int drive;
        QString folder;
    } steps[] = {{Home, Path("home/ann/Music")},
                 {Stick, Path("stick/bells")},
                 {System, root},
                 {Home, Path("home/ann/Music")}};
    for (const auto& step : steps) {
        emit drives.activated(step.drive);
        EXPECT_EQ(drives.currentIndex(), step.drive);
        EXPECT_EQ(dirs.Directory(), step.folder);
        EXPECT_EQ(files.Directory(), step.folder);
    }
}

TEST_F(SoundChooserTest, ChoosingTheDriveShownKeepsThePlace)
{
    UseFakeDrives();
    dirs.SetDirectory(root);
    window.show();
    emit drives.activated(Home);
    Open("Music");
    files.SetItemIndex(1);
    // Moves the mark off the current folder. Listing the folder again would put it back on the
    // Music row, so finding row 0 still marked after the same drive is picked shows that nothing
    // was listed anew.
    dirs.setCurrentRow(0); // a single click selects an entry without opening it

    const auto keepsThePlace = [&] {
        EXPECT_EQ(drives.currentIndex(), int(Home));
        EXPECT_EQ(dirs.Directory(), Path("home/ann/Music"));
        EXPECT_EQ(files.FileName(), Path("home/ann/Music/school.wav"));
    };
    emit drives.activated(Home); // picked again from the drop-down
    keepsThePlace();
    EXPECT_EQ(dirs.currentRow(), 0);

    // Rolling the wheel over the selector, or the arrow keys, pass over the next drive and
    // come back.
    const auto wheel = [&](int delta) {
        const QPointF at(drives.width() / 2.0, drives.height() / 2.0);
        QWheelEvent event(at, drives.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&drives, &event);
    };
    const struct
    {
        const char* gesture;
        std::function<void()> away, back;
    } gestures[] = {
        {"wheel", [&] { wheel(-120); }, [&] { wheel(120); }},
        {"arrow keys", [&] { QTest::keyClick(&drives, Qt::Key_Down); },
         [&] { QTest::keyClick(&drives, Qt::Key_Up); }},
    };
    // Stick follows Home in the selector, so one step away shows Stick at its start folder, and
    // one step back must find Music again rather than home/ann.
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.gesture);
        g.away();
        EXPECT_EQ(drives.currentIndex(), int(Stick));
        EXPECT_EQ(dirs.Directory(), Path("stick"));
        g.back();
        EXPECT_EQ(dirs.Directory(), Path("home/ann/Music"));
        EXPECT_EQ(drives.currentIndex(), int(Home));
    }
}

TEST_F(SoundChooserTest, SelectorNamesTheDriveOfTheFolderShown)
{
    UseFakeDrives();
    dirs.SetDirectory(root);
    window.show();
    emit drives.activated(Home);
    // Connected after Home was chosen, so that choice is not counted; from here on the selector
    // must change its text without signalling.
    int indexChanges = 0;
    QObject::connect(&drives, &QComboBox::currentIndexChanged, &drives, [&] { ++indexChanges; });

    // Double-click "/" while Home is shown.
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {},
                       dirs.visualItemRect(dirs.item(0)).center());
    EXPECT_EQ(dirs.Directory(), QStringLiteral("/"));
    EXPECT_EQ(drives.currentText(), QStringLiteral("/ (System)"));

    // Each row belongs to another drive than the one before it, so the selector has to change
    // every time and a stale name cannot pass. homework must not count as Home for its first
    // letters, and the last path is still on Stick once its ".." is resolved.
    const struct
    {
        QString folder;
        const char* drive;
    } cases[] = {{Path("stick/bells"), "Stick"},
                 {Path("home"), "Home"},
                 {Path("homework"), "/ (System)"},
                 {Path("home/ann/Music"), "Home"},
                 {Path("stick/bells/.."), "Stick"}};
    for (const auto& c : cases) {
        dirs.SetDirectory(c.folder);
        EXPECT_EQ(drives.currentText(), QString::fromLatin1(c.drive)) << c.folder.toStdString();
    }
    EXPECT_EQ(indexChanges, 0) << "following the list is not a choice of drive";
}

TEST_F(SoundChooserTest, MouseAndKeyboard)
{
    MakeDir(QStringLiteral("Sounds"));
    Touch(Path(QStringLiteral("a.wav")));
    Touch(Path(QStringLiteral("b.wav")));
    dirs.SetDirectory(root);
    window.show();
    // Gives the point in viewport coordinates, which is why the clicks go to the viewport and not
    // to the list itself.
    auto centre = [](QListWidget& list, int row) {
        return list.visualItemRect(list.item(row)).center();
    };

    // Directory list: a click only selects, a double-click opens.
    const int sounds = int(Texts(dirs).indexOf(QStringLiteral("Sounds")));
    QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, centre(dirs, sounds));
    EXPECT_EQ(dirs.currentRow(), sounds);
    EXPECT_EQ(dirs.Directory(), root);
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, centre(dirs, sounds));
    EXPECT_EQ(dirs.Directory(), Path(QStringLiteral("Sounds")));
    dirs.SetDirectory(root);

    // File list: a double-click on an item chooses it; below the items it keeps the selection.
    const QPoint below(10, files.viewport()->height() - 5);
    // With nothing selected yet this double-click still calls OnDblClick, and the recorded name is
    // empty. The second selects b.wav, and the third, again below the rows, reports b.wav once
    // more.
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, centre(files, 1));
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(chosen, QStringList({QString(), Path(QStringLiteral("b.wav")),
                                   Path(QStringLiteral("b.wav"))}));

    // Enter is left to the window's default button.
    for (QListWidget* list :
         {static_cast<QListWidget*>(&dirs), static_cast<QListWidget*>(&files)}) {
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            // A key event starts out accepted, so finding it not accepted means the list passed it
            // on.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(list, &press);
            EXPECT_FALSE(press.isAccepted()) << list->objectName().toStdString();
        }
    }
    // Enter did not open the marked entry of the directory list either.
    EXPECT_EQ(dirs.Directory(), root);
}

} // namespace
