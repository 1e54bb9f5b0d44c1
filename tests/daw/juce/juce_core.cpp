// JUCE's juce_core module, compiled as it comes.
#include "juce_config.h"
#include <juce_core/juce_core.cpp>
