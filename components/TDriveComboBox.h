#pragma once

#include "ChooserLook.h"
#include "Drives.h"

#include <QComboBox>

class TDirectoryListBox;

// The drive selector: the places a sound is picked from (the root file system, the home
// folder's, mounted removable media). Choosing one moves the directory list there.
class TDriveComboBox : public QComboBox
{
public:
    // Offers the drives mounted now.
    TDriveComboBox(QWidget* parent, const TChooserProps& props);
    Q_DISABLE_COPY_MOVE(TDriveComboBox)

    // Offers other drives (a test passes a list of its own) and shows the first.
    void SetDrives(Drives drives);
    const Drives& DriveList() const { return m_drives; }
    QString Drive() const; // the shown drive's mount point
    // Shows the drive that holds the directory, without moving the lists and without signals.
    void ShowDriveOf(const QString& directory);
    // Shows the drive at the index and moves the directory list to its start folder; raises an
    // error (the lists stay where they were) when it cannot be entered.
    void ChooseDrive(int index);

    TDirectoryListBox* DirList = nullptr;

private:
    Drives m_drives;
};
