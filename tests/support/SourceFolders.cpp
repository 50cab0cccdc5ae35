#include "SourceFolders.h"

// The folder comes from the build rather than from __FILE__: a compiler cache that shares
// objects between clones rewrites source paths relative to the build folder, and a relative
// __FILE__ means nothing to a test running elsewhere.
juce::File testsupport::testsSourceFolder()
{
    return juce::File (VORLUNE_TESTS_SOURCE_DIR);
}
