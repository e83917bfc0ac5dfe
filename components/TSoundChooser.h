#pragma once

#include "Vcl.h"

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
    const char* mask = "*.wav"; // file list only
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
    // Lists the directory; raises an error with a clear message when it cannot be read.
    void SetDirectory(const QString& directory);
    void Update(); // lists the directory again
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);

    TNotifyEvent OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_directory;
    QString m_mask;
};

// The directory list: the path from the root down, then the subdirectories alphabetically.
// A double-click opens an entry; a single click only selects.
class TDirectoryListBox : public QListWidget
{
public:
    TDirectoryListBox(QWidget* parent, const TChooserProps& props);
    Q_DISABLE_COPY_MOVE(TDirectoryListBox)

    QString Directory() const { return m_directory; }
    // Moves to a directory; raises an error (the lists stay where they were) when it cannot.
    void SetDirectory(const QString& directory);
    // Opens the entry at the index as a double-click does.
    void OpenEntry(int index);

    TFileListBox* FileList = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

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
    // Shows the drive that holds the directory, without moving the lists.
    void ShowDriveOf(const QString& directory);

    TDirectoryListBox* DirList = nullptr;
};
