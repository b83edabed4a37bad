// Smoothness starting points (catalogue, apply, matching tolerances), the artifact polish
// snapshot's equality, and the reference-match records (capitalised section words, the cue
// pair rule).
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>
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

EQBandParam bellAt1k(double gain) {
    EQBandParam b;
    b.id = "m";
    b.type = EQBandType::bell;
    b.freq = 1000.0;
    b.gain = gain;
    return b;
}

// A snapshot that holds every rule with room to spare.
ReferenceMatchSnapshot plausibleSnapshot() {
    ReferenceMatchSnapshot s;
    s.eqBands = {bellAt1k(1.0)};
    s.compression = 0.3;
    s.compression2 = 0.2;
    s.widthPct = s.widthLowPct = s.widthLowMidPct = s.widthHighMidPct = s.widthHighPct = 100.0;
    s.bassMono = 80.0;
    s.targetID = "no-such-target";  // the id takes no part
    s.limiterPushDB = 1.0;
    return s;
}

TEST(ReferenceMatchSnapshot, WellFormedTable) {
    const EQBandParam bell = bellAt1k(0.0);
    auto withBand = [](EQBandParam band) {
        ReferenceMatchSnapshot s = plausibleSnapshot();
        s.eqBands = {band};
        return s;
    };
    auto bandAt = [&](EQBandType type, double freq) {
        EQBandParam b = bell;
        b.type = type;
        b.freq = freq;
        return withBand(b);
    };
    auto bandGain = [&](double gain) {
        EQBandParam b = bell;
        b.gain = gain;
        return withBand(b);
    };
    auto bandQ = [&](std::optional<double> q) {
        EQBandParam b = bell;
        b.q = q;
        return withBand(b);
    };
    auto bands = [&](std::size_t n) {
        ReferenceMatchSnapshot s = plausibleSnapshot();
        s.eqBands.assign(n, bell);
        return s;
    };
    auto with = [](auto change) {
        ReferenceMatchSnapshot s = plausibleSnapshot();
        change(s);
        return s;
    };
    const struct {
        const char* name;
        ReferenceMatchSnapshot snapshot;
        bool wellFormed;
    } cases[] = {
        {"plain", plausibleSnapshot(), true},
        {"no bands", bands(0), false},
        {"one band", bands(1), true},
        {"eight bands", bands(8), true},
        {"nine bands", bands(9), false},
        {"bell 60", bandAt(EQBandType::bell, 60.0), true},
        {"bell 16000", bandAt(EQBandType::bell, 16000.0), true},
        {"bell 59.9", bandAt(EQBandType::bell, 59.9), false},
        {"bell 16000.1", bandAt(EQBandType::bell, 16000.1), false},
        {"highpass 600", bandAt(EQBandType::highpass, 600.0), true},
        {"highpass 601", bandAt(EQBandType::highpass, 601.0), false},
        {"highpass 20", bandAt(EQBandType::highpass, 20.0), true},
        {"highpass 19", bandAt(EQBandType::highpass, 19.0), false},
        {"low shelf 30", bandAt(EQBandType::lowShelf, 30.0), true},
        {"low shelf 1001", bandAt(EQBandType::lowShelf, 1001.0), false},
        {"high shelf 1999", bandAt(EQBandType::highShelf, 1999.0), false},
        {"high shelf 18000", bandAt(EQBandType::highShelf, 18000.0), true},
        {"lowpass 999", bandAt(EQBandType::lowpass, 999.0), false},
        {"lowpass 22000", bandAt(EQBandType::lowpass, 22000.0), true},
        {"frequency NaN", bandAt(EQBandType::bell, NaN), false},
        {"gain -24", bandGain(-24.0), true},
        {"gain -24.01", bandGain(-24.01), false},
        {"gain 24.01", bandGain(24.01), false},
        {"gain infinite", bandGain(INFINITY), false},
        {"Q 0.3", bandQ(0.3), true},
        {"Q 0.29", bandQ(0.29), false},
        {"Q 100", bandQ(100.0), true},
        {"Q 100.5", bandQ(100.5), false},
        {"Q NaN", bandQ(NaN), false},
        {"no Q", bandQ(std::nullopt), true},
        {"compression 1", with([](auto& s) { s.compression = 1.0; }), true},
        {"compression 1.01", with([](auto& s) { s.compression = 1.01; }), false},
        {"compression2 -0.01", with([](auto& s) { s.compression2 = -0.01; }), false},
        {"compression -0", with([](auto& s) { s.compression = -0.0; }), true},
        {"impact -1", with([](auto& s) { s.impactHighSustain = -1.0; }), true},
        {"impact 1.01", with([](auto& s) { s.impactLowAttack = 1.01; }), false},
        {"impact NaN", with([](auto& s) { s.impactMidSustain = NaN; }), false},
        {"width 50", with([](auto& s) { s.widthLowPct = 50.0; }), true},
        {"width 150", with([](auto& s) { s.widthHighPct = 150.0; }), true},
        {"width 49.9", with([](auto& s) { s.widthPct = 49.9; }), false},
        {"width 150.1", with([](auto& s) { s.widthHighMidPct = 150.1; }), false},
        {"mono bass 500", with([](auto& s) { s.bassMono = 500.0; }), true},
        {"mono bass 501", with([](auto& s) { s.bassMono = 501.0; }), false},
        {"mono bass -1", with([](auto& s) { s.bassMono = -1.0; }), false},
        {"push 6", with([](auto& s) { s.limiterPushDB = 6.0; }), true},
        {"push 6.01", with([](auto& s) { s.limiterPushDB = 6.01; }), false},
        {"push -0.5", with([](auto& s) { s.limiterPushDB = -0.5; }), false},
        {"push infinite", with([](auto& s) { s.limiterPushDB = INFINITY; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.snapshot.isWellFormed(), c.wellFormed) << c.name;
}

TEST(ReferenceMatchSnapshot, NotANumberNeverEqualsItself) {
    ReferenceMatchSnapshot a = plausibleSnapshot();
    a.widthLowMidPct = NaN;
    const ReferenceMatchSnapshot b = a;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(plausibleSnapshot() == plausibleSnapshot());
}

TEST(ReferenceMatchProfile, EmptySectionsDecodeAndUnknownSectionsFail) {
    const auto read = decode<ReferenceMatchProfile>(R"({"sections": [], "amount": 0.5})");
    EXPECT_TRUE(read.sections.empty());
    EXPECT_EQ(read.amount, 0.5);
    EXPECT_THROW(decode<ReferenceMatchProfile>(R"({"sections": ["Tone", "Air"], "amount": 0.5})"), DecodeError);
}

AuditionRegion passage(double start, double end, std::string name = "Verse", Uuid id = Uuid::random()) {
    return AuditionRegion{id, std::move(name), start, end};
}

TEST(AuditionRegion, OnlyTheFirstSixtyFourAreExamined) {
    std::vector<AuditionRegion> many;
    for (int i = 0; i < 70; ++i) many.push_back(passage(i, i + 1.0));
    const auto kept = AuditionRegion::sanitized(many, 180.0);
    ASSERT_EQ(kept.size(), 64u);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].id, many[i].id);

    std::vector<AuditionRegion> lateValid(64, passage(-1.0, 2.0));
    for (auto& r : lateValid) r.id = Uuid::random();
    lateValid.push_back(passage(1.0, 2.0));
    EXPECT_TRUE(AuditionRegion::sanitized(lateValid, 180.0).empty());
    EXPECT_TRUE(AuditionRegion::sanitized({}, 180.0).empty());
}

TEST(AuditionRegion, TimesAgainstTheSongLength) {
    const struct {
        double start, end;
        std::optional<double> duration;
        std::optional<double> keptEnd;  // none: dropped
    } cases[] = {
        {10.0, 10.25, 180.0, 10.25},
        {10.0, 10.2, 180.0, std::nullopt},
        {180.0, 190.0, 180.0, std::nullopt},
        {170.0, 200.0, 180.0, 180.0},
        {179.9, 200.0, 180.0, std::nullopt},
        {-0.1, 5.0, 180.0, std::nullopt},
        {NaN, 5.0, 180.0, std::nullopt},
        {1.0, INFINITY, 180.0, std::nullopt},
        {600000.0, 700000.0, std::nullopt, 604800.0},
        {600000.0, 700000.0, 0.0, 604800.0},
        {600000.0, 700000.0, NaN, 604800.0},
        {600000.0, 700000.0, -5.0, 604800.0},
        {600000.0, 700000.0, 1e9, 604800.0},
    };
    for (const auto& c : cases) {
        const auto kept = AuditionRegion::sanitized({passage(c.start, c.end)}, c.duration);
        if (!c.keptEnd) {
            EXPECT_TRUE(kept.empty()) << c.start << "-" << c.end;
        } else {
            ASSERT_EQ(kept.size(), 1u) << c.start << "-" << c.end;
            EXPECT_EQ(kept[0].start, c.start);
            EXPECT_EQ(kept[0].end, *c.keptEnd);
        }
    }
}

TEST(AuditionRegion, FirstPassingEntryOfAnIdWins) {
    const Uuid id = Uuid::random();
    const auto kept = AuditionRegion::sanitized(
        {passage(-1.0, 5.0, "bad", id), passage(1.0, 5.0, "first", id), passage(2.0, 6.0, "second", id)}, 180.0);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "first");

    // Passing the time checks claims the id even when the cut to the song then drops it.
    EXPECT_TRUE(
        AuditionRegion::sanitized({passage(179.9, 200.0, "cut", id), passage(1.0, 5.0, "later", id)}, 180.0).empty());
}

TEST(AuditionRegion, NamesAreTrimmedAndCutByVisibleCharacters) {
    auto nameOf = [](std::string name) {
        const auto kept = AuditionRegion::sanitized({passage(1.0, 2.0, std::move(name))}, 180.0);
        return kept.at(0).name;
    };
    EXPECT_EQ(nameOf(" \n\t  \r\n"), "Passage");
    EXPECT_EQ(nameOf(""), "Passage");
    EXPECT_EQ(nameOf("  Chorus lift \n"), "Chorus lift");
    EXPECT_EQ(nameOf(std::string(100, 'a')), std::string(60, 'a'));
    EXPECT_EQ(nameOf(std::string(60, 'b')), std::string(60, 'b'));
    // "é" written as e + combining acute is one visible character; so is a flag of two symbols.
    std::string accented;
    for (int i = 0; i < 61; ++i) accented += "e\u0301";
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "e\u0301";
    EXPECT_EQ(nameOf(accented), sixty);
    std::string flags;
    for (int i = 0; i < 61; ++i) flags += "\U0001F1EB\U0001F1F7";
    std::string sixtyFlags;
    for (int i = 0; i < 60; ++i) sixtyFlags += "\U0001F1EB\U0001F1F7";
    EXPECT_EQ(nameOf(flags), sixtyFlags);
    // Nothing is trimmed again after the cut: the 60th character here is a space.
    EXPECT_EQ(nameOf(std::string(59, 'c') + "  d"), std::string(59, 'c') + " ");
}

TEST(AuditionTime, FormatTable) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00.0"},      {5.0, "0:05.0"},       {75.3, "1:15.3"},           {59.96, "1:00.0"},
        {119.97, "2:00.0"},   {3723.0, "62:03.0"},   {604800.0, "10080:00.0"},   {1e12, "10080:00.0"},
        {-3.0, "0:00.0"},     {INFINITY, "0:00.0"},  {NaN, "0:00.0"},            {59.94, "0:59.9"},
    };
    for (const auto& c : cases) EXPECT_EQ(AuditionTime::format(c.seconds), c.text) << c.seconds;
}

void expectParseTable() {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"90", 90.0},
        {"1:30", 90.0},
        {"1:30.5", 90.5},
        {" 2:05 ", 125.0},
        {"\n1:02:03\t", 3723.0},
        // Unicode white space around a pasted time: no-break, em, narrow no-break and ideographic
        // spaces, a next-line and a paragraph separator.
        {"\xc2\xa0" "1:30" "\xc2\xa0", 90.0},
        {"\xe2\x80\x83" "1:30" "\xe2\x80\xaf", 90.0},
        {"\xe3\x80\x80" "2:05" "\xc2\x85" "\xe2\x80\xa9", 125.0},
        // Inside a time it is still refused, and a zero-width space is no white space.
        {"1:\xc2\xa0" "30", std::nullopt},
        {"\xe2\x80\x8b" "1:30", std::nullopt},
        {"\xff" "1:30", std::nullopt},
        {"1:5", 65.0},
        {"0:59.99", 59.99},
        {"10080:00", 604800.0},
        {"168:00:00", 604800.0},
        {"-0", 0.0},
        {"1:60", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"-5", std::nullopt},
        {"168:00:01", std::nullopt},
        {"1.5:00", std::nullopt},
        {"1:30.5:00", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1::2", std::nullopt},
        {":30", std::nullopt},
        {"1:", std::nullopt},
        {"1 :30", std::nullopt},
        {"1:30,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> read = AuditionTime::parse(c.text);
        EXPECT_EQ(read.has_value(), c.seconds.has_value()) << '"' << c.text << '"';
        if (read && c.seconds) {
            EXPECT_EQ(*read, *c.seconds) << c.text;
            EXPECT_FALSE(std::signbit(*read)) << c.text;
        }
    }
    for (double s : {0.0, 5.0, 59.96, 75.3, 3599.95, 3723.0, 604800.0, 604799.96, -3.0, NaN}) {
        const std::string text = AuditionTime::format(s);
        EXPECT_TRUE(AuditionTime::parse(text).has_value()) << text;
    }
    EXPECT_EQ(AuditionTime::parse(AuditionTime::format(59.96)), 60.0);
}

TEST(AuditionTime, ParseTableAndFormatReadsBack) { expectParseTable(); }

TEST(AuditionTime, CommaDecimalLocaleChangesNothing) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                          std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr ||
                          std::setlocale(LC_NUMERIC, "de_DE") != nullptr;
    expectParseTable();
    EXPECT_EQ(AuditionTime::format(75.3), "1:15.3");
    std::setlocale(LC_ALL, before.c_str());
    if (!switched) GTEST_SKIP() << "no comma-decimal locale installed";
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
