// The sound server's outputs, read on the sound thread at every change notice.
#include "PulseOutputs.h"

#include <cstring>

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

// 0 % on every channel: nothing of the sound is left, as with a mute.
bool silent(const pa_cvolume& volume)
{
    // The loudest channel decides: left at 0 % and right at 40 % gives a maximum of 40 %, which is
    // not silent. An invalid volume never counts as silent.
    return pa_cvolume_valid(&volume) && pa_cvolume_max(&volume) == PA_VOLUME_MUTED;
}

} // namespace

// Nested so that these plain functions, which the C library can call, reach the private members;
// each gets the PulseOutputs as its user data.
struct PulseOutputs::Callbacks
{
    static void onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self)
    {
        static_cast<PulseOutputs*>(self)->read();
    }
    static void onServer(pa_context*, const pa_server_info* info, void* self)
    {
        auto* outputs = static_cast<PulseOutputs*>(self);
        if (info && info->default_sink_name)
            outputs->m_next.defaultSink = info->default_sink_name;
        outputs->takeServer(info);
        // Counted even when info is null, or the reading would wait for this answer for ever.
        outputs->part();
    }
    static void onSink(pa_context*, const pa_sink_info* info, int last, void* self)
    {
        auto* outputs = static_cast<PulseOutputs*>(self);
        // Set at the end of the list, and negative when the request failed; both complete this
        // answer, and info holds no entry then.
        if (last) {
            outputs->part();
            return;
        }
        if (info)
            outputs->m_next.sinks[info->index] = {info->name ? info->name : "", info->mute != 0,
                                                  silent(info->volume)};
    }
    static void onInput(pa_context*, const pa_sink_input_info* info, int last, void* self)
    {
        auto* outputs = static_cast<PulseOutputs*>(self);
        if (last) {
            outputs->part();
            return;
        }
        // A stream without a volume of its own is never silent, only muted at most.
        if (info)
            outputs->m_next.inputs[info->index] = {info->sink, info->mute != 0,
                                                   info->has_volume && silent(info->volume)};
    }
};

PulseOutputs::~PulseOutputs()
{
    forget();
}

void PulseOutputs::watch(pa_context* context)
{
    forget();
    m_context = context;
    pa_context_set_subscribe_callback(context, Callbacks::onEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
    track(pa_context_subscribe(context, mask, nullptr, nullptr));
    read();
}

void PulseOutputs::forget()
{
    for (pa_operation* operation : m_operations) {
        // Cancelled before the reference is dropped, so that no answer reaches this object
        // afterwards.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    m_operations.clear();
    // The context must still exist here, so this runs before it is released.
    if (m_context)
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    m_context = nullptr;
    m_pending = 0;
    m_again = false;
    m_known = false;
    // m_readings is left as it is: numbers already handed out by read() stay comparable across
    // connections.
    m_current = {};
    m_next = {};
}

std::uint64_t PulseOutputs::read()
{
    if (!m_context)
        return m_readings;
    if (m_pending > 0) {
        m_again = true;
        // With 4 readings done and the 5th under way this returns 6. More changes during the 5th
        // share that one repeat.
        return m_readings + 2; // the one under way may have been answered already in part
    }
    begin();
    return m_readings + 1;
}

void PulseOutputs::takeServer(const pa_server_info* info)
{
    if (info && info->server_name)
        m_readsInPeriods = std::strstr(info->server_name, "PipeWire") != nullptr;
}

void PulseOutputs::begin()
{
    m_next = {};
    // Set before the requests go out, since track() takes one off for each that is refused.
    m_pending = 3;
    track(pa_context_get_server_info(m_context, Callbacks::onServer, this));
    track(pa_context_get_sink_info_list(m_context, Callbacks::onSink, this));
    track(pa_context_get_sink_input_info_list(m_context, Callbacks::onInput, this));
}

void PulseOutputs::track(pa_operation* operation)
{
    // Operations that have ended are let go here, so that the list stays short.
    const auto done = std::remove_if(m_operations.begin(), m_operations.end(), [](pa_operation* o) {
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(o);
        return true;
    });
    // The references were dropped in the predicate above; this only removes the pointers.
    m_operations.erase(done, m_operations.end());
    if (operation)
        m_operations.push_back(operation);
    else if (m_pending > 0)
        --m_pending; // refused at once (the connection is going): this answer will not come
}

void PulseOutputs::part()
{
    // Only the last answer due goes on, so m_current is replaced whole and into() never sees half
    // a reading.
    if (m_pending == 0 || --m_pending > 0)
        return;
    m_current = std::move(m_next);
    m_next = {};
    m_known = true;
    ++m_readings;
    if (m_again) {
        m_again = false;
        // Begun before onRead, so that awaited() already counts the repeat when the listener asks.
        begin();
    }
    if (onRead)
        onRead();
}

SoundOutput PulseOutputs::into(pa_stream* stream) const
{
    // The default-constructed result stands for nothing known, also when no sink matches below.
    if (!m_known)
        return {};
    const Input* input = nullptr;
    std::uint32_t sinkIndex = PA_INVALID_INDEX;
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        // m_current may be older than the stream, so a ready stream can be missing here; its own
        // mute and volume are then left out of the answer.
        const auto it = m_current.inputs.find(pa_stream_get_index(stream));
        if (it != m_current.inputs.end()) {
            input = &it->second;
            sinkIndex = input->sink;
        } else {
            sinkIndex = pa_stream_get_device_index(stream); // made since the last reading
        }
    }
    const Sink* sink = nullptr;
    if (sinkIndex != PA_INVALID_INDEX) {
        if (const auto it = m_current.sinks.find(sinkIndex); it != m_current.sinks.end())
            sink = &it->second;
    } else {
        for (const auto& [index, each] : m_current.sinks)
            if (each.name == m_current.defaultSink)
                sink = &each;
    }
    if (!sink)
        return {};
    SoundOutput output{OutputState::Audible, QString::fromStdString(sink->name)};
    // The sink goes before the stream: with both muted the answer is SinkMuted, and the stream's
    // state shows only when the sink itself is audible.
    if (sink->muted)
        output.state = OutputState::SinkMuted;
    else if (sink->silent)
        output.state = OutputState::SinkSilent;
    else if (input && input->muted)
        output.state = OutputState::StreamMuted;
    else if (input && input->silent)
        output.state = OutputState::StreamSilent;
    return output;
}
