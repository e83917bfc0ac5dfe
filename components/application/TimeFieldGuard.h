#pragma once

#include <QObject>

class QWidget;

// A press or wheel turn that would move the focus out of the time field being visited goes
// through only when the field's check lets the focus go; the field then takes it back and the
// press or turn is dropped. Installed on the application, it sees every press and turn first.
class TimeFieldGuard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool MayLeaveTimeField(QWidget* target, Qt::FocusPolicy policy);
};
