// JUCE's juce_audio_processors module, compiled as it comes.
#include "juce_config.h"
#include <juce_audio_processors/juce_audio_processors.cpp>
