// The multimedia service the media player plays through: its calls, results and texts.
#pragma once

#include <QString>

#include <chrono>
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
    MciOutputNotPlaying = 11, // the server answers, but its output takes no sound (suspended)
};

using MciDeviceId = std::uint16_t;

// How a play ended: MciOk when its last sample was played or a seek or close stopped it, else
// why it could not start or went silent.
using MciPlayEnd = std::function<void(MciResult)>;

// When a play's first sample was heard (on the steady clock), as the sound server reported it.
using MciHeardAt = std::chrono::steady_clock::time_point;
using MciPlayHeard = std::function<void(MciHeardAt)>;

// Whether a sound played now would be heard, as the sound server last told it.
enum class OutputState
{
    Unknown,      // no answer from the server yet, or no server
    Audible,      // neither the output nor the program's stream on it is muted or at 0 %
    SinkMuted,    // the output (the server's sink) is muted
    SinkSilent,   // the output's volume is at 0 %
    StreamMuted,  // the program's own stream on the output is muted
    StreamSilent, // the program's own stream is at 0 %
};

// The output a sound goes into: its state and the sink's name on the server (empty when not
// known).
struct SoundOutput
{
    OutputState state = OutputState::Unknown;
    QString sink;

    bool operator==(const SoundOutput&) const = default;
};

using OutputNotice = std::function<void(const SoundOutput&)>;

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

    // Readies the next play so that its first sample is heard at `at`, a moment up to a few
    // seconds ahead: seconds before it, the sound starts to go out with silence in front, which
    // wakes an output that sleeps, and is placed by the server's own report. Returns at once and
    // reports nothing; a cue that cannot be met is dropped, and the play then starts when it is
    // called. The play() called at `at` (or up to a few seconds after it) takes the cue up instead
    // of starting the sound again; until then the cue can be withdrawn.
    virtual void cue(MciDeviceId id, MciHeardAt at);
    // Withdraws a cue no play will take up. False when nothing of it was heard or will be; true
    // when it came too late: the sound had gone to the server and plays, or played, whole.
    virtual bool withdrawCue(MciDeviceId id);
    // heard runs, on the thread of the Qt event loop, once for each play of the device whose
    // first sample the server reports as heard. Nothing runs after close.
    virtual void tellHeard(MciDeviceId id, MciPlayHeard heard);

    // What a play of the device now would go into, as last known; never waits. Unknown for an id
    // that is not open.
    [[nodiscard]] virtual SoundOutput output(MciDeviceId id) const = 0;
    // The same, told as soon as it is known, and returns at once; only an id that is not open is
    // refused. notice runs once, on the thread of the Qt event loop, with the answer: at once
    // from what the server last told when that is up to date, else once the server has told
    // (Unknown when it cannot). Nothing runs after close.
    [[nodiscard]] virtual MciResult checkOutput(MciDeviceId id, OutputNotice notice) = 0;

    // A text for the operator; "Unknown error code" for a code without one.
    virtual QString errorText(MciResult code) const;
};

// For the operator: why the bells will not be heard; empty when nothing is known to be wrong.
QString OutputWarning(OutputState state);
// For the bell log: what kind of silence a bell went into, e.g. "into a muted output (sink bell
// muted)"; empty when it was heard or nothing is known.
QString OutputNote(const SoundOutput& output);

// The service the program uses: a PulseWaveService, made at the first call.
IMultimediaService& SystemMultimediaService();
