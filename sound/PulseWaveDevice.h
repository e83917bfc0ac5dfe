#pragma once

#include "PulseWaveService.h"

#include <sndfile.h>

#include <vector>

struct pa_operation;

// One open WAV file. Its window-side state is guarded by the service's mutex; the rest belongs
// to the sound thread from the moment open hands the device over.
struct PulseWaveService::Device
{
    PulseWaveService* service = nullptr;
    MciDeviceId id = 0;
    std::int64_t fileFrames = 0; // as the header says; set by open, then read-only

    struct Shared
    {
        bool busy = false;     // a play is reaching the server or sounding
        bool released = false; // the sound thread has closed the file
        // Bumped by every seek: what the sound thread says about an older play is ignored.
        std::uint64_t generation = 1;
        MciPlayEnd onEnd;
        std::int64_t position = 0;
        std::int64_t length = 0; // cut down when the data ends before its header said
        std::int64_t playStart = 0;
    } shared;

    // The sound thread's own.
    enum class Phase
    {
        Idle,
        Waiting,
        Starting,
        Sounding
    };
    SNDFILE* file = nullptr;
    SF_INFO info{};
    QByteArray name;
    std::int64_t length = 0;    // frames
    std::int64_t decoded = 0;   // frames read from the file so far
    std::int64_t playStart = 0; // where the current play began
    std::uint64_t generation = 0;
    Phase phase = Phase::Idle;
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    std::chrono::steady_clock::time_point deadline{}; // Starting: ready by; Sounding: heard from by
    std::vector<float> buffer;
};
