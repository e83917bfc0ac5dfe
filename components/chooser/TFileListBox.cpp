/*
 * Lists the files of one directory that match the masks and tracks which one is selected.
 * SetDirectory and Update both go through List, which reads the folder before it touches the rows
 * or m_directory. Refilling the rows drops the selection.
 */
#include "TFileListBox.h"

#include "Dispatch.h"
#include "ReadableFolder.h"

#include <QDir>
#include <QMouseEvent>

TFileListBox::TFileListBox(QWidget* parent, const TChooserProps& props)
    : TChooserList(parent, props), OnDblClick(props.onDblClick)
{
    // Several masks are separated by semicolons, and spaces around them are dropped: "*.wav;
    // *.mp3" gives *.wav and *.mp3.
    for (const QString& mask :
         QString::fromUtf8(props.mask).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_masks.append(mask.trimmed());
}

QString TFileListBox::FileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || m_directory.isEmpty())
        return {};
    return QDir(m_directory).filePath(selected.front()->text());
}

void TFileListBox::SetDirectory(const QString& directory)
{
    List(directory);
}

void TFileListBox::Update()
{
    if (m_directory.isEmpty())
        clear();
    else
        List(m_directory);
}

void TFileListBox::List(const QString& directory)
{
    // Update passes m_directory itself, so the argument must not be read once that member has been
    // assigned below.
    const QString path = ReadableFolder(directory);
    QDir dir(path);
    dir.setNameFilters(m_masks); // letter case is ignored unless QDir::CaseSensitive is asked
    // Without QDir::Hidden and QDir::System dot-files, broken links, FIFOs and devices stay out.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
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
    // This runs for a left double-click anywhere in the list; FileName is empty when no entry is
    // selected.
    if (event->button() == Qt::LeftButton && OnDblClick)
        Dispatch([this] { OnDblClick(this); });
}
