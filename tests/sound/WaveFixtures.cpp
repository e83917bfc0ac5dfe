/*
 * Produces test audio by two separate routes. writeTone computes a sine and has libsndfile encode
 * it in the format the caller names, while waveHeader only builds bytes in memory, to which a
 * caller can add samples before storing them with writeBytes. The functions share no state, and
 * the two that write files return false on failure.
 */
#include "WaveFixtures.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace wavefixtures {

bool writeTone(const QString& path, int format, int rate, const std::vector<double>& amplitudes,
               double seconds, double frequency)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = static_cast<int>(amplitudes.size());
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<float> samples(frames * amplitudes.size());
    for (std::size_t i = 0; i < frames; ++i) {
        const double wave = std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate);
        for (std::size_t c = 0; c < amplitudes.size(); ++c)
            samples[i * amplitudes.size() + c] = static_cast<float>(amplitudes[c] * wave);
    }
    const bool written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames)) ==
                         static_cast<sf_count_t>(frames);
    // sf_close stands first so that the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

QByteArray waveHeader(std::uint16_t formatTag, int channels, int rate, int bitsPerSample,
                      std::uint32_t dataBytes)
{
    QByteArray header;
    // Low byte first, as RIFF requires: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
    const auto put = [&header](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const int blockAlign = channels * bitsPerSample / 8;
    header.append("RIFF");
    // The RIFF size excludes the 8 bytes up to its own end, so 44 - 8 = 36 header bytes count.
    put(36 + dataBytes, 4);
    header.append("WAVEfmt ");
    put(16, 4);
    put(formatTag, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * blockAlign), 4);
    put(static_cast<std::uint32_t>(blockAlign), 2);
    put(static_cast<std::uint32_t>(bitsPerSample), 2);
    header.append("data");
    put(dataBytes, 4);
    return header;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace wavefixtures
