// What the VST3 classes (daw/vst3_plugin.cpp, daw/vst3_upmix.cpp) share on
// the travesty definitions: class-ID words, text, the state's bytes through
// a stream, and a block's parameter queues read as events in offset order.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "daw/instance.h"
#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"

constexpr uint32_t fourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

inline void copyText(v3_str_128 out, const char* text) {
    int i = 0;
    for (; i < 127 && text[i]; ++i) out[i] = int16_t(uint8_t(text[i]));
    out[i] = 0;
}

// A stream's bytes, at most limit of them (more: V3_INVALID_ARG).
inline v3_result readBytes(v3_bstream** stream, std::string& bytes, std::size_t limit) {
    if (!stream) return V3_INVALID_ARG;
    char chunk[4096];
    for (;;) {
        int32_t n = 0;
        if (v3_cpp_obj(stream)->read(stream, chunk, sizeof chunk, &n) != V3_OK || n < 0) return V3_INTERNAL_ERR;
        if (n == 0) return V3_OK;
        bytes.append(chunk, std::size_t(n));
        if (bytes.size() > limit) return V3_INVALID_ARG;
    }
}

inline v3_result writeBytes(v3_bstream** stream, std::string bytes) {
    if (!stream) return V3_INVALID_ARG;
    for (std::size_t done = 0; done < bytes.size();) {
        int32_t n = 0;
        if (v3_cpp_obj(stream)->write(stream, &bytes[done], int32_t(bytes.size() - done), &n) != V3_OK || n <= 0)
            return V3_INTERNAL_ERR;
        done += std::size_t(n);
    }
    return V3_OK;
}

// A class's parameters as its queues name them: the parameter of an ID
// (kNoParameter for one it does not have), and its plain value.
constexpr int kNoParameter = INT_MIN;
struct Vst3Parameters {
    int (*of)(v3_param_id id);
    double (*plain)(int parameter, double normalized);
};

// The points of a block's queues in sample-offset order (a merge over the
// queues; each queue's points are in order).
struct QueueReader {
    static constexpr int32_t kMaxQueues = 64;  // read per block; more are unknown IDs
    Vst3Parameters parameters;
    v3_param_value_queue** queues[kMaxQueues];
    int parameter[kMaxQueues];
    int32_t next[kMaxQueues];
    int32_t points[kMaxQueues];
    int count = 0;

    static bool nextEvent(void* context, DawEvent& event) {
        QueueReader& r = *static_cast<QueueReader*>(context);
        int best = -1;
        int32_t bestOffset = 0;
        double bestValue = 0.0;
        for (int q = 0; q < r.count; ++q) {
            if (r.next[q] >= r.points[q]) continue;
            int32_t offset = 0;
            double value = 0.0;
            if (v3_cpp_obj(r.queues[q])->get_point(r.queues[q], r.next[q], &offset, &value) != V3_OK) {
                r.next[q] = r.points[q];
                continue;
            }
            if (best < 0 || offset < bestOffset) {
                best = q;
                bestOffset = offset;
                bestValue = value;
            }
        }
        if (best < 0) return false;
        ++r.next[best];
        event.frame = bestOffset > 0 ? uint32_t(bestOffset) : 0;
        event.parameter = r.parameter[best];
        event.value = r.parameters.plain(r.parameter[best], bestValue);
        return true;
    }
};

// The block's events, through reader.
inline DawEvents readQueues(QueueReader& r, Vst3Parameters parameters, v3_param_changes** changes) {
    r.parameters = parameters;
    r.count = 0;
    const int32_t n = changes ? v3_cpp_obj(changes)->get_param_count(changes) : 0;
    for (int32_t i = 0; i < n && r.count < QueueReader::kMaxQueues; ++i) {
        v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, i);
        if (!queue) continue;
        const int parameter = parameters.of(v3_cpp_obj(queue)->get_param_id(queue));
        if (parameter == kNoParameter) continue;
        r.queues[r.count] = queue;
        r.parameter[r.count] = parameter;
        r.next[r.count] = 0;
        r.points[r.count] = v3_cpp_obj(queue)->get_point_count(queue);
        ++r.count;
    }
    return {&r, &QueueReader::nextEvent};
}
