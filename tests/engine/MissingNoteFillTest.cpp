/*
 * Checks which recorded note stands in for a requested one, with a table of cases run through a
 * single parameterised test. The rule sees each row's recorded notes only through a yes-or-no
 * query, so no sample files are needed.
 */
#include "engine/MissingNoteFill.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct FillRow
{
    const char* name;
    std::set<int> recorded;
    int note;
    int source; // -1: none near enough
};

// GoogleTest prints a failing parameter with this; otherwise it would dump the row's raw bytes.
std::ostream& operator<< (std::ostream& os, const FillRow& row)
{
    return os << row.name;
}

class MissingNoteFillRule : public testing::TestWithParam<FillRow>
{
};
} // namespace

TEST_P (MissingNoteFillRule, PlaysTheNearestRecordedNoteWithinTwoSemitones)
{
    const auto& row = GetParam();
    EXPECT_EQ (MissingNoteFill::sourceNoteFor (row.note, [&] (int n)
                                               { return row.recorded.count (n) > 0; }),
               row.source);
}

// The row names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P (
    Notes, MissingNoteFillRule,
    testing::Values (FillRow { "RecordedPlaysItself", { 49, 50, 51 }, 50, 50 },
                     FillRow { "OneBelow", { 49 }, 50, 49 },
                     FillRow { "OneAbove", { 51, 52 }, 50, 51 },
                     FillRow { "LowerOfTwoEquallyNear", { 48, 52 }, 50, 48 },
                     FillRow { "NearerAboveBeatsFartherBelow", { 48, 51 }, 50, 51 },
                     FillRow { "TwoAbove", { 52 }, 50, 52 },
                     FillRow { "ThreeAwayIsTooFar", { 47, 53 }, 50, -1 },
                     FillRow { "NothingRecorded", {}, 50, -1 }),
    [] (const testing::TestParamInfo<FillRow>& info)
    { return std::string (info.param.name); });
