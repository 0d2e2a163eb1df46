#pragma once

#include <juce_core/juce_core.h>

/** Opens and closes the editor `opens` times and prints the time from opening to the page's
    "uiReady" (each, and the median) and the memory of the loaded page's processes. */
int printEditorFigures (const juce::File& bundle, int opens);
