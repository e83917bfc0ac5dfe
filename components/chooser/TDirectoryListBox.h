#pragma once

#include "Events.h"
#include "TChooserList.h"

class TFileListBox;

// The directory list: the path from the root down, then the subdirectories alphabetically.
// A double-click opens an entry; a single click only selects.
class TDirectoryListBox : public TChooserList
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
    // Runs after every change of the directory; the drive selector chained to the list uses it.
    TNotifyEvent OnChange;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_directory;
    QStringList m_paths; // the directory each entry stands for
};
