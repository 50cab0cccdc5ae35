/*
 * Redraws one status line in place, remembering the length last shown so that the next text or
 * clear() can cover it.
 */
#include "ProgressLine.h"

#include <unistd.h>

ProgressLine::ProgressLine (std::ostream& o, bool e)
    : out (o)
    , enabled (e)
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::show (const juce::String& text, bool force)
{
    if (!enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction survives the counter's wrap: from 4294967290 to 50 is 56 ms, so that
    // call is skipped. shownOnce lets the first text through.
    if (shownOnce && !force && now - lastShownMs < 100)
        return;

    lastShownMs = now;
    shownOnce = true;

    // Pad with spaces so that a shorter text fully covers a longer one shown before.
    out << "\r" << text.paddedRight (' ', shownLength) << std::flush;
    shownLength = text.length();
}

void ProgressLine::clear()
{
    if (!enabled || shownLength == 0)
        return;

    out << "\r" << juce::String().paddedRight (' ', shownLength) << "\r" << std::flush;
    shownLength = 0;
}

juce::String ProgressLine::bar (double fraction, int width)
{
    const auto f = juce::jlimit (0.0, 1.0, fraction);
    // The dashes take what rounding leaves, so the width is constant: 0.25 of 20 gives 5 hashes
    // and 15 dashes.
    const auto filled = juce::roundToInt (f * width);
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] " + juce::String (juce::roundToInt (f * 100.0)).paddedLeft (' ', 3) + "%";
}

bool ProgressLine::isTerminal (int fileDescriptor)
{
    return ::isatty (fileDescriptor) == 1;
}
