// The engine's tables on every target against the native x86-64 build's: the
// native run records them beside the cross-build output record, the runs
// under wine and qemu compare and print how many entries differ (the C
// runtimes' sin, cos and pow may round a few entries differently).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/started_engine.h"

namespace {

struct Table {
    const char* name;
    const double* values;
    int count;
};

std::vector<Table> tablesOf(const EngineState& state) {
    return {{"analysisWindowNatural", state.analysisWindowNatural, kWindowSize},
            {"synthesisWindow", state.synthesisWindow, kWindowSize},
            {"passSine", state.passSine, kHalfWindow},
            {"passCosine", state.passCosine, kHalfWindow}};
}

#if !defined(__x86_64__) || defined(_WIN32)
int64_t bitsOf(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
#endif

TEST(CrossBuildTables, AgreeWithTheNativeTablesToAFewUlps) {
    const char* reference = std::getenv("MIDSPLIT_CROSS_REFERENCE");
    if (!reference) GTEST_SKIP() << "MIDSPLIT_CROSS_REFERENCE not set";
    const std::string path = std::string(reference) + ".tables";
    const StartedEngine state = startEngine(44100, true, false);
#if defined(__x86_64__) && !defined(_WIN32)
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    for (const Table& table : tablesOf(*state)) {
        ASSERT_EQ(std::fwrite(table.values, sizeof(double), table.count, file), size_t(table.count));
    }
    std::fclose(file);
#else
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) GTEST_SKIP() << "no native tables at " << path << " (run the native tests first)";
    for (const Table& table : tablesOf(*state)) {
        std::vector<double> native(table.count);
        ASSERT_EQ(std::fread(native.data(), sizeof(double), table.count, file), size_t(table.count)) << table.name;
        int differing = 0;
        int64_t worst = 0;
        for (int i = 0; i < table.count; ++i) {
            // Same sign and finite: the distance of the bit patterns counts ulps.
            const int64_t ulps = std::llabs(bitsOf(table.values[i]) - bitsOf(native[i]));
            ASSERT_LE(ulps, 16) << table.name << "[" << i << "]: " << table.values[i] << " against " << native[i];
            differing += ulps != 0;
            worst = ulps > worst ? ulps : worst;
        }
        std::printf("[ measured ] %s: %d of %d entries differ from the native table, by at most %lld ulp\n",
                    table.name, differing, table.count, static_cast<long long>(worst));
    }
    std::fclose(file);
#endif
}

}  // namespace
