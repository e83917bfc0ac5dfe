/*
 * Replaces Qt's process-wide message handler while at least one object lives, and keeps the first
 * image reader message for the object of the thread it came from. The mutex guards the user count
 * and the previous handler. The catcher is per thread, so threads can read pictures side by side,
 * each with one object at a time.
 */
#include "ImageReaderMessages.h"

#include <QMutexLocker>

#include <cstdio>
#include <cstring>

namespace {

bool FromAReader(const QMessageLogContext& context)
{
    static constexpr char Prefix[] = "qt.gui.imageio";
    return context.category && std::strncmp(context.category, Prefix, sizeof Prefix - 1) == 0;
}

} // namespace

ImageReaderMessages::ImageReaderMessages()
{
    t_catcher = this;
    QMutexLocker lock(&s_mutex);
    if (s_users++ == 0)
        s_previous = qInstallMessageHandler(Catch);
}

ImageReaderMessages::~ImageReaderMessages()
{
    {
        QMutexLocker lock(&s_mutex);
        if (--s_users == 0)
            qInstallMessageHandler(s_previous);
    }
    t_catcher = nullptr;
}

void ImageReaderMessages::Catch(QtMsgType type, const QMessageLogContext& context,
                                const QString& message)
{
    if (t_catcher && FromAReader(context)) {
        if (t_catcher->m_first.isEmpty())
            t_catcher->m_first = message;
        return;
    }
    QtMessageHandler previous = nullptr;
    {
        // Copied under the lock but called after it, so the other handler never runs with the
        // mutex held.
        QMutexLocker lock(&s_mutex);
        previous = s_previous;
    }
    if (previous)
        previous(type, context, message);
    else // logging from inside the handler would come back here
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}
