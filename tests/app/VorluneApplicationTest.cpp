#include "VorluneApplication.h"

#include <gtest/gtest.h>

// The program names itself and its version from the one place the build sets them.
TEST (VorluneApplication, NameAndVersionComeFromTheBuild)
{
    VorluneApplication application;
    EXPECT_EQ (application.getApplicationName(), juce::String ("Vorlune"));
    EXPECT_EQ (application.getApplicationVersion(), juce::String (VORLUNE_CONFIGURED_VERSION));
    EXPECT_TRUE (application.moreThanOneInstanceAllowed());

    const auto parts = juce::StringArray::fromTokens (VORLUNE_CONFIGURED_VERSION, ".", "");
    ASSERT_EQ (parts.size(), 3);
    EXPECT_EQ (ProjectInfo::versionNumber, (parts[0].getIntValue() << 16) | (parts[1].getIntValue() << 8) | parts[2].getIntValue());
}
