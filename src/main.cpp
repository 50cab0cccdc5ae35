/*
 * Starts the desktop program and ties its life to one window. main checks for a display, registers
 * the factory and hands over to JUCE, which calls initialise to make the window and shutdown to
 * destroy it. Closing the window goes through systemRequestedQuit, so it ends the program the same
 * way as a quit from the system.
 */
#include "main.h"

#include <cstdio>
#include <cstdlib>

void VorluneApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VorluneApplication::shutdown()
{
    // The window goes here, while JUCE's message system is still up.
    mainWindow.reset();
}

void VorluneApplication::systemRequestedQuit()
{
    quit();
}

VorluneApplication::MainWindow::MainWindow (juce::String name)
    : DocumentWindow (name, juce::Colours::black, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    centreWithSize (1100, 760);
    setVisible (true);
}

void VorluneApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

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

    // JUCE's main makes the application through this pointer, so it must be set first.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
