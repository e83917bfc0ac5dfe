#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Result codes of the multimedia service; 0 is success. Every code has a text (ErrorText).
enum MciResult : std::uint32_t
{
    MciOk = 0,
    MciFileNotFound = 1,    // no such file, or a directory
    MciCannotRead = 2,      // permission denied, unreadable
    MciUnsupportedType = 3, // not a ".wav" name
    MciNotWave = 4,         // not a WAV file / truncated header / empty file
    MciBadEncoding = 5,     // a WAV encoding that cannot be played
    MciNoSoundServer = 6,   // the desktop's sound server is not reachable
    MciPlaybackFailed = 7,  // the sound server refused or dropped the stream
    MciInvalidDevice = 8,   // a device id that is not open
    MciOutOfMemory = 9,
};

using MciDeviceId = std::uint16_t;

// The desktop's multimedia service as the media player uses it: files are opened by full path,
// the device chosen by the extension. Positions and lengths are in sample frames.
class IMultimediaService
{
public:
    virtual ~IMultimediaService() = default;

    virtual std::uint32_t open(const QString& path, MciDeviceId& id) = 0;
    virtual std::uint32_t status(MciDeviceId id, std::int64_t& position, std::int64_t& length) = 0;
    virtual std::uint32_t seekToStart(MciDeviceId id) = 0;
    // Plays from the current position to the end and returns at once; onComplete runs on the
    // thread of the Qt event loop when the last sample has been played, or when the play ended
    // early (the sound server was lost, or a seek stopped it). A play while the device still
    // sounds lets it play on and only takes the new onComplete. Nothing runs after close.
    virtual std::uint32_t play(MciDeviceId id, std::function<void()> onComplete) = 0;
    virtual std::uint32_t close(MciDeviceId id) = 0;

    // A text for the operator; "Unknown error code" for a code without one.
    virtual QString errorText(std::uint32_t code) const;
};

// The service the program uses: WAV decoding with libsndfile, output through PulseAudio.
IMultimediaService& SystemMultimediaService();
