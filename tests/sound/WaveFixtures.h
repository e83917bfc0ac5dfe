#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Sound files made at test time: tones written with libsndfile, and hand-made WAV bytes.
namespace wavefixtures {

// A sine tone of `seconds`; amplitudes[c] is the peak of channel c (1.0 is full scale).
bool writeTone(const QString& path, int format, int rate, const std::vector<double>& amplitudes,
               double seconds, double frequency = 440.0);

// The 44-byte header of a plain WAV file whose data chunk claims dataBytes.
QByteArray waveHeader(std::uint16_t formatTag, int channels, int rate, int bitsPerSample,
                      std::uint32_t dataBytes);

bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace wavefixtures
