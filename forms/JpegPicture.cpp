#include "JpegPicture.h"

#include <QFile>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg's error manager extended with the jump target of the running decode and the first
// message it produced. Fatal errors jump back instead of calling exit(); warnings, which
// libjpeg raises for damaged or truncated data it would otherwise paper over, are remembered
// and fail the decode at the end.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool hasMessage;
};

void KeepFirstMessage(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->hasMessage)
        return;
    (*cinfo->err->format_message)(cinfo, err->message);
    err->hasMessage = true;
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    // The fatal message replaces any earlier warning: it is the one that explains the failure.
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->hasMessage = false;
    KeepFirstMessage(cinfo);
    std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        ++cinfo->err->num_warnings;
        KeepFirstMessage(cinfo);
    }
    // Trace messages (level >= 0) are of no interest.
}

// What the decode needs from the C++ side; plain data so that a longjmp skips no destructor.
struct Target
{
    QImage* image;
    char message[JMSG_LENGTH_MAX];
};

// Gives the target an image of the decoded size; false when the memory cannot be had.
bool Allocate(Target* target, JDIMENSION width, JDIMENSION height, bool grey)
{
    *target->image = QImage(static_cast<int>(width), static_cast<int>(height),
                            grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    return !target->image->isNull();
}

void SetMessage(Target* target, const char* text)
{
    std::snprintf(target->message, sizeof target->message, "%s", text);
}

// Decodes into *target->image. Only C objects live in this frame: a longjmp back here leaves
// nothing undestroyed. The image is made in Allocate, which returns before libjpeg runs again.
bool DecodeInto(const unsigned char* data, unsigned long size, Target* target)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        SetMessage(target, err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);

    const char* refusal = nullptr;
    if (cinfo.data_precision != 8)
        refusal = "only 8-bit samples are supported";
    else if (cinfo.num_components == 3 &&
             (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB))
        cinfo.out_color_space = JCS_RGB;
    else if (cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        refusal = "only colour (3 components) and grey (1 component) pictures are supported";
    if (!refusal &&
        (cinfo.image_width == 0 || cinfo.image_height == 0 ||
         cinfo.image_width > JpegPicture::MaxSide || cinfo.image_height > JpegPicture::MaxSide))
        refusal = "the picture's dimensions are out of range";
    if (refusal) {
        jpeg_destroy_decompress(&cinfo);
        SetMessage(target, refusal);
        return false;
    }

    jpeg_start_decompress(&cinfo);
    if (!Allocate(target, cinfo.output_width, cinfo.output_height,
                  cinfo.out_color_components == 1)) {
        jpeg_destroy_decompress(&cinfo);
        SetMessage(target, "not enough memory for the picture");
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = target->image->scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool clean = err.pub.num_warnings == 0;
    if (!clean)
        SetMessage(target, err.message);
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

} // namespace

JpegPicture JpegPicture::Decode(const QByteArray& bytes)
{
    JpegPicture result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("the file is empty");
        return result;
    }
    QImage image;
    Target target{&image, {}};
    if (!DecodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()),
                    static_cast<unsigned long>(bytes.size()), &target)) {
        result.error = QString::fromLocal8Bit(target.message);
        return result;
    }
    result.image = image.format() == QImage::Format_RGB888
                       ? image
                       : image.convertToFormat(QImage::Format_RGB888);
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
        std::fprintf(stderr, "morvando: the picture '%s' cannot be shown: %s\n",
                     path.toLocal8Bit().constData(), picture.error.toLocal8Bit().constData());
    return picture.image;
}
