// MPEG audio (MP3) decoded by libmpg123 on the reader's own bytes.
//
// libsndfile decodes MPEG through libmpg123 too, but stops at the length it
// found when it opened the file, and without a Xing, Info or VBRI tag that
// length is an estimate from the first frame's bit rate (a third of a VBR
// file, or more than a CBR file holds). Here decoding goes on until the
// decoder itself stops, and a stream without such a tag has its frames
// counted first, header by header over the whole file (mpg123_scan): an
// independent count to hold the decoded frames against. The samples are the
// ones libsndfile gives (its decoder settings: 32-bit float, gapless, no
// resampling), as doubles at full scale +-1.0.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

struct MpegStream {
    mpg123_handle_struct* handle = nullptr;
    // The bytes: a descriptor (the caller's) read at a position of our own,
    // or virtual I/O.
    int fd = -1;
    int64_t position = 0;
    SF_VIRTUAL_IO* io = nullptr;
    void* ioData = nullptr;
    int channels = 0;
    bool failed = false;   // the decoder stopped on an error, not at the end
    std::string failure;   // its words
    std::vector<float> buffer;
};

// Opens the stream from its first byte. `countFrames`: scan every frame for
// the count, in `frames` (else the decoder's own length, as libsndfile has
// it). False with a one-line `error` when libmpg123 cannot open it.
bool openMpegStream(MpegStream& stream, bool countFrames, int64_t& frames, std::string& error);
// Up to `frames` frames; 0 at the end of the stream or on an error (`failed`).
long readMpegDoubles(MpegStream& stream, double* samples, int frames);
void closeMpegStream(MpegStream& stream);
