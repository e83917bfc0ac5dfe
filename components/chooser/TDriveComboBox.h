#pragma once

#include "ChooserLook.h"
#include "Drives.h"

#include <QComboBox>
#include <QPointer>

class TDirectoryListBox;

// The drive selector: the places a sound is picked from (the root file system, the home
// folder's, mounted removable media). Each drive keeps its current directory, the one last
// shown on it; choosing a drive moves the directory list back there. The selector always
// names the drive that holds the directory shown.
class TDriveComboBox : public QComboBox
{
public:
    // Offers the drives mounted now.
    TDriveComboBox(QWidget* parent, const TChooserProps& props);
    ~TDriveComboBox() override;
    Q_DISABLE_COPY_MOVE(TDriveComboBox)

    // Offers other drives (a test passes a list of its own), each at its start folder.
    void SetDrives(Drives drives);
    const Drives& DriveList() const { return m_drives; }
    QString Drive() const; // the shown drive's mount point

    // Chains the directory list: choosing a drive moves it, and every directory it shows
    // becomes its drive's current directory. Takes the list's OnChange.
    void SetDirList(TDirectoryListBox* list);
    TDirectoryListBox* DirList() const { return m_dirList; }

    // As the operator's choice of the drive at the index: the selector shows it and the
    // directory list moves to its current directory, or to its start folder when that
    // directory is gone. The drive that holds the directory shown keeps its place. Raises an
    // error when the drive cannot be entered; the selector then shows it while the lists stay
    // where they were.
    void ChooseDrive(int index);

private:
    // Makes the directory its drive's current directory and shows that drive, silently.
    void Follow(const QString& directory);
    void ShowIndex(int index);

    Drives m_drives;
    QPointer<TDirectoryListBox> m_dirList;
};
