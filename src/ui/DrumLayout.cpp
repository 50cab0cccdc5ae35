#include "DrumLayout.h"

#include <cmath>

namespace
{
// Angles are worked out in single precision with these rounded constants, so that the fields'
// centres come out the same on every machine and in the tests (the ring exactly as it always
// has).
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float pi = 3.1415927f;

/** The ring's radius: the instrument's own (a share of the smaller side), widened where its
    fields would stand closer than the gap to each other or to the ding. */
float ringRadius (float smallerSide, int ringFields)
{
    const auto ownRadius = DrumLayout::ringRadiusFactor * smallerSide;
    if (ringFields <= 0)
        return ownRadius;

    auto needed = DrumLayout::dingRadius + DrumLayout::ringFieldRadius + DrumLayout::fieldGap;
    if (ringFields >= 2)
        needed = juce::jmax (needed, (DrumLayout::ringFieldRadius + 0.5f * DrumLayout::fieldGap) / std::sin (pi / (float) ringFields));
    return juce::jmax (ownRadius, needed);
}
} // namespace

DrumLayout::Result DrumLayout::layOut (juce::Rectangle<float> bounds, int numTopNotes, int numBottomNotes)
{
    Result result;
    numTopNotes = juce::jmax (0, numTopNotes);
    numBottomNotes = juce::jmax (0, numBottomNotes);
    if (numTopNotes + numBottomNotes == 0)
        return result;

    // reduced() never lets a side go negative, so a tiny surface gives an area of no size; its
    // drum then sits at the surface's own centre.
    const auto area = bounds.reduced (margin);
    const auto centre = area.isEmpty() ? bounds.getCentre() : area.getCentre();

    // The drum at full size, as offsets from the centre.
    std::vector<Field> fields;
    fields.push_back ({ {}, numTopNotes > 0 ? dingRadius : bottomFieldRadius, numTopNotes == 0 });

    const int ringFields = juce::jmax (0, numTopNotes - 1);
    const auto ring = ringRadius (juce::jmin (area.getWidth(), area.getHeight()), ringFields);
    for (int i = 1; i <= ringFields; ++i)
    {
        const auto angle = (float) (i - 1) / (float) ringFields * twoPi - halfPi;
        fields.push_back ({ { ring * std::cos (angle), ring * std::sin (angle) }, ringFieldRadius, false });
    }

    const int bottomFields = numTopNotes > 0 ? numBottomNotes : numBottomNotes - 1;
    if (bottomFields > 0)
    {
        // Two arcs, one on each side of the long axis, filled alternately so that the bottom
        // notes face each other in pairs. The arcs keep clear of the ring and of each other.
        // Their glows keep apart too, so that they read as a shell of their own.
        const int perSide = (bottomFields + 1) / 2;
        const auto clearance = 2.0f * glowWidth + fieldGap;
        const auto inner = ringFields > 0 ? ring + ringFieldRadius : dingRadius;
        const auto halfChord = bottomFieldRadius + 0.5f * clearance;
        auto outer = inner + clearance + bottomFieldRadius;
        if (perSide >= 2)
            outer = juce::jmax (outer, halfChord / std::sin (pi / (float) (2 * (perSide + 1))));
        const auto step = 2.0f * std::asin (juce::jmin (1.0f, halfChord / outer));

        const bool wide = area.getWidth() >= area.getHeight();
        for (int b = 0; b < bottomFields; ++b)
        {
            const int side = b % 2;
            const int onThisSide = side == 0 ? perSide : bottomFields / 2;
            const auto offset = ((float) (b / 2) - 0.5f * (float) (onThisSide - 1)) * step;
            // Right side top to bottom, then left side top to bottom; on a tall surface the
            // side below from left to right, then the side above.
            const auto angle = wide ? (side == 0 ? offset : pi - offset)
                                    : (side == 0 ? halfPi - offset : -halfPi + offset);
            fields.push_back ({ { outer * std::cos (angle), outer * std::sin (angle) }, bottomFieldRadius, true });
        }
    }

    // Shrunk about the centre until every field, glow included, lies inside the surface.
    float extentX = 0.0f, extentY = 0.0f;
    for (const auto& field : fields)
    {
        extentX = juce::jmax (extentX, std::abs (field.centre.x) + field.radius + glowWidth);
        extentY = juce::jmax (extentY, std::abs (field.centre.y) + field.radius + glowWidth);
    }
    const auto roomX = juce::jmax (0.0f, juce::jmin (centre.x - bounds.getX(), bounds.getRight() - centre.x));
    const auto roomY = juce::jmax (0.0f, juce::jmin (centre.y - bounds.getY(), bounds.getBottom() - centre.y));
    result.scale = juce::jmin (1.0f, roomX / extentX, roomY / extentY);

    for (auto& field : fields)
    {
        field.centre = centre + field.centre * result.scale;
        field.radius *= result.scale;
    }
    result.fields = std::move (fields);
    return result;
}
