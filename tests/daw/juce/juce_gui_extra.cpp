// JUCE's juce_gui_extra module, compiled as it comes.
#include "juce_config.h"
#include <juce_gui_extra/juce_gui_extra.cpp>
