// JUCE's juce_data_structures module, compiled as it comes.
#include "juce_config.h"
#include <juce_data_structures/juce_data_structures.cpp>
