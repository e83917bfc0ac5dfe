// What the sound server says of its outputs: the default sink, mutes and volumes.
#pragma once

#include "MultimediaService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_server_info;
struct pa_stream;

// The sound server's outputs as the sound thread knows them: which sink is the default, and
// whether each sink and each stream played into one is muted or at 0 %. Subscribed to the
// server's change notices and read afresh in full at every change (outputs and streams are few),
// so that what a bell goes into is known before it rings. Used on the sound thread only.
class PulseOutputs
{
public:
    PulseOutputs() = default;
    ~PulseOutputs();
    PulseOutputs(const PulseOutputs&) = delete;
    PulseOutputs& operator=(const PulseOutputs&) = delete;

    // Runs after every complete reading.
    std::function<void()> onRead;

    // Subscribes to a ready context's changes and reads everything.
    void watch(pa_context* context);
    // Before the context goes: nothing more is read or told, and nothing is known.
    void forget();
    // Reads afresh, after the reading under way if there is one; returns the number of the
    // reading that tells the server's state as of now.
    std::uint64_t read();
    // How many readings have completed since the program started.
    std::uint64_t readings() const { return m_readings; }
    // The number of the reading under way, or of the last one when none is.
    std::uint64_t awaited() const { return m_pending > 0 ? m_readings + 1 : m_readings; }
    bool known() const { return m_known; }
    // The server is PipeWire's pulse server, which takes a stream's samples a period at a time.
    bool readsInPeriods() const { return m_readsInPeriods; }
    void takeServer(const pa_server_info* info);
    // What a sound played on stream would go into; a stream that is not ready yet (or none) goes
    // into the default sink, as the program's streams name no sink.
    SoundOutput into(pa_stream* stream) const;

    struct Callbacks; // the server's answers; known only to PulseOutputs.cpp

private:
    struct Sink
    {
        std::string name;
        bool muted = false;
        bool silent = false;
    };
    struct Input
    {
        std::uint32_t sink = 0;
        bool muted = false;
        bool silent = false;
    };
    struct Reading
    {
        std::string defaultSink;
        std::map<std::uint32_t, Sink> sinks;
        std::map<std::uint32_t, Input> inputs;
    };

    void begin();
    void track(pa_operation* operation);
    void part(); // one of the reading's three answers is complete

    pa_context* m_context = nullptr;
    std::vector<pa_operation*> m_operations;
    int m_pending = 0;    // answers still due for the reading under way
    bool m_again = false; // a change came during the reading: read once more after it
    bool m_known = false;
    bool m_readsInPeriods = false;
    std::uint64_t m_readings = 0;
    Reading m_current;
    Reading m_next;
};
