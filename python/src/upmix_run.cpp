#include "python/src/upmix_run.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kPiece = 4096;

// n frames from frame `at` as the tool's sf_readf_float gives them.
void readFloats(SampleType type, const void* samples, int64_t at, int n, float* left, float* right) {
    for (int i = 0; i < n; ++i) {
        const int64_t k = 2 * (at + i);
        for (int ch = 0; ch < 2; ++ch) {
            float v = 0.0f;
            switch (type) {
            case SampleType::Float32: v = static_cast<const float*>(samples)[k + ch]; break;
            case SampleType::Float64: v = float(static_cast<const double*>(samples)[k + ch]); break;
            case SampleType::Int16: v = float(static_cast<const int16_t*>(samples)[k + ch]) * (1.0f / 32768.0f); break;
            case SampleType::Int32:
                v = float(static_cast<const int32_t*>(samples)[k + ch]) * (1.0f / 2147483648.0f);
                break;
            }
            (ch ? right : left)[i] = v;
        }
    }
}

}  // namespace

void upmixAligned(const UpmixLayout& layout, const EffectParams& params, const UpmixControls& controls,
                  int sampleRate, SampleType type, const void* samples, int64_t frames, float* out,
                  const std::function<void()>& between) {
    std::unique_ptr<Upmix, void (*)(Upmix*)> upmix(upmixCreate(), upmixDestroy);
    if (!upmix || !upmixStart(*upmix, layout, params, controls, sampleRate)) throw std::bad_alloc();
    std::vector<float> left(kPiece), right(kPiece), speakers(std::size_t(layout.channels) * kPiece);
    float* outs[kMaxUpmixChannels] = {};
    for (int ch = 0; ch < layout.channels; ++ch) outs[ch] = speakers.data() + std::size_t(ch) * kPiece;
    for (int64_t fed = 0; fed < frames + kUpmixLatency; fed += kPiece) {
        if (between) between();
        const int n = int(std::min<int64_t>(kPiece, frames + kUpmixLatency - fed));
        const int real = int(std::max<int64_t>(0, std::min<int64_t>(n, frames - fed)));
        readFloats(type, samples, fed, real, left.data(), right.data());
        std::fill(left.begin() + real, left.begin() + n, 0.0f);  // past the end: silence
        std::fill(right.begin() + real, right.begin() + n, 0.0f);
        upmixProcess(*upmix, left.data(), right.data(), outs, n);
        // Output frame j of this piece belongs to input frame fed + j - kUpmixLatency.
        for (int j = int(std::max<int64_t>(0, kUpmixLatency - fed)); j < n; ++j)
            for (int ch = 0; ch < layout.channels; ++ch)
                out[(fed + j - kUpmixLatency) * layout.channels + ch] = outs[ch][j];
    }
}
