/*
 * Lets the operator pick a file through three linked controls. Choosing a place in the drive
 * selector opens its root in the directory list, which hands the canonical path on to the file
 * list, which reads the names. Calls run only in that direction; ShowDriveOf makes the selector
 * match a folder without moving the lists. Both lists check a folder with ReadableFolder, which
 * raises before they change anything.
 */
#include "TSoundChooser.h"

#include "TApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>

namespace {

// LevelRole and MountPointRole may share a number because one is set only on directory list items
// and the other only on drive selector items.
constexpr int LevelRole = Qt::UserRole;      // directory list: indentation level of an entry
constexpr int MountPointRole = Qt::UserRole; // drive selector: the place's mount point
constexpr int RootRole = Qt::UserRole + 1;   // drive selector: the folder the place opens at
constexpr int IndentStep = 8;                // pixels per level of the directory list

QIcon DriveIcon()
{
    return QIcon(QStringLiteral(":/icons/drive-16.png"));
}
QIcon FolderIcon()
{
    return QIcon(QStringLiteral(":/icons/folder-16.png"));
}
QIcon OpenFolderIcon()
{
    return QIcon(QStringLiteral(":/icons/folder-open-16.png"));
}

// Fixed item height, indentation by level and no focus rectangle around the current item.
class ChooserItemDelegate : public QStyledItemDelegate
{
public:
    ChooserItemDelegate(QObject* parent, int itemHeight)
        : QStyledItemDelegate(parent), m_itemHeight(itemHeight)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A height of zero or less leaves the style's own height in place.
        if (m_itemHeight > 0)
            size.setHeight(m_itemHeight);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        // Deep paths keep at least half the width for their names.
        const int indent =
            std::min(index.data(LevelRole).toInt() * IndentStep, opt.rect.width() / 2);
        // At level 3 the indent is 24 pixels; at level 20 in a row 200 wide it is min(160, 100) =
        // 100. File list items carry no level, which reads as 0, so they are not indented.
        opt.rect.setLeft(opt.rect.left() + indent);
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    int m_itemHeight = 0;
};

// Colours and font of a chooser control; the selection stays visible without the focus.
void ApplyLook(QWidget* control, const TChooserProps& props)
{
    control->setFont(props.font.qfont());
    QPalette palette = control->palette();
    // An invalid colour means none was asked for, and the palette's own base colour stays.
    const QColor back = props.color.isValid() ? props.color : palette.color(QPalette::Base);
    const QColor text = props.font.qcolor();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, back);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    control->setPalette(palette);
}

void SetUpList(QListWidget* list, const TChooserProps& props)
{
    ApplyLook(list, props);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    list->setIconSize(QSize(16, 16));
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // freed.
    list->setItemDelegate(new ChooserItemDelegate(list, props.itemHeight));
    PlaceControl(list, props.name, props.left, props.top, props.width, props.height);
}

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Callers rely on this never returning: they go on without a return of their own. The text is
// stored as UTF-8, which is how TApplication::ShowException decodes it.
[[noreturn]] void CannotOpen(const QString& directory, const QString& reason)
{
    throw std::runtime_error(
        QStringLiteral("Cannot open the folder %1: %2").arg(directory, reason).toStdString());
}

// The canonical absolute path of a directory whose entries can be read; raises otherwise.
QString ReadableFolder(const QString& directory)
{
    if (directory.isEmpty())
        CannotOpen(QStringLiteral("\"\""), QStringLiteral("no folder given"));
    const QFileInfo info(directory);
    if (!info.exists())
        CannotOpen(directory, QStringLiteral("no such folder"));
    if (!info.isDir())
        CannotOpen(directory, QStringLiteral("it is not a folder"));
    // Symbolic links are resolved here, so the lists show and build on the real path even when a
    // link was opened.
    const QString path = info.canonicalFilePath();
    // Existence and type say nothing about permission, and QDir would merely give an empty list
    // for an unreadable folder. Opening it yields the system's reason.
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        QString reason = QString::fromLocal8Bit(std::strerror(errno));
        // The reason follows a colon in the message, so "Permission denied" becomes "permission
        // denied".
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        CannotOpen(directory, reason);
    }
    ::closedir(dir);
    return path;
}

QString JoinPath(const QString& directory, const QString& name)
{
    // The root already ends in a slash: "/" and "home" give "/home", not "//home".
    return directory.endsWith(QLatin1Char('/')) ? directory + name
                                                : directory + QLatin1Char('/') + name;
}

// Alphabetical, letter case ignored; names equal but for case keep a fixed order.
void SortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Ignoring case puts "a.wav" before "B.wav". "A.wav" and "a.wav" compare as 0, and the
        // plain comparison then puts "A.wav" first, so the order does not depend on how the folder
        // was read.
        return c != 0 ? c < 0 : a < b;
    });
}

// Whether the path lies on the file system mounted at the mount point.
bool OnMount(const QString& mountPoint, const QString& path)
{
    // The added slash keeps "/media/usb" from claiming "/media/usb2/x". The root needs its own
    // test, since adding a slash to it would give "//".
    return mountPoint == QLatin1String("/") || path == mountPoint ||
           path.startsWith(mountPoint + QLatin1Char('/'));
}

QString AbsoluteClean(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty for something that does not exist; the cleaned absolute path
    // then still allows a match against the mount points.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

struct Mount
{
    QString source, point, type;
};

// A field of the mount table with its octal escapes (\040 for a space) decoded.
QString DecodeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype k) {
            return k < field.size() && field[k] >= '0' && field[k] <= '7';
        };
        // A backslash without three octal digits after it is copied as it stands; isOctal also
        // guards the end of the field.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space. Bytes are collected first and
            // decoded as a file name at the end, so a character spread over several escapes comes
            // out whole.
            out.append(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0')));
            // Skips the three digits; the loop's own step skips the backslash. Decoded bytes are
            // not looked at again, so a decoded backslash starts no new escape.
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QFile::decodeName(out);
}

// The mounts in table order; a later mount on the same point hides the earlier one.
QList<Mount> ParseMounts(const QByteArray& table)
{
    QList<Mount> mounts;
    for (const QByteArray& line : table.split('\n')) {
        // Fields are split before they are decoded, because a decoded space inside a mount point
        // would otherwise cut it in two. Empty lines give a single field and are skipped below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        Mount mount{DecodeMountField(fields[0]), DecodeMountField(fields[1]),
                    QString::fromLatin1(fields[2])};
        // Removing the earlier entry keeps each mount point unique in the result.
        mounts.removeIf([&](const Mount& m) { return m.point == mount.point; });
        mounts.append(mount);
    }
    return mounts;
}

// File systems that hold no user files: kernel interfaces, memory-backed runtime folders and
// read-only application images.
bool IsPseudo(const Mount& mount)
{
    static const QStringList types{
        QStringLiteral("proc"),          QStringLiteral("sysfs"),
        QStringLiteral("tmpfs"),         QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),        QStringLiteral("ramfs"),
        QStringLiteral("cgroup"),        QStringLiteral("cgroup2"),
        QStringLiteral("squashfs"),      QStringLiteral("overlay"),
        QStringLiteral("aufs"),          QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),       QStringLiteral("tracefs"),
        QStringLiteral("configfs"),      QStringLiteral("fusectl"),
        QStringLiteral("mqueue"),        QStringLiteral("hugetlbfs"),
        QStringLiteral("pstore"),        QStringLiteral("bpf"),
        QStringLiteral("autofs"),        QStringLiteral("binfmt_misc"),
        QStringLiteral("efivarfs"),      QStringLiteral("nsfs"),
        QStringLiteral("rpc_pipefs"),    QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),          QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),   QStringLiteral("fuse.lxcfs"),
        QStringLiteral("fuse.snapfuse"), QStringLiteral("fuse.xdg-document-portal")};
    // The type must match exactly, so FUSE file systems not named above still count as holding
    // user files.
    return types.contains(mount.type) || mount.source == QLatin1String("none");
}

bool IsMediaPoint(const QString& point)
{
    // Only points below these folders count: "/mnt/usb" does, a file system mounted on "/mnt"
    // itself does not.
    for (const char* base : {"/media/", "/run/media/", "/mnt/"})
        if (point.startsWith(QLatin1String(base)) && point.size() > qsizetype(std::strlen(base)))
            return true;
    return false;
}

} // namespace

// ---- TFileListBox ----

TFileListBox::TFileListBox(QWidget* parent, const TChooserProps& props)
    : QListWidget(parent), OnDblClick(props.onDblClick)
{
    // "*.wav; *.mp3" becomes two masks without the blank. With no mask at all m_masks stays empty,
    // and QDir then lists every file.
    for (const QString& mask :
         QString::fromUtf8(props.mask).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_masks.append(mask.trimmed());
    SetUpList(this, props);
}

QString TFileListBox::FileName() const
{
    // Goes by the selection; with nothing selected or no folder listed yet the result is empty.
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || m_directory.isEmpty())
        return {};
    return JoinPath(m_directory, selected.front()->text());
}

void TFileListBox::SetDirectory(const QString& directory)
{
    List(directory);
}

void TFileListBox::Update()
{
    // Before the first successful SetDirectory there is no folder to read again.
    if (m_directory.isEmpty())
        clear();
    else
        List(m_directory);
}

void TFileListBox::List(const QString& directory)
{
    // Raises before anything is touched, so after a failure the previous folder and its names
    // remain.
    const QString path = ReadableFolder(directory);
    QDir dir(path);
    dir.setNameFilters(m_masks); // letter case is ignored unless QDir::CaseSensitive is asked
    QStringList names;
    // Without QDir::Hidden and QDir::System dot-files, broken links, FIFOs and devices stay out.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        if (info.isFile())
            names.append(info.fileName());
    SortNames(names);
    // The folder and the names change together, because FileName joins the two.
    m_directory = path;
    clear();
    addItems(names);
}

int TFileListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

void TFileListBox::SetItemIndex(int index)
{
    // An index out of range, -1 included, means no selection, matching what ItemIndex returns for
    // it. The current row is reset as well as the selection.
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index);
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick)
        Dispatch([this] { OnDblClick(this); });
}

void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the window's default button.
    if (IsEnter(event)) {
        // Ignoring the key passes it to the parent widget. EnterRouting has already taken it if
        // the window has a default button.
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(QWidget* parent, const TChooserProps& props)
    : QListWidget(parent)
{
    SetUpList(this, props);
}

void TDirectoryListBox::SetDirectory(const QString& directory)
{
    // The path, its parts and the subdirectories are all gathered in local variables first; the
    // list itself is rebuilt only once nothing more can refuse the folder.
    const QString path = ReadableFolder(directory);

    QStringList paths{QStringLiteral("/")};
    QStringList names{QStringLiteral("/")};
    QString walked;
    // For "/home/user" the paths become "/", "/home" and "/home/user", and the names "/", "home"
    // and "user". For the root the loop does not run and the single entry stays.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + part;
        paths.append(walked);
        names.append(part);
    }
    // Serves twice: as the number of rows on the path and as the level of the subdirectories. With
    // "/home/user" the path has levels 0 to 2 and its subdirectories level 3.
    const int pathEntries = int(paths.size());
    QStringList subdirectories =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot); // no QDir::Hidden: no dot-dirs
    SortNames(subdirectories);

    // The file list goes first: if it cannot follow, neither list moves.
    if (FileList)
        FileList->SetDirectory(path);

    m_directory = path;
    // OpenEntry passes an element of m_paths by reference, so the directory parameter must not be
    // used from here on; path is a separate copy.
    m_paths = paths;
    clear();
    const QIcon open = OpenFolderIcon();
    for (int i = 0; i < pathEntries; ++i) {
        auto* item = new QListWidgetItem(open, names[i], this);
        item->setData(LevelRole, i);
    }
    const QIcon closed = FolderIcon();
    for (const QString& name : subdirectories) {
        auto* item = new QListWidgetItem(closed, name, this);
        item->setData(LevelRole, pathEntries);
        // Rows and m_paths grow in step: entry i of m_paths is the folder shown in row i, which
        // OpenEntry and EntryPath depend on.
        m_paths.append(JoinPath(path, name));
    }
    // Selects the folder just opened, the last one on the path and not the first subdirectory.
    setCurrentRow(pathEntries - 1);
}

void TDirectoryListBox::OpenEntry(int index)
{
    if (index < 0 || index >= m_paths.size())
        return;
    SetDirectory(m_paths[index]);
}

QString TDirectoryListBox::EntryPath(int index) const
{
    return index >= 0 && index < m_paths.size() ? m_paths[index] : QString();
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class handles the event first, because OpenEntry throws away the items it works
    // with.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // The row number is kept rather than the model index, which would not survive a rebuilt
        // list.
        const int row = index.row();
        Dispatch([this, row] { OpenEntry(row); });
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the window's default button.
    if (IsEnter(event)) {
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(QWidget* parent, const TChooserProps& props) : QComboBox(parent)
{
    ApplyLook(this, props);
    // The drop-down is a window of its own and does not inherit the look.
    view()->setFont(font());
    view()->setPalette(palette());
    setIconSize(QSize(16, 16));
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);

    QFile mounts(QStringLiteral("/proc/self/mounts"));
    // If the table cannot be read it counts as empty, and the selector offers only the root.
    const QByteArray table = mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
    LoadPlaces(table, QDir::homePath());

    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so setting
    // the index in code opens no folder.
    connect(this, &QComboBox::activated, this,
            [this](int index) { Dispatch([this, index] { ChooseDrive(index); }); });
}

void TDriveComboBox::LoadPlaces(const QByteArray& mountTable, const QString& home)
{
    struct Place
    {
        QString label, mountPoint, root;
    };
    // The root is put in without consulting the mounts, so the selector has an entry even with an
    // empty table.
    QList<Place> places{{QStringLiteral("/ (System)"), QStringLiteral("/"), QStringLiteral("/")}};
    const QList<Mount> mounts = ParseMounts(mountTable);

    // The home folder's file system, when it is not the root's.
    const QString homePath = home.isEmpty() ? QString() : QDir::cleanPath(home);
    // Points into mounts, which is const and lives to the end of the method.
    const Mount* homeMount = nullptr;
    // The longest matching mount point wins: for "/home/user" both "/" and "/home" match, and
    // "/home" is taken.
    for (const Mount& mount : mounts)
        if (!homePath.isEmpty() && OnMount(mount.point, homePath) &&
            (!homeMount || mount.point.size() > homeMount->point.size()))
            homeMount = &mount;
    // This place opens at the home folder itself, while its mount point stays that of the whole
    // file system.
    if (homeMount && homeMount->point != QLatin1String("/") && !IsPseudo(*homeMount))
        places.append({QStringLiteral("Home"), homeMount->point, homePath});

    // The mount holding the home folder is left out here, as it would otherwise be listed twice.
    QList<Mount> media;
    for (const Mount& mount : mounts)
        if (IsMediaPoint(mount.point) && !IsPseudo(mount) &&
            (!homeMount || mount.point != homeMount->point))
            media.append(mount);
    // The table follows the order of mounting; sorting gives the operator a steady order.
    std::sort(media.begin(), media.end(),
              [](const Mount& a, const Mount& b) { return a.point < b.point; });
    for (const Mount& mount : media)
        places.append({mount.point, mount.point, mount.point});

    // Clearing and refilling would otherwise announce index changes to whoever listens to the
    // selector.
    const QSignalBlocker blocker(this);
    clear();
    const QIcon icon = DriveIcon();
    for (const Place& place : places) {
        addItem(icon, place.label);
        setItemData(count() - 1, place.mountPoint, MountPointRole);
        setItemData(count() - 1, place.root, RootRole);
    }
    setCurrentIndex(0);
}

QString TDriveComboBox::Drive() const
{
    return MountPointAt(currentIndex());
}

QString TDriveComboBox::MountPointAt(int index) const
{
    // An index outside the list, such as -1 for no current item, gives an empty string.
    return itemData(index, MountPointRole).toString();
}

QString TDriveComboBox::RootAt(int index) const
{
    return itemData(index, RootRole).toString();
}

void TDriveComboBox::ShowDriveOf(const QString& directory)
{
    const QString path = AbsoluteClean(directory);
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        const QString point = MountPointAt(i);
        // The root matches any absolute path, so the longest mount point decides: "/media/usb/a"
        // picks "/media/usb" over "/". On equal length the earlier entry stays.
        if (OnMount(point, path) && (best < 0 || point.size() > MountPointAt(best).size()))
            best = i;
    }
    if (best < 0)
        return;
    // Only the display changes; neither a signal nor DirList is involved.
    const QSignalBlocker blocker(this);
    setCurrentIndex(best);
}

void TDriveComboBox::ChooseDrive(int index)
{
    if (index < 0 || index >= count())
        return;
    {
        const QSignalBlocker blocker(this);
        // Signals are blocked just for this step; the inner scope ends before the folder is
        // opened.
        setCurrentIndex(index);
    }
    if (DirList)
        DirList->SetDirectory(RootAt(index));
}
