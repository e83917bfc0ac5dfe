#include "JpegPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcPictures, "morvando.pictures")

namespace {

// QImageReader counts its allocation limit in mebibytes: room for a picture of MaxSide by
// MaxSide pixels of four bytes, the most the reader asks for a picture within the cap.
constexpr int AllocationLimitMiB =
    (JpegPicture::MaxSide / 1024) * (JpegPicture::MaxSide / 1024) * 4;

// Qt's image readers tell what is wrong with a picture only through their logging categories,
// and the JPEG reader hands back a damaged picture, patched up with grey, as a success with a
// warning. While a picture is read, the readers' messages on the reading thread are caught here
// as the reason instead of going to stderr; every other message goes on to the handler that
// was installed before.
class ReaderMessages
{
public:
    ReaderMessages()
    {
        t_catcher = this;
        QMutexLocker lock(&s_mutex);
        if (s_users++ == 0)
            s_previous = qInstallMessageHandler(Catch);
    }
    ~ReaderMessages()
    {
        {
            QMutexLocker lock(&s_mutex);
            if (--s_users == 0)
                qInstallMessageHandler(s_previous);
        }
        t_catcher = nullptr;
    }
    ReaderMessages(const ReaderMessages&) = delete;
    ReaderMessages& operator=(const ReaderMessages&) = delete;

    // The readers' first message since this object was made; empty when they said nothing.
    const QString& First() const { return m_first; }

private:
    static bool FromAReader(const QMessageLogContext& context)
    {
        static constexpr char Prefix[] = "qt.gui.imageio";
        return context.category && std::strncmp(context.category, Prefix, sizeof Prefix - 1) == 0;
    }

    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (t_catcher && FromAReader(context)) {
            if (t_catcher->m_first.isEmpty())
                t_catcher->m_first = message;
            return;
        }
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&s_mutex);
            previous = s_previous;
        }
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n",
                         qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }

    static inline QMutex s_mutex;
    static inline int s_users = 0;
    static inline QtMessageHandler s_previous = nullptr;
    static inline thread_local ReaderMessages* t_catcher = nullptr;
    QString m_first;
};

} // namespace

JpegPicture JpegPicture::Decode(const QByteArray& bytes)
{
    JpegPicture result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("the file is empty");
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Named, the format is not guessed from the content: only a JPEG is read.
    QImageReader reader(&buffer, QByteArrayLiteral("jpeg"));
    QImageReader::setAllocationLimit(AllocationLimitMiB);

    const ReaderMessages messages;
    const QSize size = reader.size();
    if (size.width() > MaxSide || size.height() > MaxSide) {
        result.error = QStringLiteral("the picture's dimensions are out of range");
        return result;
    }
    QImage image = reader.read();
    if (image.isNull() || !messages.First().isEmpty()) {
        result.error = messages.First().isEmpty() ? reader.errorString() : messages.First();
        return result;
    }
    result.image = std::move(image);
    return result;
}

JpegPicture JpegPicture::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        JpegPicture result;
        result.error = QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
        return result;
    }
    return Decode(file.readAll());
}

QImage LoadPictureOrReport(const QString& path)
{
    JpegPicture picture = JpegPicture::Load(path);
    if (!picture.error.isEmpty())
        qCWarning(lcPictures, "the picture '%ls' cannot be shown: %ls", qUtf16Printable(path),
                  qUtf16Printable(picture.error));
    return picture.image;
}
