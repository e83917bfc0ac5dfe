#pragma once

#include "Events.h"
#include "TChooserList.h"

// The file list: the current directory's regular files whose names match the mask (letter
// case ignored; no directories, no hidden files), sorted, by bare name.
class TFileListBox : public TChooserList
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

private:
    void List(const QString& directory);

    QString m_directory;
    QStringList m_masks;
};
