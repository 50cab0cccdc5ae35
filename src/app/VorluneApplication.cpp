/*
 * Ties the window's lifetime to the application's: initialise creates it and shutdown destroys it.
 * The close button only asks the message loop to end, so the window is not deleted inside its own
 * callback.
 */
#include "VorluneApplication.h"

void VorluneApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VorluneApplication::shutdown()
{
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
    // Replaces the size taken from the content above.
    centreWithSize (1100, 760);
    setVisible (true);
}

void VorluneApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
