// The CLAP upmix plug-ins (midsplit.upmix-5.1, midsplit.upmix-7.1), listed
// by the one factory of daw/clap_plugin.cpp after the stereo plug-in.
#pragma once

#include <clap/clap.h>

constexpr int kClapUpmixCount = 2;

const clap_plugin_descriptor_t* clapUpmixDescriptor(int index);
// Null for an id that is none of them, or when memory runs out.
const clap_plugin_t* clapUpmixCreate(const clap_host_t* host, const char* id);
