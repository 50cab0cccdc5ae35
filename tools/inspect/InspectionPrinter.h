#pragma once

#include "FolderInspector.h"

#include <ostream>

/** Turns an inspection into text: a readable report for people, or JSON for scripts. */
class InspectionPrinter
{
public:
    static void printText (const FolderInspector::Result& result, std::ostream& out);
    static juce::String toJson (const FolderInspector::Result& result);

    /** "1-4", "1, 3", "1-2, 5": ascending take numbers in short form. */
    static juce::String formatTakes (const std::vector<int>& takes);
};
