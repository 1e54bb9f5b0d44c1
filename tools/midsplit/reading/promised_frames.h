// What a WAV or AIFF header promised, read from libsndfile's log.
//
// libsndfile counts the frames of a file whose audio chunk is cut short by
// what the file holds, and says so only in its log ("data : 1289484 (should
// be 99956)").
#pragma once

#include <sndfile.h>

#include <cstdint>

// The frames the header of the open `file` promised when that is more than
// the file holds (WAV, WAVEX, RF64, AIFF), else -1.
int64_t promisedFrames(SNDFILE* file, const SF_INFO& info);
