#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
/** The tests' own folder in the source tree (where committed inputs such as the fuzzers'
    corpora live), wherever the tests were built and whatever folder they run in. */
juce::File testsSourceFolder();
} // namespace testsupport
