// A WAV file decoded into memory with libsndfile, within a bound on its size.
#pragma once

#include "MultimediaService.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// One WAV file decoded with libsndfile at the choice: the checks that give the operator a reason
// when a file cannot be used, then the whole sound held in memory as interleaved frames. The
// file is closed once open returns, so whatever becomes of it or its drive afterwards, the sound
// plays as it was chosen, from any frame and any number of times; libsndfile cannot seek in some
// encodings (GSM 6.10, G.721, NMS ADPCM), which memory does not care about. Needs no sound server.
class WaveFile
{
public:
    // How the samples are held, the smallest form that keeps what the file holds: every encoding
    // of 16 bits or fewer (8 and 16-bit PCM, mu-law, A-law, the ADPCM codecs, GSM 6.10, G.721)
    // decodes exactly to 16-bit integers, half the memory of floats; 24 and 32-bit integers and
    // float files are held as 32-bit floats scaled to -1..1, which keep 24 bits of depth (as much
    // as the float stream they were played through before).
    enum class SampleType
    {
        Int16,
        Float32
    };

    // The longest sound held: 5 minutes, and at most 28.8 million samples (frames x channels),
    // which is 5 minutes of 48 kHz stereo: 57.6 MB as 16-bit integers, 115.2 MB as floats. The
    // time bounds how long a choice takes to decode as well (G.721 and GSM 6.10 decode slowly).
    // A longer sound is refused with MciTooLong.
    static constexpr std::int64_t MaxSeconds = 5 * 60;
    static constexpr std::int64_t MaxSamples = MaxSeconds * 48000 * 2;

    WaveFile() = default;
    ~WaveFile() = default;
    Q_DISABLE_COPY_MOVE(WaveFile)

    // Forgets a sound already held first. A name without the ".wav" extension (any case), a file
    // that is not a WAV file, one libsndfile cannot decode, one with no sound in it and one longer
    // than the bounds above are refused with their own codes. Data that ends before its header said
    // gives the sound that could be read.
    [[nodiscard]] MciResult open(const QString& path);
    void close(); // gives the memory back
    bool isOpen() const { return m_frames > 0; }

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    std::int64_t frames() const { return m_frames; } // at least 1 while open
    SampleType sampleType() const { return m_type; }
    std::size_t frameBytes() const;
    // The samples from frame on, up to the end: frames() - frame frames of frameBytes() each.
    const void* data(std::int64_t frame = 0) const;
    // The path in the file system's encoding.
    const QByteArray& name() const { return m_name; }

private:
    int m_channels = 0;
    int m_rate = 0;
    std::int64_t m_frames = 0;
    SampleType m_type = SampleType::Int16;
    std::vector<std::int16_t> m_int16; // the one of the two that sampleType names
    std::vector<float> m_float;
    QByteArray m_name;
};
