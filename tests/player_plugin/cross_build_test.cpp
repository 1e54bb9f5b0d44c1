// The native library, the Windows DLL and the ARM64 library compute the same
// audio: the native x86-64 run records every module's output for a fixed
// input, the runs under wine and under qemu compare their own output with
// that record, allowing one least significant bit (the C runtimes' sine and
// cosine may differ in the last bit of a few table entries).
#include <cstdio>
#include <cstdlib>

#include "extraction_stream.h"

namespace {

// All five modules, 16- and 24-bit, in uneven calls.
std::vector<int64_t> outputOfEveryModule() {
    std::vector<int64_t> all;
    for (int bps : {16, 24}) {
        for (int index = 0; index < 5; ++index) {
            winampDSPModule* module = pluginModule(index);
            module->Init(module);
            const StreamResult run = runStream(module, bps, mixedStereo, 40,
                                               [](int call) { return 300 + (call * 977) % 2900; }, 44100);
            module->Quit(module);
            all.insert(all.end(), run.played.begin(), run.played.end());
        }
    }
    return all;
}

}  // namespace

TEST(CrossBuild, NativeAndWindowsOutputsAgreeToOneLeastSignificantBit) {
    const char* path = std::getenv("MIDSPLIT_CROSS_REFERENCE");
    if (!path) GTEST_SKIP() << "MIDSPLIT_CROSS_REFERENCE not set";
    const std::vector<int64_t> output = outputOfEveryModule();
    ASSERT_GT(output.size(), size_t(100000));
#if defined(__x86_64__) && !defined(_WIN32)
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(output.data(), sizeof(int64_t), output.size(), file), output.size());
    std::fclose(file);
#else
    FILE* file = std::fopen(path, "rb");
    if (!file) GTEST_SKIP() << "no native output at " << path << " (run the native tests first)";
    std::vector<int64_t> native(output.size() + 1);
    const size_t read = std::fread(native.data(), sizeof(int64_t), native.size(), file);
    std::fclose(file);
    ASSERT_EQ(read, output.size());
    size_t differing = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        ASSERT_LE(std::llabs(output[i] - native[i]), 1) << "sample " << i;
        differing += output[i] != native[i];
    }
    std::printf("%zu of %zu samples differ by one step\n", differing, output.size());
#endif
}
