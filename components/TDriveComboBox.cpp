/*
 * Fills a combo box with drives and passes the user's choice on to a directory list. Item indexes
 * double as indexes into m_drives, so both are replaced together. Index changes made in code run
 * with signals blocked.
 */
#include "TDriveComboBox.h"

#include "TApplication.h"
#include "TDirectoryListBox.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QIcon>
#include <QSignalBlocker>

TDriveComboBox::TDriveComboBox(QWidget* parent, const TChooserProps& props) : QComboBox(parent)
{
    ApplyChooserLook(this, props);
    // The drop-down is a window of its own and does not inherit the look.
    view()->setFont(font());
    // Copies the combo's palette, so the look must already be applied.
    view()->setPalette(palette());
    setIconSize(QSize(16, 16));
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
    SetDrives(Drives::Mounted());

    connect(this, &QComboBox::activated, this,
            [this](int index) { Dispatch([this, index] { ChooseDrive(index); }); });
}

void TDriveComboBox::SetDrives(Drives drives)
{
    m_drives = std::move(drives);
    const QSignalBlocker blocker(this);
    clear();
    const QIcon icon(QStringLiteral(":/icons/drive-16.png"));
    for (int i = 0; i < m_drives.Count(); ++i)
        addItem(icon, m_drives.At(i).label);
    // With no drives the index stays -1, and Drive() then returns an empty string.
    setCurrentIndex(0);
}

QString TDriveComboBox::Drive() const
{
    const int index = currentIndex();
    return index >= 0 && index < m_drives.Count() ? m_drives.At(index).mountPoint : QString();
}

void TDriveComboBox::ShowDriveOf(const QString& directory)
{
    const QFileInfo info(directory);
    const QString canonical = info.canonicalFilePath();
    // The canonical path resolves symbolic links but is empty for a missing directory, hence the
    // absolute path as fallback.
    const int drive = m_drives.DriveOf(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    if (drive < 0)
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(drive);
}

void TDriveComboBox::ChooseDrive(int index)
{
    if (index < 0 || index >= count())
        return;
    {
        // The inner scope lifts the block before the directory list moves.
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
    if (DirList)
        DirList->SetDirectory(m_drives.At(index).start);
}
