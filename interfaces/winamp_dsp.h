// The player's DSP plug-in records, header version 0x20, written from the
// published description of the interface. Both records are static in the
// library and never written by it; the player fills hwndParent and
// hDllInstance of a module before using its callbacks. All functions use the
// C calling convention (the caller cleans the stack), so a host that passes
// an argument the export does not declare is harmless.
#pragma once

constexpr int kDspHeaderVersion = 0x20;

struct winampDSPModule {
    const char* description;   // display name
    void* hwndParent;          // HWND: owner window for dialogs, set by the player
    void* hDllInstance;        // HINSTANCE of this library, set by the player
    void (*Config)(winampDSPModule* this_mod);
    int (*Init)(winampDSPModule* this_mod);  // returns 0
    // samples: interleaved PCM, numsamples frames of nch channels, bps bits.
    // Returns the frames now in samples; the player plays exactly that many.
    int (*ModifySamples)(winampDSPModule* this_mod, short* samples, int numsamples, int bps,
                         int nch, int srate);
    void (*Quit)(winampDSPModule* this_mod);
    void* userData;            // opaque, unused by this library
};

struct winampDSPHeader {
    int version;               // kDspHeaderVersion
    const char* description;
    winampDSPModule* (*getModule)(int which);  // null past the last module
};

typedef winampDSPHeader* (*WinampDspGetHeaderFunction)();
