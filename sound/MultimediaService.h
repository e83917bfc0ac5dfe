#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Result codes of the multimedia service; 0 is success. Every code has a text (errorText).
enum MciResult : std::uint32_t
{
    MciOk = 0,
    MciFileNotFound = 1,    // no such file, or a directory
    MciCannotRead = 2,      // permission denied, unreadable
    MciUnsupportedType = 3, // not a ".wav" name
    MciNotWave = 4,         // not a WAV file / truncated header / no sound in it
    MciBadEncoding = 5,     // a WAV encoding that cannot be played
    MciNoSoundServer = 6,   // the desktop's sound server is not reachable or does not answer
    MciPlaybackFailed = 7,  // the sound server refused or dropped the stream
    MciInvalidDevice = 8,   // a device id that is not open
    MciOutOfMemory = 9,
    MciTooLong = 10, // longer than a bell's sound may be (WaveFile::MaxSeconds, MaxSamples)
};

using MciDeviceId = std::uint16_t;

// How a play ended: MciOk when its last sample was played or a seek or close stopped it, else
// why it could not start or went silent.
using MciPlayEnd = std::function<void(MciResult)>;

// The desktop's multimedia service as the media player uses it: files are opened by full path,
// the device chosen by the extension. Positions and lengths are in sample frames.
class IMultimediaService
{
public:
    virtual ~IMultimediaService() = default;

    // Open returns when the file's sound is held, so that each play finds it as it was chosen
    // whatever becomes of the file afterwards; close returns when the sound is released.
    [[nodiscard]] virtual MciResult open(const QString& path, MciDeviceId& id) = 0;
    [[nodiscard]] virtual MciResult status(MciDeviceId id, std::int64_t& position,
                                           std::int64_t& length) = 0;
    [[nodiscard]] virtual MciResult seekToStart(MciDeviceId id) = 0;
    // Starts a play from the current position to the end and returns at once, before the sound
    // server has been reached; only an id that is not open is refused here. onEnd runs once, on
    // the thread of the Qt event loop, when the play has ended, with how it ended. A play while
    // the device still sounds (or is still reaching the server) lets it play on and only takes
    // the new onEnd. Nothing runs after close.
    [[nodiscard]] virtual MciResult play(MciDeviceId id, MciPlayEnd onEnd) = 0;
    [[nodiscard]] virtual MciResult close(MciDeviceId id) = 0;

    // A text for the operator; "Unknown error code" for a code without one.
    virtual QString errorText(MciResult code) const;
};

// The service the program uses: a PulseWaveService, made at the first call.
IMultimediaService& SystemMultimediaService();
