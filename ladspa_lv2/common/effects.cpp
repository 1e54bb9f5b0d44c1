/*
 * Holds the constant rows that describe the effects and their ports, and derives an effect's delay
 * from its row. The three flags that end an effect's row are, in order, extraction, outputCenter
 * and bassToSides.
 */
#include "ladspa_lv2/common/effects.h"

// IDs and URIs are part of the interface: hosts store them in saved sessions
// and configurations, so they never change once released.
const EffectInfo kEffects[kEffectCount] = {
    {"Midsplit - Sides", "midsplit_sides", "urn:midsplit:sides", 0x4D5301,
     "The stereo mix minus what both channels share: everything but the center.", true, false, false},
    {"Midsplit - Center", "midsplit_center", "urn:midsplit:center", 0x4D5302,
     "What both channels share (typically the lead vocal, bass and kick), on both channels.", true, true,
     false},
    {"Midsplit - Sides (Bass to Sides)", "midsplit_sides_bass", "urn:midsplit:sides-bass", 0x4D5303,
     "The sides, keeping everything below 200 Hz with them.", true, false, true},
    {"Midsplit - Center (Bass to Sides)", "midsplit_center_bass", "urn:midsplit:center-bass", 0x4D5304,
     "The center above 200 Hz; the bass stays with the sides.", true, true, true},
    {"Classic Vocal Remover", "classic_vocal_remover", "urn:midsplit:vocal-remover", 0x4D5305,
     "Half the difference of the two channels, on both channels.", false, false, false},
};

// The rows must stay in the order of EffectPort, whose values are the indices: kPorts[PortLatency]
// has to be the latency row.
const PortInfo kPorts[PortCount] = {
    {"in_left", "Left In", false, true},
    {"in_right", "Right In", false, true},
    {"out_left", "Left Out", true, true},
    {"out_right", "Right Out", true, true},
    {"latency", "latency", true, false},
};

// Only the extraction flag counts, so the four extraction effects report the same delay whatever
// their other two flags.
int effectLatency(const EffectInfo& effect) { return effect.extraction ? kExtractionLatency : 0; }
