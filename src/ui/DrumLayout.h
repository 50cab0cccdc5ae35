#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Where the drum's tone fields lie in the play surface: the ding in the middle, the ring of the
    top shell around it, and the bottom notes as smaller fields outside the ring, on the sides
    with the most room (left and right of a wide surface, below and above a tall one), where a
    player reaches under the shell.

    The layout is the instrument's own as long as it has room: ding radius 44, ring fields 34 on
    a circle of 0.34 times the smaller side of the surface less 20 pixels all round, clockwise
    from straight above, so that a nine-note scale lies exactly where it always has. A ring
    that would crowd its fields is widened until they stand at least fieldGap apart, bottom
    fields (radius 26) keep their glows fieldGap clear of the ring's and of each other's, and
    when the whole drum
    (glows included) does not fit the surface it is shrunk about the centre, fields, gaps and
    glows alike. So no two fields ever overlap and every field lies inside the surface, at any
    size; on a surface with no room at all the fields shrink to nothing. */
class DrumLayout
{
public:
    static constexpr float margin = 20.0f; // the layout area is the surface less this all round
    static constexpr float ringRadiusFactor = 0.34f;
    static constexpr float dingRadius = 44.0f;
    static constexpr float ringFieldRadius = 34.0f;
    static constexpr float bottomFieldRadius = 26.0f;
    static constexpr float glowWidth = 8.0f;
    static constexpr float fieldGap = 8.0f; // least room between two fields' faces

    struct Field
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        bool bottom = false;
    };

    struct Result
    {
        std::vector<Field> fields; // the ding, the ring in order, the bottom notes in order
        float scale = 1.0f;        // 1, or how far the drum was shrunk to fit
    };

    /** The fields of numTopNotes top notes (the ding and its ring) and numBottomNotes bottom
        notes in a surface of this size. */
    static Result layOut (juce::Rectangle<float> bounds, int numTopNotes, int numBottomNotes);
};
