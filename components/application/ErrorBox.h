#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The error box: modal, the message with a full stop added, an error icon, one OK button and
// the program's title as caption. At most one is open; a message arriving while one is open is
// only logged. Every message is logged, shown or not.
class ErrorBox : public QObject
{
    Q_OBJECT

public:
    explicit ErrorBox(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ErrorBox)

    // The text the box shows for a message.
    static QString Text(const QString& message);

    // Logs the message and shows it; returns once the operator has closed the box.
    void Show(const QString& caption, const QString& message);
    // Shows the message from the event loop, so that the caller's handler runs on.
    void ShowLater(const QString& caption, const QString& message);
    bool IsOpen() const { return m_open; }

    // Tests replace the box: the hook gets each text that would have been shown.
    std::function<void(const QString&)> Hook;

private:
    bool m_open = false;
};
