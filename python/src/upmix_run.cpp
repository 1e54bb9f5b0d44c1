/*
 * Upmixes interleaved stereo either as one whole input, through the processor's aligned run, or
 * block by block through a stream that keeps its processor and planar buffers between calls. Both
 * ways find the effect row by its layout, set that row's controls from the parameters and read
 * samples through the same conversion. A stream has to be started before it is configured, reset
 * or fed, because those calls dereference its processor.
 */
#include "python/src/upmix_run.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// n frames from frame `at` as the tool's sf_readf_float gives them.
void readFloats(SampleType type, const void* samples, int64_t at, int n, float* left, float* right) {
    // Positions count in frames and samples lie in pairs: with at = 10 and i = 2, k is 24, so left
    // comes from sample 24 and right from 25.
    for (int i = 0; i < n; ++i) {
        const int64_t k = 2 * (at + i);
        for (int ch = 0; ch < 2; ++ch) {
            float v = 0.0f;
            switch (type) {
            case SampleType::Float32: v = static_cast<const float*>(samples)[k + ch]; break;
            case SampleType::Float64: v = float(static_cast<const double*>(samples)[k + ch]); break;
            case SampleType::Int16: v = float(static_cast<const int16_t*>(samples)[k + ch]) * (1.0f / 32768.0f); break;
            // The conversion to float rounds to 24 significant bits before scaling, so 2147483647
            // becomes exactly 1.0.
            case SampleType::Int32:
                v = float(static_cast<const int32_t*>(samples)[k + ch]) * (1.0f / 2147483648.0f);
                break;
            }
            (ch ? right : left)[i] = v;
        }
    }
}


// The callbacks below capture nothing, so this carries their state through the context pointer. It
// only borrows the buffers and the function, which must outlive the run.
struct Aligned {
    SampleType type;
    const void* samples;
    float* out;
    int channels;
    const std::function<void()>* between;
};

// Rows match by the address of their layout, not by its contents, so a row must point into
// kLayouts itself to be found.
const EffectInfo* upmixRow(int layout) {
    for (const EffectInfo& e : kEffects)
        if (e.layout == &kLayouts[layout]) return &e;
    return nullptr;
}

}  // namespace

void upmixAligned(int layout, const EffectParams& params, int sampleRate, SampleType type, const void* samples,
                  int64_t frames, float* out, const std::function<void()>& between) {
    const EffectInfo* row = upmixRow(layout);
    std::unique_ptr<Processor, void (*)(Processor*)> upmix(row ? processorCreate(*row) : nullptr, processorDestroy);
    // A missing row and a failed creation both end here, so row is not null below.
    if (!upmix) throw std::bad_alloc();
    for (int c = 0; c < row->controls->count; ++c) {
        const ParamId id = row->controls->ids[c];
        // Parameters are indexed by id, not by the control's position in the row.
        processorSet(*upmix, id, params[id]);
    }
    Aligned a{type, samples, out, row->layout->channels, &between};
    const AlignedIo io{&a,
                       [](void* c, int64_t at, int n, float* const* in) {
                           const Aligned& a = *static_cast<Aligned*>(c);
                           // Calling an empty std::function would throw, hence the test first.
                           if (*a.between) (*a.between)();
                           readFloats(a.type, a.samples, at, n, in[0], in[1]);
                       },
                       [](void* c, int64_t at, int n, const float* const* speakers) {
                           const Aligned& a = *static_cast<Aligned*>(c);
                           for (int j = 0; j < n; ++j)
                               for (int ch = 0; ch < a.channels; ++ch)
                                   a.out[(at + j) * a.channels + ch] = speakers[ch][j];
                       }};
    if (!processorRunAligned(*upmix, sampleRate, frames, io)) throw std::bad_alloc();
}

void upmixStreamStart(UpmixStream& stream, int layout, const EffectParams& params, int sampleRate) {
    const EffectInfo* row = upmixRow(layout);
    stream.processor.reset(row ? processorCreate(*row) : nullptr);
    if (!stream.processor) throw std::bad_alloc();
    stream.channels = row->layout->channels;
    stream.sampleRate = sampleRate;
    stream.input.resize(2 * kAlignedPieceFrames);
    stream.speakers.resize(std::size_t(stream.channels) * kAlignedPieceFrames);
    // The sample rate must be stored before the reset, which passes it to processorStart.
    upmixStreamConfigure(stream, params);
    upmixStreamReset(stream);
}

void upmixStreamConfigure(UpmixStream& stream, const EffectParams& params) {
    const ControlList& controls = *processorEffect(*stream.processor).controls;
    for (int c = 0; c < controls.count; ++c) processorSet(*stream.processor, controls.ids[c], params[controls.ids[c]]);
}

void upmixStreamReset(UpmixStream& stream) {
    if (!processorStart(*stream.processor, stream.sampleRate)) throw std::bad_alloc();
}

void upmixStreamProcess(UpmixStream& stream, SampleType type, const void* samples, int64_t frames, float* out,
                        const std::function<void()>& between) {
    float* in[2] = {stream.input.data(), stream.input.data() + kAlignedPieceFrames};
    float* speakers[kMaxProcessorChannels] = {};
    for (int ch = 0; ch < stream.channels; ++ch) speakers[ch] = stream.speakers.data() + ch * kAlignedPieceFrames;
    // The last piece may be short, and zero frames run no piece. Both at and the output offset
    // count from this call's block, not from the stream's start.
    for (int64_t at = 0; at < frames; at += kAlignedPieceFrames) {
        if (between) between();
        const int n = int(std::min<int64_t>(kAlignedPieceFrames, frames - at));
        readFloats(type, samples, at, n, in[0], in[1]);
        processorRun(*stream.processor, in, speakers, n);
        for (int j = 0; j < n; ++j)
            for (int ch = 0; ch < stream.channels; ++ch) out[(at + j) * stream.channels + ch] = speakers[ch][j];
    }
}
