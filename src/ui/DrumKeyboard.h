#pragma once

#include <juce_core/juce_core.h>

/** Which computer keys play the drum: the one home of the key map, for the standalone's screen
    and the plugin's editor alike. A key plays the note at its position in the drum's order (the
    ding, the ring clockwise from straight above, then the bottom notes):

        a s d f g h j k l          positions 1 to 9 (the ding and a ring of eight)
        q w e r t y u i o p [ ]    positions 10 to 21

    Characters are compared in lower case, so Shift plays the same notes. The space bar is not
    a note: it damps the drum. */
namespace DrumKeyboard
{
/** The keys in position order. */
inline constexpr const char* keys = "asdfghjklqwertyuiop[]";

/** The position (from 0) a key plays, or -1 for a key that is not a note. */
inline int positionOfKey (juce::juce_wchar character)
{
    const auto lower = juce::CharacterFunctions::toLowerCase (character);
    if (lower <= 0 || lower > 127)
        return -1;
    for (int i = 0; keys[i] != 0; ++i)
        if (keys[i] == (char) lower)
            return i;
    return -1;
}

/** The key that plays a position, or 0 when none does. */
inline juce::juce_wchar keyForPosition (int position)
{
    return position >= 0 && position < (int) std::char_traits<char>::length (keys) ? (juce::juce_wchar) keys[position] : 0;
}
} // namespace DrumKeyboard
