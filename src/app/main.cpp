#include "VorluneApplication.h"

#include <cstdio>
#include <cstdlib>

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VorluneApplication();
}

int main (int argc, char* argv[])
{
    // Without an X display JUCE cannot make a window; say so plainly instead of failing later.
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        std::fprintf (stderr, "Vorlune needs a graphical desktop: no X display is set (DISPLAY is empty).\n");
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
