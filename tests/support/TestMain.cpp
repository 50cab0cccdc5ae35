#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// One GUI initialiser for the whole run: the message manager exists for every test,
// components can be built off-screen, and JUCE's singletons are torn down at the end.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The player's own scale files never reach the tests: the scale folder (in XDG_DATA_HOME)
    // is an empty one of the run's own, unless a test makes another.
    const auto dataHome = juce::File::createTempFile ("vorlune-test-data");
    dataHome.createDirectory();
    setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);

    const auto result = RUN_ALL_TESTS();
    dataHome.deleteRecursively();
    return result;
}
