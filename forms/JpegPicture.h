#pragma once

#include <QByteArray>
#include <QImage>
#include <QLoggingCategory>
#include <QString>

// Where the windows report a picture they cannot show.
Q_DECLARE_LOGGING_CATEGORY(lcPictures)

// A picture read from JPEG data by Qt's JPEG reader: the image, or a null image and the reason
// it could not be read. Reading never ends the program, whatever the bytes hold.
struct JpegPicture
{
    QImage image;  // Format_RGB32 for a colour picture, Format_Grayscale8 for a grey one
    QString error; // empty when the picture was read

    // Pictures wider or taller than this are refused before any pixel memory is taken.
    static constexpr int MaxSide = 8192;

    // Accepts JPEG data only, whatever another reader could make of the bytes. A truncated or
    // damaged stream is an error, not a partly grey picture.
    static JpegPicture Decode(const QByteArray& bytes);
    // Reads a file or a Qt resource (":/...") and decodes it; a missing file is an error.
    static JpegPicture Load(const QString& path);
};

// Loads a picture for a window. On failure returns a null image and logs one warning line:
// "morvando.pictures: the picture '<path>' cannot be shown: <reason>".
QImage LoadPictureOrReport(const QString& path);
