// Smoothness starting points (catalogue, apply, matching tolerances), the artifact polish
// snapshot's equality, and the reference-match records (capitalised section words, the cue
// pair rule).
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/processing/artifact_polish.h"
#include "model/processing/reference_match.h"
#include "model/processing/soothe_starting_point.h"
#include "unit/model/stored_record_support.h"

namespace velmar::model {
namespace smoothness_and_reference_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(SootheStartingPoint, CatalogueOrderAndFallback) {
    std::string ids;
    for (const SootheStartingPoint& p : SootheStartingPoint::all()) ids += std::string(p.id) + " ";
    EXPECT_EQ(ids, "harsh sibilance cymbals boxy full ");

    const SootheStartingPoint& f = SootheStartingPoint::fallback();
    EXPECT_EQ(f.id, "full");
    EXPECT_EQ(f.title, "Whole mix");
    EXPECT_EQ(f.rangeLabel, "200\u201316k");
    EXPECT_EQ(f.lowHz, 200.0);
    EXPECT_EQ(f.highHz, 16000.0);
    EXPECT_EQ(f.maxReductionDB, 9.0);
    EXPECT_EQ(&SootheStartingPoint::named("nothing"), &f);
    EXPECT_EQ(SootheStartingPoint::named("boxy").title, "Boxy low mids");
    EXPECT_EQ(SootheStartingPoint::named("sibilance").tip,
              "Esses across the whole mix. Narrow and quick, and mid-only: sibilance sits in the centre with the "
              "vocal, while the sides carry width worth keeping.");
}

TEST(SootheStartingPoint, ApplyingSetsTheSettingsAndRaisesTheDepthToItsFloor) {
    SmoothnessSettings start;
    start.soothe = 0.1;
    start.sootheMode = "gentle";
    start.sootheStereo = "side";
    const SmoothnessSettings s = applied(SootheStartingPoint::named("sibilance"), start);
    EXPECT_EQ(s.sootheMode, "balanced");
    EXPECT_EQ(s.sootheResponse, "fast");
    EXPECT_EQ(s.sootheLowHz, 5000.0);
    EXPECT_EQ(s.sootheHighHz, 10000.0);
    EXPECT_EQ(s.sootheSelectivity, 0.75);
    EXPECT_EQ(s.sootheMaxReductionDB, 6.0);
    EXPECT_EQ(s.sootheStereo, "mid");
    EXPECT_EQ(s.soothe, 0.4);

    start.soothe = 0.8;  // above the floor: kept
    const SmoothnessSettings boxy = applied(SootheStartingPoint::named("boxy"), start);
    EXPECT_EQ(boxy.soothe, 0.8);
    EXPECT_EQ(boxy.sootheStereo, "linked");
    EXPECT_EQ(boxy.sootheResponse, "smooth");
}

TEST(SootheStartingPoint, MatchingToleranceTable) {
    const auto harsh = [] {
        return applied(SootheStartingPoint::named("harsh"), SmoothnessSettings{});  // 2500-8000, 0.6, 6 dB
    };
    struct Case {
        const char* what;
        void (*edit)(SmoothnessSettings&);
        const char* expected;  // "" for no match
    };
    const Case cases[] = {
        {"exact", [](SmoothnessSettings&) {}, "harsh"},
        {"low edge 1 Hz off", [](SmoothnessSettings& s) { s.sootheLowHz = 2501; }, "harsh"},
        {"low edge 1.5 Hz off", [](SmoothnessSettings& s) { s.sootheLowHz = 2498.5; }, ""},
        {"high edge 1 Hz off", [](SmoothnessSettings& s) { s.sootheHighHz = 7999; }, "harsh"},
        {"high edge 2 Hz off", [](SmoothnessSettings& s) { s.sootheHighHz = 8002; }, ""},
        {"selectivity 0.015 off", [](SmoothnessSettings& s) { s.sootheSelectivity = 0.615; }, "harsh"},
        {"selectivity 0.03 off", [](SmoothnessSettings& s) { s.sootheSelectivity = 0.57; }, ""},
        {"reduction 0.04 dB off", [](SmoothnessSettings& s) { s.sootheMaxReductionDB = 6.04; }, "harsh"},
        {"reduction 0.1 dB off", [](SmoothnessSettings& s) { s.sootheMaxReductionDB = 5.9; }, ""},
        {"side counts as not mid-only", [](SmoothnessSettings& s) { s.sootheStereo = "side"; }, "harsh"},
        {"mid is mid-only", [](SmoothnessSettings& s) { s.sootheStereo = "mid"; }, ""},
        {"other response", [](SmoothnessSettings& s) { s.sootheResponse = "fast"; }, ""},
        {"mode letter case", [](SmoothnessSettings& s) { s.sootheMode = "Balanced"; }, ""},
        {"depth takes no part", [](SmoothnessSettings& s) { s.soothe = 0.0; }, "harsh"},
        {"NaN edge", [](SmoothnessSettings& s) { s.sootheLowHz = NaN; }, ""},
    };
    for (const Case& c : cases) {
        SmoothnessSettings s = harsh();
        c.edit(s);
        const auto id = matchingSootheStartingPointId(s);
        EXPECT_EQ(id.value_or(""), c.expected) << c.what;
    }
    // The first matching entry wins; "full" matches its own settings.
    EXPECT_EQ(matchingSootheStartingPointId(applied(SootheStartingPoint::fallback(), {})).value_or(""), "full");
}

TEST(ArtifactPolishSnapshot, EqualityIsFieldByFieldAndNumeric) {
    ArtifactPolishSnapshot a;
    ArtifactPolishSnapshot b;
    EXPECT_EQ(a, b);
    b.widthHighPct = 101;
    EXPECT_NE(a, b);
    a.air = 0.0;
    b = a;
    b.air = -0.0;
    EXPECT_EQ(a, b);
    a.sootheLowHz = NaN;
    EXPECT_NE(a, a);
}

TEST(ReferenceMatch, SectionWordsAreCapitalisedAndExact) {
    ReferenceMatchProfile p;
    p.sections = {ReferenceMatchSection::loudness, ReferenceMatchSection::tone};
    p.amount = 0.65;
    EXPECT_EQ(encode(p), R"({"sections":["Tone","Loudness"],"amount":0.65})");
    const auto read = decode<ReferenceMatchProfile>(R"({"amount":1,"sections":["Stereo","Dynamics","Stereo"]})");
    EXPECT_EQ(read.sections,
              (std::set<ReferenceMatchSection>{ReferenceMatchSection::dynamics, ReferenceMatchSection::stereo}));
    EXPECT_THROW(decode<ReferenceMatchProfile>(R"({"amount":1,"sections":["tone"]})"), DecodeError);
    EXPECT_THROW(decode<ReferenceMatchProfile>(R"({"sections":[]})"), DecodeError);
}

TEST(ReferenceMatch, SnapshotHasSeventeenRequiredKeys) {
    ReferenceMatchSnapshot s;
    s.targetID = "club";
    const Json written = parseJson(encode(s));
    EXPECT_EQ(written.size(), 17u);
    for (const auto& [key, value] : written.items()) {
        Json missing = written;
        missing.erase(key);
        EXPECT_THROW(decode<ReferenceMatchSnapshot>(writeJson(missing)), DecodeError) << key;
    }
    EXPECT_EQ(decode<ReferenceMatchSnapshot>(writeJson(written)), s);
}

TEST(ReferenceCuePair, PairOutsideSevenDaysOrNotFiniteIsStoredAsZeroDisabled) {
    struct Case {
        double song, reference;
        bool kept;
    };
    const Case cases[] = {
        {12.5, 30.0, true},   {0.0, 604800.0, true},   {-1.0, 5.0, false}, {5.0, 700000.0, false},
        {604800.5, 1.0, false}, {NaN, 1.0, false},      {1.0, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        const ReferenceCuePair pair{c.song, c.reference, true};
        const ReferenceCuePair s = pair.sanitized();
        if (c.kept) {
            EXPECT_EQ(s, pair) << c.song << " " << c.reference;
        } else {
            EXPECT_EQ(s, (ReferenceCuePair{0.0, 0.0, false})) << c.song << " " << c.reference;
        }
    }
}

}  // namespace
}  // namespace velmar::model
