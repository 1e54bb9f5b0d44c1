// JUCE's copies of lilv, serd and sord, compiled as they come.
#include "juce_config.h"
#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
