#pragma once

#include "TFont.h"

#include <QGroupBox>

struct TGroupBoxProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";
    TFont font = {};
};

// A framed box whose caption interrupts the top of its frame; it takes its parent's colour.
class TGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    TGroupBox(QWidget* parent, const TGroupBoxProps& props);
    Q_DISABLE_COPY_MOVE(TGroupBox)

    QColor FontColor() const { return m_fontColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fontColor;
};
