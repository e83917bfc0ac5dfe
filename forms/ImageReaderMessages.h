#pragma once

#include <QMessageLogContext>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Qt's image readers tell what is wrong with a picture only through their logging categories,
// and the JPEG reader hands back a damaged picture, patched up with grey, as a success with a
// warning. While a picture is read, the readers' messages on the reading thread are caught here
// as the reason instead of going to stderr; every other message goes on to the handler that
// was installed before.
class ImageReaderMessages
{
public:
    ImageReaderMessages();
    ~ImageReaderMessages();
    ImageReaderMessages(const ImageReaderMessages&) = delete;
    ImageReaderMessages& operator=(const ImageReaderMessages&) = delete;

    // The readers' first message since this object was made; empty when they said nothing.
    const QString& First() const { return m_first; }

private:
    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static inline QMutex s_mutex;
    static inline int s_users = 0;
    static inline QtMessageHandler s_previous = nullptr;
    static inline thread_local ImageReaderMessages* t_catcher = nullptr;
    QString m_first;
};
