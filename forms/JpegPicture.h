#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A picture read from JPEG data by libjpeg: the image, or a null image and the reason it could
// not be read. Decoding never ends the program, whatever the bytes hold.
struct JpegPicture
{
    QImage image;  // Format_RGB888 when the picture decoded
    QString error; // empty when the picture decoded

    // Pictures wider or taller than this are refused before any pixel memory is taken.
    static constexpr int MaxSide = 8192;

    // Accepts 8-bit baseline or progressive JPEGs with three colour components or one grey one.
    // A truncated or damaged stream is an error, not a partly grey picture.
    static JpegPicture Decode(const QByteArray& bytes);
    // Reads a file or a Qt resource (":/...") and decodes it; a missing file is an error.
    static JpegPicture Load(const QString& path);
};

// Loads a picture for a window. On failure returns a null image and writes one line to stderr:
// "morvando: the picture '<path>' cannot be shown: <reason>".
QImage LoadPictureOrReport(const QString& path);
