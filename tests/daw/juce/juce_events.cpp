// JUCE's juce_events module, compiled as it comes.
#include "juce_config.h"
#include <juce_events/juce_events.cpp>
