// The player plug-in through a table of calls (every module, width, rate,
// call size, pass-through format, module switch and Quit/Init order), one
// line per case with hashes of everything a player would see: the returned
// counts and the whole buffer after each call. Two builds' lines compared
// show whether anything a player relies on changed (scripts/compare_revisions.sh).
// Loads the library by itself, so it runs against any revision's build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// Drives the player plug-in through named cases and writes one line of hashes for each. Mod and
// Hdr describe the plug-in's binary interface, so their field order and types must match what the
// library exports. main() fills in each module's handle before a callback runs; stream() or a
// hand-written sequence then calls Init, ModifySamples and Quit, with call() building each buffer
// and adding the result to a Run that finish() prints. Signals depend on a running frame position
// and call sizes on the call number, so two builds get the same input. The output file, the case
// filter and the dump file are shared globals.
struct Mod {
    const char* description; void* hwndParent; void* hDllInstance;
    void (*Config)(Mod*); int (*Init)(Mod*);
    int (*ModifySamples)(Mod*, short*, int, int, int, int);
    void (*Quit)(Mod*); void* userData;
};
struct Hdr { int version; const char* description; Mod* (*getModule)(int); };

static Hdr* hdr; static void* handle;
// With only set, cases of other names are skipped; with dump set, the raw result bytes are saved
// as well.
static FILE* out; static const char* only = nullptr; static FILE* dump = nullptr;
static long long totalSamples = 0;

static uint64_t fnv(uint64_t h, const void* p, size_t n) {
    const uint8_t* b = (const uint8_t*)p;
    for (size_t i = 0; i < n; ++i) { h ^= b[i]; h *= 1099511628211ull; }
    return h;
}
// A stateless mix of index and seed: the same frame gives the same noise whatever the call size,
// and unsigned wrap-around is part of the mixing.
static uint32_t rnd(uint64_t i, uint32_t seed) {
    uint64_t x = i * 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 32 | seed);
    x ^= x >> 31; x *= 0xBF58476D1CE4E5B9ull; x ^= x >> 27; x *= 0x94D049BB133111EBull; x ^= x >> 31;
    return uint32_t(x);
}
// signal value in [-1,1] for channel c, frame f
static double sig(int kind, int c, long long f, int rate) {
    double t = double(f) / rate;
    double n0 = (rnd(f, 1) / 4294967295.0) * 2 - 1, n1 = (rnd(f, 2) / 4294967295.0) * 2 - 1;
    double tone = std::sin(2 * M_PI * 440 * t), tone2 = std::sin(2 * M_PI * 1234.5 * t);
    switch (kind) {
    case 0: return 0.5 * (c ? n1 : n0);                               // independent noise
    case 1: return c ? 0.4 * tone + 0.3 * tone2 : 0.4 * tone;         // tones
    case 2: return 0.6 * n0;                                          // correlated
    case 3: return c ? -0.6 * n0 : 0.6 * n0;                          // anticorrelated
    case 4: return (c ? 0.25 : 0.85) * (0.5 * n0 + 0.5 * tone) + 0.2 * (c ? n1 : 0);  // panned
    case 5: return 0;                                                 // silence
    case 6: return ((f / 37) & 1) ? 1.0 : -1.0;                       // full-scale square
    case 7: return c ? 0.7 : -0.3;                                    // DC
    case 8: return (f & 1) ? 1.0 : -2.0;                              // min/max alternating (clamped to most negative)
    case 9: return 0.5 * n0 + 0.3 * (c ? n1 : -n1) + 0.2 * tone;      // mixed
    }
    return 0;
}
static const int kSignals = 10;
static int64_t sampleValue(int kind, int c, long long f, int rate, int bps) {
    double v = sig(kind, c, f, rate);
    int64_t maxv = (int64_t(1) << (bps - 1)) - 1, minv = -maxv - 1;
    // Scaling by maxv maps -1.0 to -32767, so -2 or less is the way for a signal to ask for the
    // true minimum, -32768.
    int64_t s = v <= -2 ? minv : (int64_t)std::llround(v * maxv);
    s = s > maxv ? maxv : (s < minv ? minv : s);
    // 8-bit PCM is unsigned with silence at 128: -128 is stored as 0 and 127 as 255.
    if (bps == 8) s += 128;
    return s;
}
// Writes the low bytes first; the unsigned conversion keeps two's complement, so -2 in two bytes
// becomes FE FF.
static void put(uint8_t* p, int bytes, int64_t v) { for (int b = 0; b < bytes; ++b) p[b] = uint8_t(uint64_t(v) >> (8 * b)); }

// What one case gathers: h hashes every result byte, hr the returned counts, and ch the current
// chunk. The hashes must start at the same FNV offset so that a chunk's value depends on its own
// bytes alone.
struct Run { std::string name; uint64_t h = 1469598103934665603ull; uint64_t hr = 1469598103934665603ull; long long n = 0; long long calls = 0; std::vector<uint64_t> chunks; uint64_t ch = 1469598103934665603ull; long long inChunk = 0; };
static void feed(Run& r, const uint8_t* p, size_t bytes) {
    r.h = fnv(r.h, p, bytes);
    // Chunks are 65536 bytes of the result stream and run on across calls, so a difference can be
    // placed within a long case.
    for (size_t i = 0; i < bytes; ++i) { r.ch = fnv(r.ch, p + i, 1); if (++r.inChunk == 65536) { r.chunks.push_back(r.ch); r.ch = 1469598103934665603ull; r.inChunk = 0; } }
    if (dump) fwrite(p, 1, bytes, dump);
}
static bool wanted(const std::string& name) { return !only || name == only; }
static void finish(Run& r) {
    if (r.inChunk) r.chunks.push_back(r.ch);
    fprintf(out, "%s calls=%lld bytes=%lld out=%016llx ret=%016llx chunks=", r.name.c_str(), r.calls, r.n, (unsigned long long)r.h, (unsigned long long)r.hr);
    // The low 16 bits of each chunk hash keep the line short; the full 64-bit hash before them
    // covers the same bytes.
    for (auto c : r.chunks) fprintf(out, "%04x", unsigned(c & 0xffff));
    fprintf(out, "\n");
}

// One call: fills the buffer with the signal (or a pattern for pass-through), calls, feeds the result.
static int call(Run& r, Mod* m, int kind, long long& pos, int frames, int bps, int nch, int rate, bool pattern = false) {
    // Rounds odd widths up to whole bytes: 12 bits take 2, 33 bits take 5. Widths of 0 or less
    // count as 1 byte so that the buffer has a size.
    int bytes = (bps > 0 ? (bps + 7) / 8 : 1);
    // A negative frame count is treated as 0 here, since converting it to size_t would ask for a
    // huge buffer. The module still receives the original number.
    size_t len = size_t(frames > 0 ? frames : 0) * nch * bytes;
    std::vector<uint8_t> buf(len + 64);
    // The whole buffer, including the 64 spare bytes, gets known contents first. The signal then
    // covers the frames, and a write past them changes the hash.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(rnd(i + pos * 7, 99));
    if (!pattern)
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < nch; ++c) put(&buf[(size_t(f) * nch + c) * bytes], bytes, sampleValue(kind, c, pos + f, rate, bps));
    int ret = m->ModifySamples(m, (short*)buf.data(), frames, bps, nch, rate);
    r.hr = fnv(r.hr, &ret, sizeof ret); r.calls++;
    // All bytes count, also when the module returns fewer frames than it was given, so what it
    // leaves behind in the buffer is compared too.
    feed(r, buf.data(), buf.size());  // whole buffer incl. slack
    r.n += buf.size();
    totalSamples += (frames > 0 ? frames : 0) * nch;
    // Advances by the frames offered, not the frames returned, so the input stays the same even if
    // a build returns other counts.
    pos += frames > 0 ? frames : 0;
    return ret;
}

static Mod* mod(int i) { return hdr->getModule(i); }

// Frames for the given call. Pattern 4 draws 1 to 9000 from the call number; a pattern without a
// case uses 576.
static int sizeFor(int pattern, long long callIndex) {
    switch (pattern) {
    case 0: return 576; case 1: return 1; case 2: return 8192; case 3: return 20000;
    case 4: return 1 + int(rnd(callIndex, 5) % 9000);
    case 5: return 8191; case 6: return 8193; case 7: return 4410; case 8: return 1152;
    }
    return 576;
}

static void stream(const std::string& name, int module, int kind, int bps, int rate, int pattern, long long total) {
    // Returning before Init leaves the module untouched when its case is not the chosen one.
    if (!wanted(name)) return;
    Run r; r.name = name; long long pos = 0; long long ci = 0;
    Mod* m = mod(module);
    m->Init(m);
    // The last call is cut to what is left: 44117 frames at 4410 per call make ten full calls and
    // one of 17.
    while (pos < total) { int n = sizeFor(pattern, ci++); if (n > total - pos) n = int(total - pos); call(r, m, kind, pos, n, bps, 2, rate); }
    m->Quit(m);
    finish(r);
}

int main(int argc, char** argv) {
    if (argc < 3) { fprintf(stderr, "usage: player_calls LIB OUT [CASE DUMPFILE]\n"); return 2; }
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(argv[1]); handle = h;
    if (!h) { fprintf(stderr, "load failed\n"); return 1; }
    auto entry = (Hdr* (*)())(void*)GetProcAddress(h, "winampDSPGetHeader2");
#else
    handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) { fprintf(stderr, "%s\n", dlerror()); return 1; }
    auto entry = (Hdr* (*)())dlsym(handle, "winampDSPGetHeader2");
#endif
    out = fopen(argv[2], "w");
    // The filter and the dump file come as a pair; a case name without a file is ignored.
    if (argc > 4) { only = argv[3]; dump = fopen(argv[4], "wb"); }
    hdr = entry();
    fprintf(out, "header version=%#x description=\"%s\"\n", hdr->version, hdr->description);
    int count = 0;
    // The loop ends at the first null module, so count follows the library and the tables below
    // cover as many modules as it offers.
    for (; Mod* m = hdr->getModule(count); ++count) {
        m->hwndParent = nullptr; m->hDllInstance = handle;
        fprintf(out, "module %d \"%s\" config=%d init=%d modify=%d quit=%d user=%p\n", count, m->description, m->Config != nullptr, m->Init != nullptr, m->ModifySamples != nullptr, m->Quit != nullptr, m->userData);
    }
    fprintf(out, "module -1 %s, module 5..7 %s %s\n", hdr->getModule(-1) ? "non-null" : "null", hdr->getModule(5) ? "x" : "null", hdr->getModule(1000) ? "x" : "null");
    char nm[256];
    // A. every module x every signal, 16-bit 44.1 kHz, 576-frame calls, 2 s + 3 frames
    for (int m = 0; m < count; ++m)
        for (int k = 0; k < kSignals; ++k) { snprintf(nm, sizeof nm, "A/m%d/sig%d", m, k); stream(nm, m, k, 16, 44100, 0, 88203); }
    // B. widths x rates, mixed signal, 1 s
    const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    const int widths[] = {8, 16, 24, 32};
    for (int m = 0; m < count; ++m) for (int w : widths) for (int rt : rates) {
        snprintf(nm, sizeof nm, "B/m%d/b%d/r%d", m, w, rt); stream(nm, m, 9, w, rt, 7, rt + 17);
    }
    // B2. widths x signals at 44.1k (full-scale, DC, min/max at every width)
    for (int m = 0; m < count; ++m) for (int w : widths) for (int k : {5, 6, 7, 8, 3}) {
        snprintf(nm, sizeof nm, "B2/m%d/b%d/sig%d", m, w, k); stream(nm, m, k, w, 44100, 8, 40000);
    }
    // C. buffer patterns
    for (int m = 0; m < count; ++m) for (int w : {16, 24}) for (int p = 0; p < 9; ++p) {
        // Pattern 1 hands over one frame per call, so its stream is shortened to 30011 frames.
        snprintf(nm, sizeof nm, "C/m%d/b%d/p%d", m, w, p); stream(nm, m, 9, w, 44100, p, p == 1 ? 30011 : 70001);
    }
    // D. pass-through formats, in the middle of a stereo stream
    for (int m = 0; m < count; ++m) {
        snprintf(nm, sizeof nm, "D/m%d", m);
        if (wanted(nm)) {
            Run r; r.name = nm; long long pos = 0; Mod* md = mod(m); md->Init(md);
            // 20 * 576 = 11520 stereo frames put the module in mid-stream before the other formats
            // arrive.
            for (int i = 0; i < 20; ++i) call(r, md, 9, pos, 576, 16, 2, 44100);
            const int nchs[] = {1, 3, 4, 6, 8}; const int bpss[] = {0, 1, 4, 7, 12, 20, 33, 40, 64, -8};
            // These widths are ordinary but the channel counts are not stereo, so the buffers
            // still carry the real signal.
            for (int c : nchs) for (int w : {8, 16, 24, 32}) call(r, md, 9, pos, 333, w, c, 44100);
            // There is no sample coding for these widths in sampleValue()'s use here, so the
            // buffers hold the byte pattern.
            for (int w : bpss) call(r, md, 9, pos, 100, w, 2, 44100, true);
            // With no frames to process, the hash covers the 64 spare bytes and the returned
            // count, which can be negative.
            for (int f : {0, -1, -576}) call(r, md, 9, pos, f, 16, 2, 44100, true);
            // Stereo resumes without a new Init, so anything the other formats disturbed in the
            // module's stream shows in these calls.
            for (int i = 0; i < 20; ++i) call(r, md, 9, pos, 576, 16, 2, 44100);
            call(r, md, 9, pos, 576, 16, 2, 0); call(r, md, 9, pos, 576, 16, 2, -44100); call(r, md, 9, pos, 576, 16, 2, 1);
            call(r, md, 9, pos, 576, 16, 2, 1000000000);
            for (int i = 0; i < 40; ++i) call(r, md, 9, pos, 576, 16, 2, 44100);
            md->Quit(md); finish(r);
        }
    }
    // E. format changes mid-stream: rate and width switches
    for (int m = 0; m < count; ++m) {
        snprintf(nm, sizeof nm, "E/m%d", m);
        if (wanted(nm)) {
            Run r; r.name = nm; long long pos = 0; Mod* md = mod(m); md->Init(md);
            const int seq[][2] = {{16, 44100}, {24, 44100}, {16, 48000}, {32, 48000}, {8, 22050}, {16, 44100}};
            // The format changes with no Quit or Init between, and the position runs on. Call
            // sizes grow from 1000 to 1273 within each format, 45460 frames in all, so the
            // switches do not fall on a regular call boundary.
            for (auto& s : seq) for (int i = 0; i < 40; ++i) call(r, md, 9, pos, 1000 + 7 * i, s[0], 2, s[1]);
            md->Quit(md); finish(r);
        }
    }
    // F. module switches and Quit/Init sequences
    if (wanted("F/before-init")) { Run r; r.name = "F/before-init"; long long pos = 0; for (int m = 0; m < count; ++m) for (int i = 0; i < 5; ++i) call(r, mod(m), 9, pos, 4410, 16, 2, 44100); finish(r); }
    if (wanted("F/switch-no-quit")) {  // one Init, calls switch module every 30 calls
        Run r; r.name = "F/switch-no-quit"; long long pos = 0; mod(0)->Init(mod(0));
        const int order[] = {0, 1, 2, 3, 4, 1, 0, 3, 2, 4, 0};
        // Only module 0 has been started, yet all five are called in turn, with one position
        // running through so that the input never restarts.
        for (int m : order) for (int i = 0; i < 30; ++i) call(r, mod(m), 9, pos, 576, 16, 2, 44100);
        mod(0)->Quit(mod(0)); finish(r);
    }
    if (wanted("F/switch-quit-init")) {
        Run r; r.name = "F/switch-quit-init"; long long pos = 0;
        const int order[] = {0, 1, 2, 3, 4, 1, 0, 4, 3, 2};
        // Here each module gets its own Init and Quit around 40 calls, the orderly counterpart of
        // the case above.
        for (int m : order) { mod(m)->Init(mod(m)); for (int i = 0; i < 40; ++i) call(r, mod(m), 9, pos, 576, 16, 2, 44100); mod(m)->Quit(mod(m)); }
        finish(r);
    }
    if (wanted("F/two-inits")) {  // two modules started, calls alternate, quits interleaved
        Run r; r.name = "F/two-inits"; long long pos = 0;
        mod(0)->Init(mod(0)); for (int i = 0; i < 30; ++i) call(r, mod(0), 9, pos, 576, 16, 2, 44100);
        // Module 1 starts while module 0 is still running, and i & 1 then sends the calls to 0 and
        // 1 by turns, each seeing every second block of the stream.
        mod(1)->Init(mod(1)); for (int i = 0; i < 60; ++i) call(r, mod(i & 1), 9, pos, 576, 16, 2, 44100);
        // Module 0 quits first while module 1 plays on, which shows whether one module's Quit
        // affects another. Modules 4 and 2 repeat this below.
        mod(0)->Quit(mod(0)); for (int i = 0; i < 30; ++i) call(r, mod(1), 9, pos, 576, 16, 2, 44100);
        // These ten calls come after both modules have quit and record what a stopped module
        // returns.
        mod(1)->Quit(mod(1)); for (int i = 0; i < 10; ++i) call(r, mod(1), 9, pos, 576, 16, 2, 44100);
        mod(4)->Init(mod(4)); for (int i = 0; i < 10; ++i) call(r, mod(4), 9, pos, 576, 16, 2, 44100);
        mod(2)->Init(mod(2)); for (int i = 0; i < 30; ++i) call(r, mod(2), 9, pos, 576, 16, 2, 44100);
        mod(4)->Quit(mod(4)); for (int i = 0; i < 30; ++i) call(r, mod(2), 9, pos, 576, 16, 2, 44100);
        mod(2)->Quit(mod(2)); finish(r);
    }
    if (wanted("F/restart")) {  // Quit/Init of one module mid-stream, a double Init, a double Quit
        Run r; r.name = "F/restart"; long long pos = 0; Mod* m = mod(1);
        m->Init(m); for (int i = 0; i < 30; ++i) call(r, m, 9, pos, 576, 16, 2, 44100);
        m->Quit(m); m->Init(m); for (int i = 0; i < 30; ++i) call(r, m, 9, pos, 576, 16, 2, 44100);
        m->Init(m); for (int i = 0; i < 30; ++i) call(r, m, 9, pos, 576, 16, 2, 44100);
        m->Quit(m); m->Quit(m); for (int i = 0; i < 5; ++i) call(r, m, 9, pos, 576, 16, 2, 44100);
        // The restart after the double Quit uses 8192 frames per call instead of 576, so the fresh
        // stream also meets a new call size.
        m->Init(m); for (int i = 0; i < 30; ++i) call(r, m, 9, pos, 8192, 16, 2, 44100);
        m->Quit(m); finish(r);
    }
    // Counts the samples of all channels handed in, pass-through formats included, so two result
    // files can be checked for equal amounts of input.
    fprintf(out, "total-input-samples %lld\n", totalSamples);
    fclose(out); if (dump) fclose(dump);
    return 0;
}
