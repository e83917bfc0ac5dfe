#pragma once

#include "ComponentTypes.h"

#include <QComboBox>
#include <QListWidget>

class TDirectoryListBox;
class TFileListBox;

struct TChooserProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    TFont font = {};
    QColor color = QColor(); // background
    int itemHeight = 18;
    const char* mask = "*.wav";   // file list only
    TNotifyEvent onDblClick = {}; // file list only
};

// The file list: the current directory's regular files whose names match the mask (letter
// case ignored; no directories, no hidden files), sorted, by bare name.
class TFileListBox : public QListWidget
{
public:
    TFileListBox(QWidget* parent, const TChooserProps& props);
    Q_DISABLE_COPY_MOVE(TFileListBox)

    // The directory joined with the selected entry's name, or empty text when none is selected.
    QString FileName() const;
    QString Directory() const { return m_directory; }
    // Lists the directory; raises an error with a clear message (the list keeps its contents)
    // when it cannot be read.
    void SetDirectory(const QString& directory);
    void Update();                // lists the directory again
    int ItemIndex() const;        // the selected entry, -1 when none is
    void SetItemIndex(int index); // -1 selects none

    TNotifyEvent OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void List(const QString& directory);

    QString m_directory;
    QStringList m_masks;
};

// The directory list: the path from the root down, then the subdirectories alphabetically.
// A double-click opens an entry; a single click only selects.
class TDirectoryListBox : public QListWidget
{
public:
    TDirectoryListBox(QWidget* parent, const TChooserProps& props);
    Q_DISABLE_COPY_MOVE(TDirectoryListBox)

    QString Directory() const { return m_directory; }
    // Moves to a directory and the file list with it; raises an error (both lists stay where
    // they were) when it cannot.
    void SetDirectory(const QString& directory);
    // Opens the entry at the index as a double-click does; an index outside the list is ignored.
    void OpenEntry(int index);
    // The directory the entry at the index stands for.
    QString EntryPath(int index) const;

    TFileListBox* FileList = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_directory;
    QStringList m_paths; // the directory each entry stands for
};

// The drive selector: the places a sound is picked from (the root file system, the home
// folder's, mounted removable media). Choosing one moves the directory list there.
class TDriveComboBox : public QComboBox
{
public:
    TDriveComboBox(QWidget* parent, const TChooserProps& props);
    Q_DISABLE_COPY_MOVE(TDriveComboBox)

    QString Drive() const; // the chosen place's mount point
    // Shows the drive that holds the directory, without moving the lists and without signals.
    void ShowDriveOf(const QString& directory);

    // Fills the selector from a mount table in the /proc/self/mounts format.
    void LoadPlaces(const QByteArray& mountTable, const QString& home);
    QString MountPointAt(int index) const;
    QString RootAt(int index) const; // the folder the place opens at
    // Shows the place at the index and moves the directory list to its root; raises an error
    // (the lists stay where they were) when it cannot be entered.
    void ChooseDrive(int index);

    TDirectoryListBox* DirList = nullptr;
};
