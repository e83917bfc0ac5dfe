#pragma once

#include "ComponentTypes.h"

#include <QImage>
#include <QWidget>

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
class TImage : public QWidget
{
public:
    TImage(QWidget* parent, const TImageProps& props);
    Q_DISABLE_COPY_MOVE(TImage)

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    bool m_pressed = false;
};
