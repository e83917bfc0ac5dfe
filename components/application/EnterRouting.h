#pragma once

#include <QObject>

// Enter pressed on a control that is not a button acts on its window's default button. Installed
// on the application, it sees every key before the control does.
class EnterRouting : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
