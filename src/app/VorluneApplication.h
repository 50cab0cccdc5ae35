#pragma once

#include "engine/ProjectInfo.h"
#include "ui/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object: names the program and owns its one window. */
class VorluneApplication : public juce::JUCEApplication
{
public:
    VorluneApplication() = default;

    const juce::String getApplicationName() override { return ProjectInfo::projectName; }
    const juce::String getApplicationVersion() override { return ProjectInfo::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The main window: the desktop's title bar and frame around the main screen. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};
