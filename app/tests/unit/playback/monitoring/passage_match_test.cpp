// The passage gain match's passage choice, gains and reference stamp.
#include "playback/monitoring/passage_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace passage_match_test {

PassageRangeInputs linked(double songCue, double referenceCue) {
    PassageRangeInputs in;
    in.cues.song = songCue;
    in.cues.reference = referenceCue;
    in.cues.enabled = true;
    in.songDuration = 200.0;
    in.referenceDuration = 200.0;
    return in;
}

model::AuditionRegion loop(double start, double end) {
    model::AuditionRegion region;
    region.start = start;
    region.end = end;
    return region;
}

TEST(PassageMatchRange, ChosenFromTheCuesOrTheLoop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PassageRangeInputs in;
        std::optional<PassageMatchRange> expected;
    };
    std::vector<Case> cases;
    {
        auto in = linked(30.0, 42.0);
        in.trimStart = 35.0;
        cases.push_back({"trim start after the song cue keeps the cue offset", in, PassageMatchRange{35.0, 47.0, 10.0}});
    }
    {
        auto in = linked(10.0, 10.0);
        in.loop = loop(20.0, 110.0);
        cases.push_back({"a 90 s loop is cut to 60 s", in, PassageMatchRange{20.0, 20.0, 60.0}});
    }
    {
        auto in = linked(30.0, 10.0);
        in.loop = loop(40.0, 50.0);
        cases.push_back({"the loop moves both starts", in, PassageMatchRange{40.0, 20.0, 10.0}});
    }
    {
        auto in = linked(30.0, 197.01);
        cases.push_back({"2.99 s left in the reference", in, std::nullopt});
    }
    {
        auto in = linked(30.0, 197.0);
        cases.push_back({"3 s left in the reference", in, PassageMatchRange{30.0, 197.0, 3.0}});
    }
    {
        auto in = linked(30.0, 30.0);
        in.trimEnd = 165.0;
        cases.push_back({"the trimmed end limits the song side", in, PassageMatchRange{30.0, 30.0, 5.0}});
    }
    {
        auto in = linked(30.0, 42.0);
        in.cues.enabled = false;
        in.loop = loop(40.0, 60.0);
        cases.push_back({"an unlinked pair gives nothing even with a loop", in, std::nullopt});
    }
    {
        auto in = linked(30.0, 700000.0);
        in.referenceDuration = 800000.0;
        cases.push_back({"a cue beyond a week is not a valid pair", in, std::nullopt});
    }
    {
        auto in = linked(50.0, 10.0);
        in.loop = loop(5.0, 40.0);
        cases.push_back({"a reference start before 0", in, std::nullopt});
    }
    {
        auto in = linked(30.0, 42.0);
        in.seconds = 2.5;
        cases.push_back({"a wanted length under 3 s", in, std::nullopt});
    }
    {
        auto in = linked(30.0, 42.0);
        in.loop = loop(40.0, nan);
        cases.push_back({"a loop end that is not finite", in, std::nullopt});
    }
    {
        auto in = linked(30.0, 42.0);
        in.referenceDuration = 0.0;
        cases.push_back({"no reference", in, std::nullopt});
    }
    for (const Case& c : cases) {
        const auto got = choosePassage(c.in);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_DOUBLE_EQ(got->song, c.expected->song) << c.what;
            EXPECT_DOUBLE_EQ(got->reference, c.expected->reference) << c.what;
            EXPECT_DOUBLE_EQ(got->duration, c.expected->duration) << c.what;
        }
    }
}

TEST(PassageMatchGains, QuietestKeepsUnityAndTheOthersComeDown) {
    const auto gains = PassageMatchGains::measured(-14.0, -9.0, -11.0);
    ASSERT_TRUE(gains);
    EXPECT_EQ(gains->original, 1.0f);
    EXPECT_FLOAT_EQ(gains->mastered, 0.56234133f);   // 10^(-5/20)
    EXPECT_FLOAT_EQ(gains->reference, 0.70794578f);  // 10^(-3/20)
    EXPECT_TRUE(gains->isValid());

    EXPECT_TRUE(PassageMatchGains::measured(-30.0, -6.0, -10.0));  // exactly 24 dB apart
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& levels : std::vector<std::array<double, 3>>{
             {-70.0, -14.0, -14.0}, {-14.0, 20.0, -14.0}, {-30.01, -6.0, -10.0}, {-14.0, -14.0, nan}}) {
        EXPECT_FALSE(PassageMatchGains::measured(levels[0], levels[1], levels[2]))
            << levels[0] << " " << levels[1] << " " << levels[2];
    }
}

TEST(PassageMatchGains, ValidOnlyWithinZeroToOne) {
    EXPECT_TRUE((PassageMatchGains{1.0f, 0.5f, 0.001f}.isValid()));
    EXPECT_FALSE((PassageMatchGains{1.01f, 1.0f, 1.0f}.isValid()));
    EXPECT_FALSE((PassageMatchGains{1.0f, 0.0f, 1.0f}.isValid()));
    EXPECT_FALSE((PassageMatchGains{1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()}.isValid()));
}

TEST(ReferenceStamp, ChangesWhenTheFileIsReplacedAndIsNoneWithoutAFile) {
    testing::TempAudioFolder folder;
    const std::string path = folder.path() + "/reference.wav";
    EXPECT_FALSE(referenceStamp(path));
    { std::ofstream(path) << "first"; }
    const auto first = referenceStamp(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->substr(first->find(':')), ":5");
    EXPECT_EQ(referenceStamp(path), first);
    { std::ofstream(path) << "second one"; }
    const auto second = referenceStamp(path);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(second->substr(second->find(':')), ":10");
}

}  // namespace
}  // namespace velmar::playback
