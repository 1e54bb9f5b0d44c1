// The text metadata libsndfile reads (title, artist, album, date, comment,
// ...), copied from an input into an output, with the effect named in the
// title (or, without one, in the comment) so the files can be told apart in
// a player. Call it before the first frame is written: some containers
// (FLAC, Ogg) write their tags with the header. A container that keeps no
// text, or not this field, silently drops it.
#pragma once

#include <sndfile.h>

#include <string>

// The software tag is the output's own: `madeWith` (outputs/made_with.h),
// where that is not empty.
void copyTags(SNDFILE* from, SNDFILE* to, const char* effect, const std::string& madeWith = "");
