// The choice of kernel set: the best runnable one unless MIDSPLIT_KERNELS
// names another that runs here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/kernel_sets.h"
#include "support/started_engine.h"

namespace {

// Checks that the list from kernelSets() is complete and ends with the portable set, that
// chooseKernels falls back to the front of that list, and that engineStart follows the environment
// variable. This helper changes the variable for the whole process, null removing it, so the test
// that uses it has to put the old value back.
void setKernelsVariable(const char* value) {
#if defined(_WIN32)
    _putenv_s("MIDSPLIT_KERNELS", value ? value : "");
#else
    if (value) {
        setenv("MIDSPLIT_KERNELS", value, 1);
    } else {
        unsetenv("MIDSPLIT_KERNELS");
    }
#endif
}

TEST(KernelSets, EndWithThePortableSetAndHaveDistinctNames) {
    const std::vector<const EngineKernels*> sets = kernelSets();
    ASSERT_FALSE(sets.empty());
    EXPECT_STREQ(sets.back()->name, "portable");
    for (size_t i = 0; i < sets.size(); ++i) {
        ASSERT_NE(sets[i]->computeCenter, nullptr);
        ASSERT_NE(sets[i]->overlapAdd, nullptr);
        ASSERT_NE(sets[i]->transform, nullptr);
        for (size_t j = i + 1; j < sets.size(); ++j) EXPECT_STRNE(sets[i]->name, sets[j]->name);
    }
}

TEST(ChooseKernels, TakesARunnableNameAndOtherwiseTheBest) {
    const std::vector<const EngineKernels*> sets = kernelSets();
    for (const EngineKernels* set : sets) EXPECT_EQ(&chooseKernels(set->name), set) << set->name;
    // "portable " has a trailing space: a near miss must fall back, not match.
    for (const char* other : {static_cast<const char*>(nullptr), "", "bogus", "SSE2", "portable "}) {
        EXPECT_EQ(&chooseKernels(other), sets.front()) << (other ? other : "(null)");
    }
}

TEST(EngineStart, ReadsTheKernelSetFromTheEnvironment) {
    const char* saved = std::getenv("MIDSPLIT_KERNELS");
    // Copied at once, because changing the variable may invalidate the pointer getenv returned.
    const std::string before = saved ? saved : "";
    const bool wasSet = saved != nullptr;
    StartedEngine state = startEngine(44100, true, false);
    for (const EngineKernels* set : kernelSets()) {
        setKernelsVariable(set->name);
        // Starts the same state again, so the variable must be read at each start and replace the
        // set chosen before.
        engineStart(*state);
        EXPECT_STREQ(state->kernels->name, set->name);
    }
    setKernelsVariable("no such set");
    engineStart(*state);
    EXPECT_EQ(state->kernels, kernelSets().front());
    setKernelsVariable(wasSet ? before.c_str() : nullptr);
}

}  // namespace
