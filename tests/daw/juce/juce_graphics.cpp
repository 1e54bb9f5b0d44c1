// JUCE's juce_graphics module, compiled as it comes.
#include "juce_config.h"
#include <juce_graphics/juce_graphics.cpp>
