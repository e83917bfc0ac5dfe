#pragma once

#include "MultimediaService.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct sf_private_tag; // libsndfile's SNDFILE

// One WAV file opened for reading with libsndfile: the checks that give the operator a reason
// when a file cannot be used, and its sound as interleaved 32-bit float frames, integer
// encodings scaled to -1..1 and float files kept as they are. Needs no sound server.
class WaveFile
{
public:
    WaveFile() = default;
    ~WaveFile();
    Q_DISABLE_COPY_MOVE(WaveFile)

    // Closes a file already open first. A name without the ".wav" extension (any case), a file
    // that is not a WAV file and one libsndfile cannot decode are refused with their own codes.
    [[nodiscard]] MciResult open(const QString& path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    // As the header says; the data may end sooner, which read() then shows.
    std::int64_t frames() const { return m_frames; }
    // The path in the file system's encoding.
    const QByteArray& name() const { return m_name; }

    bool seek(std::int64_t frame);
    // Reads up to count frames into samples (room for count * channels() floats); returns how
    // many were read, fewer only where the data ends or cannot be read.
    std::int64_t read(float* samples, std::int64_t count);

private:
    sf_private_tag* m_file = nullptr;
    int m_channels = 0;
    int m_rate = 0;
    std::int64_t m_frames = 0;
    QByteArray m_name;
};
