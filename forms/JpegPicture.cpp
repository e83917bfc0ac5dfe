#include "JpegPicture.h"

#include "ImageReaderMessages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

Q_LOGGING_CATEGORY(lcPictures, "morvando.pictures")

namespace {

// QImageReader counts its allocation limit in mebibytes: room for a picture of MaxSide by
// MaxSide pixels of four bytes, the most the reader asks for a picture within the cap.
constexpr int AllocationLimitMiB =
    (JpegPicture::MaxSide / 1024) * (JpegPicture::MaxSide / 1024) * 4;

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

    const ImageReaderMessages messages;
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
