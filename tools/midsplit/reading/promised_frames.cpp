#include "tools/midsplit/reading/promised_frames.h"

#include <cstdio>
#include <cstring>

int64_t promisedFrames(SNDFILE* file, const SF_INFO& info) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const char* chunk = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ? "data : "
                        : major == SF_FORMAT_AIFF                                                     ? "SSND : "
                                                                                                      : nullptr;
    const char* line = chunk ? std::strstr(log, chunk) : nullptr;
    long long declared = 0, present = 0;
    if (!line || std::sscanf(line + std::strlen(chunk), "%lld (should be %lld)", &declared, &present) != 2 ||
        declared <= present || present <= 0 || info.frames <= 0)
        return -1;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int bytes = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ? 1
                      : sub == SF_FORMAT_PCM_16                          ? 2
                      : sub == SF_FORMAT_PCM_24                          ? 3
                      : sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ? 4
                      : sub == SF_FORMAT_DOUBLE                          ? 8
                                                                         : 0;
    const long long audioBytes = major == SF_FORMAT_AIFF ? declared - 8 : declared;  // SSND: offset and block size first
    if (bytes > 0) return audioBytes / (bytes * info.channels);
    return int64_t(double(info.frames) * double(declared) / double(present));  // compressed: in proportion
}
