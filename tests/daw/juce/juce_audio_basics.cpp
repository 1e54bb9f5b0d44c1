// JUCE's juce_audio_basics module, compiled as it comes.
#include "juce_config.h"
#include <juce_audio_basics/juce_audio_basics.cpp>
