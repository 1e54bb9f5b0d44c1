// The sample conversion of one 1024-frame stereo call (2048 samples), each
// way, for every width: each kernel set the engine's sets name, the portable
// set and the plain per-sample code the kernels replaced
// (BM_PcmRead/<set>/<bits>, BM_PcmWrite/<set>/<bits>).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/pcm_kernels.h"
#include "bench/bench_engine.h"
#include "support/kernel_sets.h"
#include "support/plain_convert.h"

namespace {

constexpr int kSamples = 2048;

// A set's loops, or (null) the plain code, for one width.
struct Conversion {
    // Each direction falls back to the plain code on its own: a null read affects only readAll, a
    // null write only writeAll.
    PcmReader read;
    PcmWriter write;
    // Bytes per sample, 1 to 4. The kernels get no width argument, so a non-null pointer must
    // already be the one for this width.
    int bytes;

    void readAll(const uint8_t* pcm, double* values) const {
        if (read) {
            read(pcm, values, kSamples);
        } else {
            plainPcmToValues(pcm, values, kSamples, bytes);
        }
    }
    void writeAll(const double* values, uint8_t* pcm) const {
        if (write) {
            write(values, pcm, kSamples);
        } else {
            plainValuesToPcm(values, pcm, kSamples, bytes);
        }
    }
};

std::vector<uint8_t> randomPcm(int bytes) {
    // The fixed seed gives every set the same bytes at a given width, so their timings compare
    // like with like.
    std::mt19937 generator(17);
    std::vector<uint8_t> pcm(size_t(kSamples) * bytes);
    for (uint8_t& b : pcm) b = uint8_t(generator());
    return pcm;
}

void registerConversion(const std::string& name, Conversion conversion) {
    const std::string suffix = name + "/" + std::to_string(8 * conversion.bytes);
    // The conversion is captured by value because the benchmark body runs after registerConversion
    // has returned.
    benchmark::RegisterBenchmark(("BM_PcmRead/" + suffix).c_str(), [conversion](benchmark::State& state) {
        const std::vector<uint8_t> pcm = randomPcm(conversion.bytes);
        std::vector<double> values(kSamples);
        cleanAvxState();
        for (auto _ : state) {
            conversion.readAll(pcm.data(), values.data());
            benchmark::DoNotOptimize(values.data());
        }
    });
    benchmark::RegisterBenchmark(("BM_PcmWrite/" + suffix).c_str(), [conversion](benchmark::State& state) {
        std::vector<uint8_t> pcm = randomPcm(conversion.bytes);
        std::vector<double> values(kSamples);
        // The values to write come from decoding PCM of the same width, so they lie in the range
        // the plain reader yields for it. The loop then overwrites pcm as its output.
        plainPcmToValues(pcm.data(), values.data(), kSamples, conversion.bytes);
        cleanAvxState();
        for (auto _ : state) {
            conversion.writeAll(values.data(), pcm.data());
            benchmark::DoNotOptimize(pcm.data());
        }
    });
}

}  // namespace

void registerPcmBenchmarks() {
    const std::vector<const PcmKernels*> sets = conversionSets();
    for (int bytes = 1; bytes <= 4; ++bytes) {
        registerConversion("plain", Conversion{nullptr, nullptr, bytes});
        for (const PcmKernels* set : sets) {
            // The set's tables are indexed by width less one: 24-bit samples have bytes = 3 and
            // use entry 2.
            registerConversion(set->name, Conversion{set->read[bytes - 1], set->write[bytes - 1], bytes});
        }
    }
}
