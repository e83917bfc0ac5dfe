/*
 * Keeps the selector and the directory list in step in both directions. A choice by the user goes
 * through Dispatch to ChooseDrive, which moves the list; the list answers through OnChange, and
 * Follow records the directory and shows its drive. Since the drive is worked out again from the
 * directory reached, the selector ends on the drive that really holds it.
 */
#include "TDriveComboBox.h"

#include "ControlProps.h"
#include "Dispatch.h"
#include "Events.h"
#include "TDirectoryListBox.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QSignalBlocker>

#include <exception>

TDriveComboBox::TDriveComboBox(QWidget* parent, const TChooserProps& props) : QComboBox(parent)
{
    ApplyChooserLook(this, props);
    // The drop-down is a window of its own and does not inherit the look.
    view()->setFont(font());
    view()->setPalette(palette());
    setIconSize(QSize(16, 16));
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    SetDrives(Drives::Mounted());

    // Picked from the drop-down, by the arrow keys or by the mouse wheel.
    connect(this, &QComboBox::activated, this,
            [this](int index) { Dispatch([this, index] { ChooseDrive(index); }); });
}

// The handler in the list captures this object, so it must not outlive it. If the list went first,
// the guarded pointer is already null.
TDriveComboBox::~TDriveComboBox()
{
    if (m_dirList)
        m_dirList->OnChange = {};
}

void TDriveComboBox::SetDrives(Drives drives)
{
    m_drives = std::move(drives);
    {
        const QSignalBlocker blocker(this);
        clear();
        const QIcon icon(QStringLiteral(":/icons/drive-16.png"));
        for (int i = 0; i < m_drives.Count(); ++i)
            addItem(icon, m_drives.At(i).label);
        setCurrentIndex(0);
    }
    // New drives stand at their start folders, so the directory on show has to be recorded again.
    if (m_dirList && !m_dirList->Directory().isEmpty())
        Follow(m_dirList->Directory());
}

QString TDriveComboBox::Drive() const
{
    const int index = currentIndex();
    return index >= 0 && index < m_drives.Count() ? m_drives.At(index).mountPoint : QString();
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list)
{
    // The previous list must stop reporting here before another one takes its place.
    if (m_dirList)
        m_dirList->OnChange = {};
    m_dirList = list;
    if (!list)
        return;
    list->OnChange = [this](TObject*) { Follow(m_dirList->Directory()); };
    if (!list->Directory().isEmpty())
        Follow(list->Directory());
}

void TDriveComboBox::ChooseDrive(int index)
{
    if (index < 0 || index >= m_drives.Count())
        return;
    ShowIndex(index);
    if (!m_dirList)
        return;
    const QString shown = m_dirList->Directory();
    if (!shown.isEmpty() && m_drives.DriveOf(shown) == index)
        return;
    // Taken before the move, because a successful one comes back through Follow and can change the
    // drive's current directory.
    const QString current = m_drives.CurrentDirectory(index);
    const QString start = m_drives.At(index).start;
    try {
        m_dirList->SetDirectory(current);
    } catch (const std::exception&) {
        // The start folder itself has failed, so there is nothing left to fall back on and the
        // caller gets the error.
        if (current == start)
            throw;
        m_dirList->SetDirectory(start); // the folder last shown there is gone
    }
}

void TDriveComboBox::Follow(const QString& directory)
{
    const int index = m_drives.Visit(directory);
    if (index >= 0)
        ShowIndex(index);
}

void TDriveComboBox::ShowIndex(int index)
{
    // Without the blocker, code that sets the index would set off the selector's change signals as
    // well.
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
}
