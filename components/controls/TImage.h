#pragma once

#include "ClickableWidget.h"
#include "ControlProps.h"
#include "Events.h"

#include <QImage>

struct TImageProps
{
    const char* name;
    int left = 0, top = 0, width = 0, height = 0;
    TCursor cursor = TCursor::Default;
    const char* hint = nullptr;
    TNotifyEvent onClick = {};
};

// A picture drawn at its own size from the control's top-left corner, cut at the control's
// edges; where it is smaller, whatever lies beneath shows through.
class TImage : public ClickableWidget
{
    Q_OBJECT

public:
    TImage(QWidget* parent, const TImageProps& props);
    Q_DISABLE_COPY_MOVE(TImage)

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
