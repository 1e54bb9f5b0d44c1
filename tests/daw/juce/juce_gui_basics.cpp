// JUCE's juce_gui_basics module, compiled as it comes.
#include "juce_config.h"
#include <juce_gui_basics/juce_gui_basics.cpp>
