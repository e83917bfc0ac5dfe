#pragma once

#include "ClickableWidget.h"
#include "ControlProps.h"
#include "Events.h"
#include "TFont.h"

struct TLabelProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";
    TFont font = {};
    bool autoSize = true;  // the label sizes itself to its text
    bool wordWrap = false; // keeps its width, breaks at blanks and grows downwards
    bool visible = true;
    TCursor cursor = TCursor::Default;
    const char* hint = nullptr;
    TNotifyEvent onClick = {};
    TMouseMoveEvent onMouseMove = {};
};

// A text that paints no background of its own: its parent shows behind its letters.
class TLabel : public ClickableWidget
{
    Q_OBJECT

public:
    TLabel(QWidget* parent, const TLabelProps& props);
    Q_DISABLE_COPY_MOVE(TLabel)

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QColor FontColor() const { return m_color; }
    void SetFontColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void AdjustBounds();

    QString m_caption;
    QColor m_color;
    bool m_autoSize = true;
    bool m_wordWrap = false;
};
