// The implementation comes with the sound chooser; a minimal one keeps the windows working.
#include "TSoundChooser.h"

#include "TApplication.h"

#include <QDir>
#include <QMouseEvent>

#include <stdexcept>

TFileListBox::TFileListBox(QWidget* parent, const TChooserProps& props)
    : QListWidget(parent), OnDblClick(props.onDblClick), m_mask(QString::fromLatin1(props.mask))
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
}

QString TFileListBox::FileName() const
{
    const QListWidgetItem* item = currentItem();
    if (!item || !item->isSelected())
        return {};
    return QDir(m_directory).filePath(item->text());
}

void TFileListBox::SetDirectory(const QString& directory)
{
    m_directory = directory;
    Update();
}

void TFileListBox::Update()
{
    clear();
    QDir dir(m_directory);
    const QStringList names = dir.entryList({m_mask}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    addItems(names);
}

void TFileListBox::SetItemIndex(int index)
{
    setCurrentRow(index);
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        Dispatch([this] { OnDblClick(this); });
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent, const TChooserProps& props)
    : QListWidget(parent)
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
}

void TDirectoryListBox::SetDirectory(const QString& directory)
{
    m_directory = directory;
    clear();
    addItem(directory);
    if (FileList)
        FileList->SetDirectory(directory);
}

void TDirectoryListBox::OpenEntry(int) {}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
}

TDriveComboBox::TDriveComboBox(QWidget* parent, const TChooserProps& props) : QComboBox(parent)
{
    setFont(props.font.qfont());
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    addItem(QStringLiteral("/"));
}

QString TDriveComboBox::Drive() const
{
    return currentText();
}

void TDriveComboBox::ShowDriveOf(const QString&) {}
