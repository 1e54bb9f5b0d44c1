// The LADSPA and LV2 binaries through a table of runs: every effect at the
// controls' LADSPA defaults and, for the Mix, a few set controls; block sizes
// from 1 to 12000, in place and not, rates 22.05 to 192 kHz, a reactivation.
// One line per run with hashes of every output float and the latency port
// (scripts/compare_revisions.sh compares two builds' lines). For LV2 the
// port layout is the LADSPA effect's of the same index, as both faces share it.
#include <dlfcn.h>
#include <ladspa.h>
#include <lv2/core/lv2.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Plays generated audio through the effects of a LADSPA or LV2 library and writes hashes of what
// comes out. main() walks the descriptors by index, wraps each in an Api and passes it to
// runCase(), which instantiates the effect, connects its ports, activates it, runs it block by
// block and cleans up. Input and block sizes are computed from the frame position and block number
// alone, so two builds receive identical runs. For LV2, ladspaTwin must hold the LADSPA descriptor
// of the same index before runCase() starts, because the port types and defaults are read from it.
static uint64_t fnv(uint64_t h, const void* p, size_t n) { const uint8_t* b = (const uint8_t*)p; for (size_t i = 0; i < n; ++i) { h ^= b[i]; h *= 1099511628211ull; } return h; }
// Mixes the index and seed into 32 bits and keeps no state, so the noise at a frame is the same
// however the stream is cut into blocks. The unsigned multiplications wrap by design.
static uint32_t rnd(uint64_t i, uint32_t seed) { uint64_t x = i * 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 32 | seed); x ^= x >> 31; x *= 0xBF58476D1CE4E5B9ull; x ^= x >> 27; x *= 0x94D049BB133111EBull; x ^= x >> 31; return uint32_t(x); }
// The frame number f counts from the start of the run, not of the block. The noise values n0 and
// n1 map the 32-bit range onto -1 to 1.
static float sig(int kind, int c, long long f, int rate) {
    double t = double(f) / rate, n0 = rnd(f, 1) / 4294967295.0 * 2 - 1, n1 = rnd(f, 2) / 4294967295.0 * 2 - 1;
    double tone = std::sin(2 * M_PI * 440 * t), tone2 = std::sin(2 * M_PI * 1234.5 * t);
    switch (kind) {
    case 0: return float(0.5 * (c ? n1 : n0));
    case 1: return float(c ? 0.4 * tone + 0.3 * tone2 : 0.4 * tone);
    case 2: return float(0.6 * n0);
    case 3: return float(c ? -0.6 * n0 : 0.6 * n0);
    case 4: return float((c ? 0.25 : 0.85) * (0.5 * n0 + 0.5 * tone) + 0.2 * (c ? n1 : 0));
    case 5: return 0.f;
    case 6: return ((f / 37) & 1) ? 1.f : -1.f;
    // The square wave changes sign every 37 frames: frames 0 to 36 are -1, frames 37 to 73 are +1.
    case 7: return c ? 0.7f : -0.3f;
    case 8: return float(2.5 * n0 + (c ? 1e-39 : -0.0));  // beyond full scale, denormals, -0
    case 9: return float(0.5 * n0 + 0.3 * (c ? n1 : -n1) + 0.2 * tone);
    }
    return 0;
}
// One set of calls over both plug-in standards. The lv2 flag decides which descriptor is used, so
// the matching pointer, la or lv, must be set; h is the instance that inst() creates and fin()
// releases.
struct Api {
    bool lv2; const LADSPA_Descriptor* la; const LV2_Descriptor* lv;
    void* h;
    void inst(int rate, const char* bundle) { h = lv2 ? (void*)lv->instantiate(lv, rate, bundle, nullptr) : (void*)la->instantiate(la, rate); }
    void connect(int p, float* d) { lv2 ? lv->connect_port((LV2_Handle)h, p, d) : la->connect_port(h, p, d); }
    // Both standards let a plug-in leave activate null, in which case nothing is called; void()
    // only gives the two branches one type. The same holds for deactivate below.
    void act() { lv2 ? (lv->activate ? lv->activate((LV2_Handle)h) : void()) : (la->activate ? la->activate(h) : void()); }
    void deact() { lv2 ? (lv->deactivate ? lv->deactivate((LV2_Handle)h) : void()) : (la->deactivate ? la->deactivate(h) : void()); }
    void run(int n) { lv2 ? lv->run((LV2_Handle)h, n) : la->run(h, n); }
    void fin() { lv2 ? lv->cleanup((LV2_Handle)h) : la->cleanup(h); }
};
static FILE* out; static long long total = 0;
// The LADSPA default of a control port, by the header's hint rules.
static float ladspaDefault(const LADSPA_PortRangeHint& r, int rate) {
    int h = r.HintDescriptor; float lo = r.LowerBound, hi = r.UpperBound;
    // With this hint the bounds are multiples of the sample rate, so an upper bound of 0.5 at
    // 44100 becomes 22050. Scaling has to come before the interpolation below.
    if (LADSPA_IS_HINT_SAMPLE_RATE(h)) { lo *= rate; hi *= rate; }
    bool lg = LADSPA_IS_HINT_LOGARITHMIC(h);
    // Interpolates between the bounds, on logarithms when the hint asks for it: halfway from 20 to
    // 2000 is 200 logarithmically and 1010 linearly.
    auto between = [&](double w) { return lg ? float(std::exp(std::log(lo) * (1 - w) + std::log(hi) * w)) : float(lo * (1 - w) + hi * w); };
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: return lo; case LADSPA_HINT_DEFAULT_LOW: return between(0.25);
    case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5); case LADSPA_HINT_DEFAULT_HIGH: return between(0.75);
    case LADSPA_HINT_DEFAULT_MAXIMUM: return hi; case LADSPA_HINT_DEFAULT_0: return 0; case LADSPA_HINT_DEFAULT_1: return 1;
    case LADSPA_HINT_DEFAULT_100: return 100; case LADSPA_HINT_DEFAULT_440: return 440;
    }
    // A port without a default hint ends up here and gets 0.
    return 0;
}
static const LADSPA_Descriptor* ladspaTwin = nullptr;  // for LV2: the LADSPA effect of the same index
// Patterns 0 to 9 are fixed sizes; higher ones draw 1 to 12000 from the block number. Sizes must
// stay within the 20000 floats that runCase() allocates per audio port.
static int sizeFor(int p, long long i) { const int fixed[] = {1, 7, 64, 333, 576, 4096, 8191, 8192, 8193, 10007}; if (p < 10) return fixed[p]; return 1 + int(rnd(i, 77) % 12000); }

// Ports connected by their LADSPA descriptors: the two audio inputs, every
// audio output (in place: the first two on the inputs), the control outputs
// (the latency) and the control inputs, the first four of them from controls
// when given, the rest at their defaults.
static void runCase(Api a, const char* name, int ports, int rate, int kind, int pattern, long long frames, bool inPlace, const float* controls, bool reactivate, const char* bundle) {
    a.inst(rate, bundle);
    if (!a.h) { fprintf(out, "%s instantiate failed\n", name); return; }
    const LADSPA_Descriptor* ld = a.lv2 ? ladspaTwin : a.la;
    std::vector<std::vector<float>> in, outs; std::vector<int> inPorts, outPorts;
    // The plug-in keeps pointers to these values between runs, so the arrays must outlive the
    // instance. Their 64 entries match the limit of the port loop.
    float ctl[64], reported[64]; int controlsIn = 0, controlsOut = 0;
    std::string shown;
    for (int p = 0; p < ports && p < 64; ++p) {
        const int d = ld->PortDescriptors[p];
        if (LADSPA_IS_PORT_AUDIO(d)) {
            (LADSPA_IS_PORT_INPUT(d) ? inPorts : outPorts).push_back(p);
            (LADSPA_IS_PORT_INPUT(d) ? in : outs).emplace_back(20000);
        } else if (LADSPA_IS_PORT_OUTPUT(d)) {
            // Starting from -1 makes an output port that is never written visible in the result.
            reported[controlsOut] = -1; a.connect(p, &reported[controlsOut++]);
        } else {
            // Given controls are assigned by order among the control inputs, not by port number;
            // from the fifth on, the default applies.
            ctl[p] = controlsIn < 4 && controls ? controls[controlsIn] : ladspaDefault(ld->PortRangeHints[p], rate);
            ++controlsIn; a.connect(p, &ctl[p]);
            char v[32]; snprintf(v, sizeof v, " %g", ctl[p]); shown += v;
        }
    }
    // This exit comes before activation, so the instance is cleaned up without a deactivate.
    if (in.size() != 2) { fprintf(out, "%s skipped: %zu audio inputs\n", name, in.size()); a.fin(); return; }
    // Runs at the defaults also print the control values, so a changed default can be told from a
    // changed sound.
    if (!controls && controlsIn) fprintf(out, "%s controls%s\n", name, shown.c_str());
    a.act();
    // h covers the whole output and hl the control outputs, while ch restarts every 8192 frames,
    // so the first differing chunk shows roughly where two builds part.
    uint64_t h = 1469598103934665603ull, hl = h; long long pos = 0, ci = 0; std::vector<uint16_t> chunks; uint64_t ch = h; long long inChunk = 0;
    while (pos < frames) {
        int n = sizeFor(pattern, ci++); if (n > frames - pos) n = int(frames - pos);
        // ci has already been advanced, so this happens just before the 40th block: with 576-frame
        // blocks, after 39 * 576 = 22464 frames. The signal position carries on.
        if (reactivate && ci == 40) { a.deact(); a.act(); }
        // The input is written afresh for each block, since an in-place run has overwritten the
        // previous one.
        for (int f = 0; f < n; ++f) for (int c = 0; c < 2; ++c) in[c][f] = sig(kind, c, pos + f, rate);
        std::vector<float*> o;
        for (size_t k = 0; k < outs.size(); ++k) o.push_back(inPlace && k < 2 ? in[k].data() : outs[k].data());
        a.connect(inPorts[0], in[0].data()); a.connect(inPorts[1], in[1].data());
        for (size_t k = 0; k < o.size(); ++k) a.connect(outPorts[k], o[k]);
        a.run(n);
        for (int f = 0; f < n; ++f) {
            // Hashing frame by frame across the outputs makes the value depend on the samples and
            // not on the block size. It works on the bits, so 0 and -0 count as different.
            for (float* x : o) { h = fnv(h, &x[f], 4); ch = fnv(ch, &x[f], 4); }
            if (++inChunk == 8192) { chunks.push_back(uint16_t(ch)); ch = 1469598103934665603ull; inChunk = 0; }
        }
        // The latency hash takes one entry per block and so, unlike the audio hash, does change
        // with the block pattern.
        hl = fnv(hl, reported, sizeof(float) * controlsOut);
        pos += n; total += (long long)o.size() * n;
    }
    // A last chunk of under 8192 frames is kept too: 88203 frames make ten full chunks and one of
    // 6283.
    if (inChunk) chunks.push_back(uint16_t(ch));
    a.deact(); a.fin();
    fprintf(out, "%s out=%016llx latency=%016llx last=%g chunks=", name, (unsigned long long)h, (unsigned long long)hl, controlsOut ? reported[0] : 0.f);
    for (auto c : chunks) fprintf(out, "%04x", c);
    fprintf(out, "\n");
}

int main(int argc, char** argv) {
    if (argc < 4 || (!strcmp(argv[1], "lv2") && argc < 6)) { fprintf(stderr, "usage: effect_calls ladspa LIB OUT | effect_calls lv2 LIB OUT BUNDLE LADSPA_LIB\n"); return 2; }
    // effect_calls ladspa LIB OUT | effect_calls lv2 LIB OUT BUNDLE LADSPA_LIB
    bool lv2 = !strcmp(argv[1], "lv2");
    // Each entry point is looked up through its own library handle, and RTLD_LOCAL keeps the names
    // of the two libraries opened for LV2 apart.
    void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL); if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 1; }
    out = fopen(argv[3], "w"); const char* bundle = argc > 4 ? argv[4] : "";
    auto ladspaDesc = (LADSPA_Descriptor_Function)dlsym(lib, "ladspa_descriptor");
    if (lv2) { void* twin = dlopen(argv[5], RTLD_NOW | RTLD_LOCAL); ladspaDesc = (LADSPA_Descriptor_Function)dlsym(twin, "ladspa_descriptor"); }
    auto lv2Desc = (LV2_Descriptor_Function)dlsym(lib, "lv2_descriptor");
    for (unsigned i = 0;; ++i) {
        Api a{lv2, nullptr, nullptr, nullptr};
        int ports; std::string id;
        if (lv2) { a.lv = lv2Desc(i); if (!a.lv) break; ladspaTwin = ladspaDesc(i); id = a.lv->URI; ports = int(ladspaTwin->PortCount); fprintf(out, "effect %u %s\n", i, a.lv->URI); }
        else {
            a.la = ladspaDesc(i); if (!a.la) break; id = a.la->Label; ports = int(a.la->PortCount);
            fprintf(out, "effect %u %lu %s \"%s\" props=%d ports=%lu\n", i, a.la->UniqueID, a.la->Label, a.la->Name, a.la->Properties, a.la->PortCount);
            for (unsigned p = 0; p < a.la->PortCount; ++p) { auto& r = a.la->PortRangeHints[p]; fprintf(out, "  port %u \"%s\" d=%d hint=%d %g %g\n", p, a.la->PortNames[p], a.la->PortDescriptors[p], r.HintDescriptor, r.LowerBound, r.UpperBound); }
        }
        char nm[256];
        const float* defaults = nullptr;  // every control at its LADSPA default
        // 88203 frames are two seconds and 3 frames, so the run ends on a partial block: 153
        // blocks of 576 and one of 75.
        for (int k = 0; k < 10; ++k) { snprintf(nm, sizeof nm, "%s/sig%d", id.c_str(), k); runCase(a, nm, ports, 44100, k, 4, 88203, false, defaults, false, bundle); }
        // Pattern 0 runs one frame per call, so it gets a shorter stream to limit the number of
        // calls.
        for (int p = 0; p < 11; ++p) for (int ip = 0; ip < 2; ++ip) { snprintf(nm, sizeof nm, "%s/p%d/inplace%d", id.c_str(), p, ip); runCase(a, nm, ports, 44100, 9, p, p == 0 ? 20011 : 70001, ip, defaults, false, bundle); }
        for (int rate : {22050, 32000, 48000, 88200, 96000, 176400, 192000}) { snprintf(nm, sizeof nm, "%s/r%d", id.c_str(), rate); runCase(a, nm, ports, rate, 9, 10, rate + 33, false, defaults, false, bundle); }
        snprintf(nm, sizeof nm, "%s/reactivate", id.c_str()); runCase(a, nm, ports, 44100, 9, 4, 70001, false, defaults, true, bundle);
        // The sets fill the first four control inputs in port order, so they are used only for
        // effects whose label or URI contains "mix".
        if (id.find("mix") != std::string::npos) {
            const float sets[][4] = {{-6, 3, 0, 200}, {-60, 0, 1, 200}, {6, -6, 1, 120}, {-100, 0, 1, 1000}, {12, 12, 0, 20}, {-20, 0, 1, 80}};
            int s = 0; for (auto& c : sets) { snprintf(nm, sizeof nm, "%s/set%d", id.c_str(), s++); runCase(a, nm, ports, 44100, 9, 10, 70001, false, c, false, bundle); }
        }
    }
    fprintf(out, "total-output-samples %lld\n", total);
    fclose(out);
}
