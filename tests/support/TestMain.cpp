#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One GUI initialiser for the whole run: the message manager exists for every test,
// components can be built off-screen, and JUCE's singletons are torn down at the end.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
