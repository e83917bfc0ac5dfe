#pragma once

#include "ChooserLook.h"

#include <QListWidget>

// What the directory list and the file list share: single selection, entries of a fixed
// height, indented by their level, no focus rectangle; Enter is left to the window's default
// button.
class TChooserList : public QListWidget
{
public:
    // The indentation level of an entry, in steps of 8 pixels.
    static constexpr int LevelRole = Qt::UserRole;

    TChooserList(QWidget* parent, const TChooserProps& props);
    Q_DISABLE_COPY_MOVE(TChooserList)

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
