#pragma once

#include "Events.h"
#include "TFont.h"

// The properties of the sound chooser's controls (drive selector, directory list, file list).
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

// Font and colours of a chooser control; its selection stays visible without the focus.
void ApplyChooserLook(QWidget* control, const TChooserProps& props);
