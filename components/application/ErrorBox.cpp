/*
 * Logs each error, then hands it to Hook or shows it in a modal box. ShowLater only queues a call
 * of Show.
 */
#include "ErrorBox.h"

#include "BellLog.h"

#include <QMessageBox>
#include <QMetaObject>

ErrorBox::ErrorBox(QObject* parent) : QObject(parent) {}

QString ErrorBox::Text(const QString& message)
{
    // Characters up to '.' in code order, such as '!', stay as the ending; letters and digits get
    // the stop.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ErrorBox::Show(const QString& caption, const QString& message)
{
    const QString text = Text(message);
    BellLog::Failure(text);
    if (Hook) {
        Hook(text);
        return;
    }
    if (m_open)
        return;
    // Set before exec, whose event loop can bring in another Show.
    m_open = true;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    m_open = false;
}

void ErrorBox::ShowLater(const QString& caption, const QString& message)
{
    QMetaObject::invokeMethod(
        this, [this, caption, message] { Show(caption, message); }, Qt::QueuedConnection);
}
