/*
 * Shows a directory as a list of folders that can be opened, with m_paths holding the full path of
 * each row. SetDirectory does the work: it checks and reads the folder, moves the file list,
 * rebuilds its own rows and then runs OnChange. OpenEntry, which a double-click reaches through
 * Dispatch, looks up the path of a row and calls it.
 */
#include "TDirectoryListBox.h"

#include "Dispatch.h"
#include "ReadableFolder.h"
#include "TFileListBox.h"

#include <QDir>
#include <QIcon>
#include <QMouseEvent>

TDirectoryListBox::TDirectoryListBox(QWidget* parent, const TChooserProps& props)
    : TChooserList(parent, props)
{
}

void TDirectoryListBox::SetDirectory(const QString& directory)
{
    const QString path = ReadableFolder(directory);

    // The path from the root down: each entry stands for the folder it names.
    QStringList paths{QDir::rootPath()};
    // For /home/u the names are /, home and u, and the paths are /, /home and /home/u.
    QStringList names{QDir::rootPath()};
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        paths.append(QDir(paths.back()).filePath(part));
        names.append(part);
    }
    const int pathEntries = int(paths.size());
    // No QDir::Hidden: dot-folders stay out.
    const QStringList subdirectories =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    // The file list goes first: if it cannot follow, neither list moves.
    if (FileList)
        FileList->SetDirectory(path);

    m_directory = path;
    m_paths = paths;
    clear();
    const QIcon open(QStringLiteral(":/icons/folder-open-16.png"));
    for (int i = 0; i < pathEntries; ++i) {
        auto* item = new QListWidgetItem(open, names[i], this);
        item->setData(LevelRole, i);
    }
    const QIcon closed(QStringLiteral(":/icons/folder-16.png"));
    for (const QString& name : subdirectories) {
        auto* item = new QListWidgetItem(closed, name, this);
        // The path entries take levels 0 to pathEntries - 1, so the subdirectories sit one step
        // below the folder shown.
        item->setData(LevelRole, pathEntries);
        m_paths.append(QDir(path).filePath(name));
    }
    setCurrentRow(pathEntries - 1);
    if (OnChange)
        OnChange(this);
}

void TDirectoryListBox::OpenEntry(int index)
{
    if (index < 0 || index >= m_paths.size())
        return;
    // The argument refers into m_paths, which SetDirectory replaces, so SetDirectory must not read
    // it after that.
    SetDirectory(m_paths[index]);
}

QString TDirectoryListBox::EntryPath(int index) const
{
    return index >= 0 && index < m_paths.size() ? m_paths[index] : QString();
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // The row is kept as a plain number because opening an entry rebuilds the list.
        const int row = index.row();
        Dispatch([this, row] { OpenEntry(row); });
    }
}
