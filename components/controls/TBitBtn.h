#pragma once

#include "ControlProps.h"
#include "Events.h"
#include "TFont.h"

#include <QPushButton>

enum class TBitBtnKind
{
    OK,
    Ignore
};

struct TBitBtnProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    TBitBtnKind kind = TBitBtnKind::OK;
    const char* caption = nullptr; // nullptr: the kind's own caption
    TFont font = {};
    bool enabled = true;
    TCursor cursor = TCursor::Default;
    const char* hint = nullptr;
    TNotifyEvent onClick = {};
};

// A push button with an 18 x 18 glyph left of its caption, the two centred together. Kind OK
// makes it its window's default button.
class TBitBtn : public QPushButton
{
    Q_OBJECT

public:
    TBitBtn(QWidget* parent, const TBitBtnProps& props);
    Q_DISABLE_COPY_MOVE(TBitBtn)

    QString Caption() const { return text(); }
    TBitBtnKind Kind() const { return m_kind; }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // A click as the operator makes it: runs the handler through the dispatch point.
    void Click();

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TBitBtnKind m_kind;
    QColor m_fontColor;
};
