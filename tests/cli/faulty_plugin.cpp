// A stand-in plug-in with the real one's records but broken effects, to see
// how midsplit copes when a module misbehaves part-way through a file.
//   0 "Sides":              passes audio through (a well-behaved module)
//   1 "Center":             returns one frame too many on its fifth call
//   2 "Sides (Bass...)":    the process receives SIGTERM on its fifth call
//   3 "Center (Bass...)":   never returns any frames
//   4 "Vocal Remover":      passes audio through
#include <csignal>

#include "player_plugin/winamp_dsp.h"

namespace {

int calls = 0;

void config(winampDSPModule*) {}
int init(winampDSPModule*) {
    calls = 0;
    return 0;
}
void quit(winampDSPModule*) {}

int passThrough(winampDSPModule*, short*, int numsamples, int, int, int) { return numsamples; }
int tooMany(winampDSPModule*, short*, int numsamples, int, int, int) {
    return ++calls == 5 ? numsamples + 1 : numsamples;
}
int interrupted(winampDSPModule*, short*, int numsamples, int, int, int) {
    if (++calls == 5) std::raise(SIGTERM);
    return numsamples;
}
int silent(winampDSPModule*, short*, int, int, int, int) { return 0; }

winampDSPModule modules[] = {
    {"Faulty - Sides", nullptr, nullptr, config, init, passThrough, quit, nullptr},
    {"Faulty - Center", nullptr, nullptr, config, init, tooMany, quit, nullptr},
    {"Faulty - Sides (Bass to Sides)", nullptr, nullptr, config, init, interrupted, quit, nullptr},
    {"Faulty - Center (Bass to Sides)", nullptr, nullptr, config, init, silent, quit, nullptr},
    {"Faulty - Vocal Remover", nullptr, nullptr, config, init, passThrough, quit, nullptr},
};

winampDSPModule* getModule(int which) { return which >= 0 && which < 5 ? &modules[which] : nullptr; }

winampDSPHeader header = {kDspHeaderVersion, "Faulty v0", getModule};

}  // namespace

extern "C" __attribute__((visibility("default"))) winampDSPHeader* winampDSPGetHeader2() { return &header; }
