// What the CLAP plug-ins (daw/clap_plugin.cpp, daw/clap_upmix.cpp) share:
// a list's parameter values read as events in the list's (time) order, the
// process call, and the state's bytes through the host's streams.
#pragma once

#include <clap/clap.h>

#include <cstddef>
#include <string>

#include "daw/events.h"

// The parameter values among a list's events, IDs below parameters only.
struct ClapEventReader {
    const clap_input_events_t* list;
    uint32_t parameters;
    uint32_t at = 0;
    uint32_t count = 0;

    static bool next(void* context, DawEvent& event) {
        ClapEventReader& r = *static_cast<ClapEventReader*>(context);
        while (r.at < r.count) {
            const clap_event_header_t* header = r.list->get(r.list, r.at++);
            if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
                header->size < sizeof(clap_event_param_value_t))
                continue;
            const auto* value = reinterpret_cast<const clap_event_param_value_t*>(header);
            if (value->param_id >= r.parameters) continue;
            event = {header->time, int(value->param_id), value->value};
            return true;
        }
        return false;
    }
};

inline DawEvents clapEventsOf(ClapEventReader& reader, const clap_input_events_t* list, int parameters) {
    reader.list = list;
    reader.parameters = uint32_t(parameters);
    reader.count = list ? list->size(list) : 0;
    return {&reader, &ClapEventReader::next};
}

// A process call: the list's events read (IDs below parameters), the block
// run (run: the instance's process) on stereo in and outputs channels out,
// or, for a call without those buffers, the events taken alone (flush) and
// an error.
template <auto run, auto flush, class Instance>
clap_process_status clapProcess(Instance& instance, int outputs, int parameters, const clap_process_t* process) {
    ClapEventReader reader;
    const DawEvents events = clapEventsOf(reader, process->in_events, parameters);
    const bool fits = process->audio_inputs_count >= 1 && process->audio_outputs_count >= 1 &&
                      process->audio_inputs[0].channel_count >= 2 &&
                      process->audio_outputs[0].channel_count >= uint32_t(outputs) &&
                      process->audio_inputs[0].data32 && process->audio_outputs[0].data32;
    if (!fits) {
        flush(instance, events);
        return CLAP_PROCESS_ERROR;
    }
    run(instance, process->audio_inputs[0].data32, process->audio_outputs[0].data32, process->frames_count, events);
    return CLAP_PROCESS_CONTINUE;
}

inline bool writeBytes(const clap_ostream_t* stream, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const int64_t n = stream->write(stream, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// The stream's bytes; false on a read error or past limit bytes.
inline bool readBytes(const clap_istream_t* stream, std::string& bytes, std::size_t limit) {
    char chunk[4096];
    for (;;) {
        const int64_t n = stream->read(stream, chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(chunk, std::size_t(n));
        if (bytes.size() > limit) return false;
    }
}
