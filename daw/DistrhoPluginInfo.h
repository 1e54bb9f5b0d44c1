// What the DISTRHO Plugin Framework's VST3 and CLAP wrappers need to know at
// compile time: one stereo effect without a user interface, with latency
// (see daw_plugin.cpp), presets as programs, real-time safe.
#pragma once

#define DISTRHO_PLUGIN_NAME "Midsplit"
#define DISTRHO_PLUGIN_URI "urn:midsplit:daw"
#define DISTRHO_PLUGIN_CLAP_ID "midsplit.effects"

#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 0
#define DISTRHO_PLUGIN_WANT_LATENCY 1
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1  // no state of its own: the CLAP wrapper saves parameters only with it
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1  // what the framework asks of plug-ins with programs and state
#define DISTRHO_PLUGIN_WANT_TIMEPOS 0

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "utility", "stereo"
