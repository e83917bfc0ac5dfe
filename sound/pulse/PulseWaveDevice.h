// One open sound of PulseWaveService, as its two threads see it.
#pragma once

#include "PulseWaveService.h"
#include "ReadPeriod.h"
#include "ServerTimeAverage.h"
#include "WaveFile.h"

#include <QLoggingCategory>

#include <vector>

struct pa_operation;

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// One open sound. Its window-side state is guarded by the service's mutex; the rest belongs to
// the sound thread from the moment open hands the device over.
struct PulseWaveService::Device
{
    PulseWaveService* service = nullptr;
    MciDeviceId id = 0;
    std::int64_t frames = 0; // the sound's length; set by open, then read-only

    struct Shared
    {
        bool busy = false;     // a play is reaching the server or sounding
        bool released = false; // the sound thread has let go of the sound
        // Bumped by every seek: what the sound thread says about an older play is ignored.
        std::uint64_t generation = 1;
        MciPlayEnd onEnd;
        std::int64_t position = 0;
        std::int64_t playStart = 0;
        SoundOutput output; // what a play now would go into, as the sound thread last saw it
        MciPlayHeard heard; // told when a play's first sample was heard

        // A play readied to be heard at a given moment (cue), until a play() of the window
        // takes it up: that play is then busy, with the cue's number as takenId, and the next
        // cue can be readied while it sounds.
        enum class Cue
        {
            None,
            Waiting, // its sound has not gone to the server: it can be withdrawn
            Sent,    // its sound has gone to the server and plays whole
            Ended,   // it played to its end before any play() took it up
        };
        Cue cue = Cue::None;
        std::chrono::steady_clock::time_point cueAt{}; // its moment
        std::uint64_t cueId = 0;   // names it: each cue gets the next number, from 1
        std::uint64_t takenId = 0; // the cue the busy play took up; 0 when it took none
    } shared;

    // The sound thread's own. Between bells the device has no stream: a corked one would set
    // the output's latency all day, for every program on it. One is made ready, corked and
    // holding silence, for a bell readied seconds ahead, and a play without one makes its own.
    enum class Phase
    {
        Idle,      // no stream
        Preparing, // a corked stream is being made for a readied bell (or an output check)
        Prepared,  // that stream is ready
        Waiting,   // a play waits for the connection
        Starting,  // a play waits for its stream
        Sounding,  // uncorked
    };
    // Decoded by open on the window thread before the device is handed over, then only read;
    // freed by the sound thread when the device is released.
    WaveFile sound;
    std::int64_t written = 0;   // frames of the sound written to the stream, counted from its start
    std::int64_t playStart = 0; // where the stream's sound begins
    bool atEnd = false;         // the last play ended: a play without a seek finds nothing to play
    bool allWritten = false;    // the stream holds the sound up to its last frame
    bool answered = false;      // the server has taken up the play since it was uncorked
    std::uint64_t generation = 0;
    Phase phase = Phase::Idle;
    // Waiting: since when, and whether the server had been lost by then (a play then waits for
    // a connection to a server that may come back only much later).
    std::chrono::steady_clock::time_point waitingSince{};
    bool waitingAfterLoss = false;
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    // The questions of where the stream stands still out; they go with the stream, so that no
    // late answer reaches a device that was closed meanwhile.
    std::vector<pa_operation*> timingAsked;
    // Preparing and Starting: ready by; Sounding: heard from by.
    std::chrono::steady_clock::time_point deadline{};
    // Sounding: an output that has not started the stream by then, while the server answers,
    // does not play; until then it may be waking.
    std::chrono::steady_clock::time_point wakeBy{};
    // Sounding, a cued play: its place is taken from reports made from PlaceLead before its
    // moment on.
    bool placeTimingFresh = false;
    std::chrono::steady_clock::time_point topUpAt{}; // Sounding: written ahead again by
    std::int64_t readIndex = 0; // Sounding: how far the server has been seen to play
    // Sounding: when the server last answered a request about the stream, whether or not its
    // output played meanwhile.
    std::chrono::steady_clock::time_point repliedAt{};
    // The server's period, from its read steps over the streams of one connection and output:
    // forgotten when the connection is made again or the stream moves to another output.
    ReadPeriod period;

    // The stream's frames are the silence in front of the sound, then the sound from playStart:
    // silence is written only for a cued play, whose sound is placed so that its first sample
    // is heard at the cue's moment.
    std::int64_t silence = 0; // frames of silence written in front of the sound
    std::int64_t soundAt = 0; // the stream frame the sound starts at; -1 while not yet known
    bool silentFront = false; // the stream made ready holds silence for a cue, not the sound
    // The stream made ready was made for an output check, which needs the server's word on a
    // stream of the program's (muted in the desktop's volume settings, say); let go once the
    // check is answered, unless a bell has taken it up by then.
    bool probe = false;
    std::chrono::steady_clock::time_point probeReadAt{}; // its state read then, once it is ready
    std::int64_t failedWrites = 0; // writes the server refused, not counted as written
    // Sounding: the cue the stream plays, in one state.
    enum class StreamCue
    {
        None,    // the play came from no cue: its sound starts at once
        Placing, // silence goes out while the sound's place follows the server's reports
        Placed,  // the sound's place is fixed and it is written
        Dropped, // withdrawn before it was placed (or the clock was set): the stream is let go
    };
    StreamCue streamCue = StreamCue::None;
    // The sound's place is fixed and it may be written.
    bool placed() const { return streamCue == StreamCue::None || streamCue == StreamCue::Placed; }
    bool heardTold = false; // the play's first sample has been reported heard
    // A cue taken from the window: started CueLead before its moment, once the stream is ready.
    bool cuePending = false;
    std::chrono::steady_clock::time_point cueAt{};
    std::uint64_t cueId = 0;
    std::int64_t cueWallOffset = 0;    // wallLessSteady() when it was readied
    std::int64_t streamWallOffset = 0; // the same, of the cue the stream now plays
    // The cue the stream now plays; a cue for the next moment may already wait.
    std::chrono::steady_clock::time_point streamCueAt{};
    std::uint64_t streamCueId = 0;
    // Sounding: when the stream was started.
    std::chrono::steady_clock::time_point startedAt{};
    // Sounding: the server's reports of the stream's time heard, as offsets from the steady
    // clock; the last one's date, as the server gave it.
    std::chrono::system_clock::time_point lastReport{};
    ServerTimeAverage timing;
};
