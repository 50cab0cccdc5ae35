/*
 * Polls a sample folder loader on a timer and shows the outcome as a panel over the drum. watch()
 * starts or stops the polling, and timerCallback() picks progress, summary, problem or nothing
 * from the loader's status. These all pass through show(), which stores the state, text and
 * progress that paint() later draws from.
 */
#include "LoadStatusOverlay.h"

namespace
{
constexpr int pollsPerSecond = 15;
const juce::Colour panelColour { 0xd0101520 };
const juce::Colour textColour { 0xffe6edf5 };
const juce::Colour barColour { 0xff66d9ef };
} // namespace

LoadStatusOverlay::LoadStatusOverlay()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

LoadStatusOverlay::~LoadStatusOverlay()
{
    stopTimer();
}

void LoadStatusOverlay::watch (const SampleFolderLoader* loaderToWatch, ProblemSource problemSource)
{
    loader = loaderToWatch;
    problems = std::move (problemSource);
    // A load that had already finished before this call counts as seen, so no summary appears for
    // it.
    requestSeen = loader != nullptr ? loader->getStatus().request : 0;

    if (loader != nullptr)
    {
        startTimerHz (pollsPerSecond);
        timerCallback();
    }
    else
    {
        stopTimer();
    }
}

juce::String LoadStatusOverlay::progressText (int filesDone, int filesTotal)
{
    // The escaped bytes are the UTF-8 form of the ellipsis, so the text must be read as UTF-8.
    const auto title = juce::String (juce::CharPointer_UTF8 ("Loading samples\xe2\x80\xa6"));
    return filesTotal > 0 ? title + " " + juce::String (filesDone) + " / " + juce::String (filesTotal) : title;
}

juce::String LoadStatusOverlay::summaryText (int notes, int files)
{
    return juce::String (notes) + (notes == 1 ? " note, " : " notes, ") + juce::String (files) + (files == 1 ? " file" : " files");
}

void LoadStatusOverlay::showProgress (int filesDone, int filesTotal)
{
    show (State::loading, progressText (filesDone, filesTotal), filesTotal > 0 ? (double) filesDone / filesTotal : -1.0);
}

void LoadStatusOverlay::showSummary (int notes, int files)
{
    show (State::summary, summaryText (notes, files), 1.0);
    // Renewed even when show() finds nothing changed, so a second load with the same counts gets
    // its full time too.
    summaryShownAt = juce::Time::getMillisecondCounter();
}

void LoadStatusOverlay::showProblem (const juce::String& problem)
{
    show (State::problem, problem, 0.0);
}

void LoadStatusOverlay::clear()
{
    show (State::hidden, {}, 0.0);
}

void LoadStatusOverlay::show (State newState, const juce::String& newText, double newProgress)
{
    // Most polls bring nothing new, and this spares a repaint for each of them.
    if (state == newState && text == newText && progress == newProgress)
        return;

    state = newState;
    text = newText;
    progress = newProgress;
    setVisible (state != State::hidden);
    repaint();
}

void LoadStatusOverlay::timerCallback()
{
    // The unsigned difference stays right when the millisecond counter wraps: shown at 4294967280
    // and read at 3984, it is 4000 and the summary goes.
    if (state == State::summary && juce::Time::getMillisecondCounter() - summaryShownAt >= (juce::uint32) summaryMilliseconds)
        clear();

    if (loader == nullptr)
        return;

    using Phase = SampleFolderLoader::Status::Phase;
    const auto status = loader->getStatus();
    // Compared before requestSeen is updated. A new request number catches a load that began and
    // ended between two polls; the loading state catches one whose number an earlier poll already
    // recorded.
    const bool newResult = status.request != requestSeen || state == State::loading;
    requestSeen = status.request;

    if (status.phase == Phase::loading)
    {
        showProgress (status.filesDone, status.filesTotal);
        return;
    }

    if (status.phase == Phase::loaded && newResult)
    {
        showSummary (status.notesLoaded, status.filesLoaded);
        return;
    }

    // A summary keeps its time before a problem text may take its place.
    if (state == State::summary)
        return;

    const auto problem = problems != nullptr ? problems() : juce::String();
    if (problem.isNotEmpty())
        showProblem (problem);
    else
        clear();
}

void LoadStatusOverlay::paint (juce::Graphics& g)
{
    if (state == State::hidden)
        return;

    // A panel across the middle of the drum, wide enough for an error text with a path.
    const auto area = getLocalBounds().toFloat();
    // At least 320 or 60% of the width, but 8 pixels clear of each side: 1024 gives 614.4, 400
    // gives 320 and 300 gives 284. Below 16 this is negative, hence the clamp to 0 below.
    const auto panelWidth = juce::jmin (area.getWidth() - 16.0f, juce::jmax (320.0f, area.getWidth() * 0.6f));
    const auto panelHeight = state == State::loading ? 64.0f : 48.0f;
    auto panel = juce::Rectangle<float> (juce::jmax (0.0f, panelWidth), panelHeight).withCentre (area.getCentre());

    g.setColour (panelColour);
    g.fillRoundedRectangle (panel, 8.0f);

    auto inner = panel.reduced (14.0f, 10.0f);
    g.setColour (textColour);
    g.setFont (juce::FontOptions (15.0f));
    g.drawFittedText (text, inner.removeFromTop (24.0f).toNearestInt(), juce::Justification::centred, 2, 0.8f);

    if (state == State::loading)
    {
        auto bar = inner.removeFromBottom (8.0f);
        g.setColour (barColour.withAlpha (0.25f));
        g.fillRoundedRectangle (bar, 4.0f);
        // With an unknown total, progress is -1 and only the pale track is drawn.
        if (progress >= 0.0)
        {
            g.setColour (barColour);
            g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * (float) juce::jlimit (0.0, 1.0, progress)), 4.0f);
        }
    }
}
