#pragma once

#include "ClickableWidget.h"
#include "ControlProps.h"
#include "Events.h"
#include "TFont.h"

enum class TBevel
{
    None,
    Raised,
    Lowered
};
// The edge the system draws around a panel's client area.
enum class TPanelEdge
{
    None,
    Flat,
    ClientEdge
};
enum class TAlign
{
    None,
    Client
};

struct TPanelProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    TAlign align = TAlign::None;
    const char* caption = "";
    TFont font = {};
    QColor color = QColor(); // invalid: clBtnFace
    // Paints its own colour; otherwise what lies behind shows through (the themed look).
    bool paintsColor = false;
    TPanelEdge edge = TPanelEdge::None;
    TBevel bevelOuter = TBevel::Raised;
    TBevel bevelInner = TBevel::None;
    int bevelWidth = 1;
    int borderWidth = 0;
    TCursor cursor = TCursor::Default;
    const char* hint = nullptr;
    TNotifyEvent onClick = {};
    TMouseMoveEvent onMouseMove = {};
};

class TPanel : public ClickableWidget
{
    Q_OBJECT

public:
    TPanel(QWidget* parent, const TPanelProps& props);
    Q_DISABLE_COPY_MOVE(TPanel)

    QString Caption() const { return m_caption; }
    QColor Color() const { return m_color; }
    bool PaintsColor() const { return m_paintsColor; }
    // Top-left of the client area, inside the system-drawn edge.
    QPoint ClientOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QColor m_color;
    QColor m_fontColor;
    bool m_paintsColor = false;
    TPanelEdge m_edge = TPanelEdge::None;
    TBevel m_outer = TBevel::Raised;
    TBevel m_inner = TBevel::None;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    bool m_alignClient = false;
};
