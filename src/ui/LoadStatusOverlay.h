#pragma once

#include "engine/samples/SampleFolderLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A quiet note over the drum that tells how a sample folder load is going: "Loading
    samples… 37 / 216" with a progress bar while it runs, what it loaded ("18 notes, 216
    files") for a few seconds after it, and, where no box may pop up (inside a plugin host),
    why the drum is silent after a failed load. It never takes a mouse press: the drum under it
    plays as always. Message thread only. */
class LoadStatusOverlay : public juce::Component,
                          private juce::Timer
{
public:
    enum class State
    {
        hidden,
        loading,
        summary,
        problem,
    };

    LoadStatusOverlay();
    ~LoadStatusOverlay() override;

    /** Tells why the drum is silent, or nothing. */
    using ProblemSource = std::function<juce::String()>;

    /** Follows a loader's latest load from now on (null stops). When no load is showing, the
        problem source's text (if one is given and it has any) stays over the drum; without a
        source, a failed load is left to the owner to report. */
    void watch (const SampleFolderLoader* loaderToWatch, ProblemSource problemSource);

    void showProgress (int filesDone, int filesTotal);
    void showSummary (int notes, int files);
    void showProblem (const juce::String& text);
    void clear();

    State getState() const noexcept { return state; }
    const juce::String& getText() const noexcept { return text; }

    /** The text for a load in progress, and for what a load brought. */
    static juce::String progressText (int filesDone, int filesTotal);
    static juce::String summaryText (int notes, int files);

    /** How long the summary stays after a load. */
    static constexpr int summaryMilliseconds = 4000;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void show (State newState, const juce::String& newText, double newProgress);

    const SampleFolderLoader* loader = nullptr;
    ProblemSource problems;
    juce::uint32 requestSeen = 0;

    State state = State::hidden;
    juce::String text;
    double progress = 0.0; // 0 to 1 while loading; below 0 when the total is not known yet
    juce::uint32 summaryShownAt = 0;
};
