// MIDI files built to cost a careless reader or renderer quadratic time: the program must read
// and render them, and end. A watchdog kills a run that goes on too long and fails the test,
// rather than asserting how long the run took.

#include "MidiFileBytes.h"
#include "MidiFiles.h"
#include "ProgramRun.h"
#include "TemporaryFolder.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
/** Far beyond what a linear reader needs for these files (well under a second in a release
    build, some seconds under a sanitizer), far below what a quadratic one needs (minutes). */
constexpr int watchdogMs = 120 * 1000;

struct HostileMidiCase
{
    const char* name;
    midifile::Bytes (*make) (int);
    int size;
    int noteOns;
};

std::ostream& operator<< (std::ostream& os, const HostileMidiCase& c)
{
    return os << c.name;
}

class RenderHostileMidi : public testing::TestWithParam<HostileMidiCase>
{
};
} // namespace

TEST_P (RenderHostileMidi, ReadsAndRendersWithoutHanging)
{
    const auto& row = GetParam();
    const TemporaryFolder scratch;
    writeToneWav (scratch / "kit/D3/hit.wav", 2400);
    ASSERT_TRUE (midifile::write (scratch / "hostile.mid", row.make (row.size)));

    const auto run = programrun::runShell ("exec " + programrun::quoted (juce::File (VORLUNE_RENDER_PROGRAM)) + " " + programrun::quoted (scratch / "kit") + " " + programrun::quoted (scratch / "hostile.mid") + " " + programrun::quoted (scratch / "out.wav") + " --seed 1",
                                           watchdogMs);

    ASSERT_TRUE (run.finished) << "still rendering after " << watchdogMs / 1000 << " s: reading or rendering grows faster than the events";
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (juce::String (row.noteOns) + " note-ons")) << run.output;
    EXPECT_TRUE ((scratch / "out.wav").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (QuadraticBefore, RenderHostileMidi,
                          testing::Values (HostileMidiCase { "ManyEventsAtOneTick", midifile::manyEventsAtOneTick, 300000, 300000 },
                                           HostileMidiCase { "ManyTempoChanges", midifile::manyTempoChanges, 300000, 300 }),
                          [] (const testing::TestParamInfo<HostileMidiCase>& info)
                          { return std::string (info.param.name); });
