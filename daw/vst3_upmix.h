// The VST3 upmix classes (Midsplit Upmix 5.1, Midsplit Upmix 7.1), listed by
// the one factory of daw/vst3_plugin.cpp after the stereo class: stereo in,
// one main output bus of SpeakerArrangement k51 / k71.
#pragma once

#include "travesty/factory.h"

constexpr int kVst3UpmixCount = 2;

// The class ID, name and sub-categories of upmix class i.
void vst3UpmixClassId(int index, v3_tuid id);
const char* vst3UpmixName(int index);
constexpr const char* kVst3UpmixCategory = "Fx|Spatial|Surround";
// A new instance's interface iid for class cid; V3_NO_INTERFACE for a cid
// that is none of them.
v3_result vst3UpmixCreate(const v3_tuid cid, const v3_tuid iid, void** object);
