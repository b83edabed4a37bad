#include "plan/plan_option_parsers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"

namespace velmar::master {
namespace plan_option_parsers_test {

using text::Json;

std::string dumped(const Json& value) { return text::dump_json(value, text::NonFinitePolicy::Write); }

std::string eq_text(const std::string& text) {
    const std::optional<Json> bands = parse_interactive_eq(text);
    return bands ? dumped(*bands) : "absent";
}

std::string eq_failure(const std::string& text) {
    try {
        parse_interactive_eq(text);
    } catch (const EngineError& error) {
        return error.kind() + ": " + error.message();
    }
    return "(no failure)";
}

TEST(ParseInteractiveEq, AbsentUnlessTheTextIsAJsonArray) {
    for (const char* text : {"", "   ", "{}", R"({"type": "bell"})", "[1, 2", "null", "3", "\"[]\""}) {
        EXPECT_EQ(eq_text(text), "absent") << text;
    }
    EXPECT_EQ(eq_text("[]"), "[]");
    EXPECT_EQ(eq_text(" [ ] "), "[]");
}

TEST(ParseInteractiveEq, BandTable) {
    const struct {
        const char* element;
        const char* expected;  // one band record, or "" when the element is skipped
    } cases[] = {
        // enabled must be present and true
        {R"({"type": "bell", "freq": 500, "gain": 2})", ""},
        {R"({"type": "bell", "freq": 500, "gain": 2, "enabled": false})", ""},
        {R"({"type": "bell", "freq": 500, "gain": 2, "enabled": 1})", ""},
        {R"([{"type": "bell", "enabled": true}])", ""},
        {R"("bell")", ""},
        // unknown types and letter case of the type words
        {R"({"type": "notch", "enabled": true})", ""},
        {R"({"type": "Bell", "enabled": true})", ""},
        {R"({"type": "lowshelf", "enabled": true})", ""},
        {R"({"enabled": true})", ""},
        // defaults: 1000 Hz, 0 dB, the kind's Q, stereo, pre
        {R"({"type": "bell", "enabled": true})",
         R"({"kind": "peak", "freq": 1000.0, "gain": 0.0, "q": 1.414, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
        {R"({"type": "lowShelf", "enabled": true, "q": null})",
         R"({"kind": "lowshelf", "freq": 1000.0, "gain": 0.0, "q": 0.707, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
        // clamps of frequency, gain and Q
        {R"({"type": "highShelf", "freq": 30000, "gain": -30, "q": 0.01, "enabled": true})",
         R"({"kind": "highshelf", "freq": 22000.0, "gain": -24.0, "q": 0.1, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
        {R"({"type": "bell", "freq": 5, "gain": 6.5, "q": 250, "enabled": true})",
         R"({"kind": "peak", "freq": 20.0, "gain": 6.5, "q": 100.0, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
        // filters: Q 0.707 whatever is given, always pre; a post lowpass becomes pre
        {R"({"type": "highpass", "freq": 40, "q": 3, "enabled": true})",
         R"({"kind": "highpass", "freq": 40.0, "gain": 0.0, "q": 0.707, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
        {R"({"type": "lowpass", "freq": 18000, "q": "x", "placement": "post", "linear_phase": true, "enabled": true})",
         R"({"kind": "lowpass", "freq": 18000.0, "gain": 0.0, "q": 0.707, "scope": "stereo", "placement": "pre", "linear_phase": true})"},
        // scope and placement are lower-cased; unknown words fall back
        {R"({"type": "bell", "scope": "Side", "placement": "POST", "linear_phase": true, "enabled": true})",
         R"({"kind": "peak", "freq": 1000.0, "gain": 0.0, "q": 1.414, "scope": "side", "placement": "post", "linear_phase": false})"},
        {R"({"type": "bell", "scope": "left", "placement": "middle", "linear_phase": 1, "enabled": true})",
         R"({"kind": "peak", "freq": 1000.0, "gain": 0.0, "q": 1.414, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
        {R"({"type": "bell", "scope": 2, "linear_phase": true, "enabled": true})",
         R"({"kind": "peak", "freq": 1000.0, "gain": 0.0, "q": 1.414, "scope": "stereo", "placement": "pre", "linear_phase": true})"},
        // numeric text reads as a number
        {R"({"type": "bell", "freq": " 250 ", "gain": "-1.5", "q": "2", "enabled": true})",
         R"({"kind": "peak", "freq": 250.0, "gain": -1.5, "q": 2.0, "scope": "stereo", "placement": "pre", "linear_phase": false})"},
    };
    for (const auto& c : cases) {
        const std::string expected = std::string("[") + c.expected + "]";
        EXPECT_EQ(eq_text(std::string("[") + c.element + "]"), expected) << c.element;
    }
}

TEST(ParseInteractiveEq, KeepsOrderWithoutLimit) {
    std::string text = "[";
    for (int i = 0; i < 12; ++i) {
        text += (i ? ", " : "") + std::string(R"({"type": "bell", "freq": )") + std::to_string(100 + i) +
                R"(, "enabled": true})";
    }
    text += "]";
    const Json bands = *parse_interactive_eq(text);
    ASSERT_EQ(bands.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bands[i]["freq"], 100.0 + i);
}

TEST(ParseInteractiveEq, UnreadableNumbersFail) {
    EXPECT_EQ(eq_failure(R"([{"type": "bell", "freq": null, "enabled": true}])"),
              "TypeError: Tonal EQ band freq must be a number, not null");
    EXPECT_EQ(eq_failure(R"([{"type": "bell", "gain": [1], "enabled": true}])"),
              "TypeError: Tonal EQ band gain must be a number, not a list");
    EXPECT_EQ(eq_failure(R"([{"type": "bell", "q": "narrow", "enabled": true}])"),
              "ValueError: could not convert string to float: 'narrow'");
    EXPECT_EQ(eq_failure(R"([{"type": "lowShelf", "freq": "0x10", "enabled": true}])"),
              "ValueError: could not convert string to float: '0x10'");
    // Disabled bands are never read.
    EXPECT_EQ(eq_failure(R"([{"type": "bell", "freq": null, "enabled": false}])"), "(no failure)");
}

TEST(EqBandsFromRecords, ReadsThePlanRecords) {
    const Json records = Json::parse(
        R"([{"kind": "peak", "freq": 250.0, "gain": -2.0, "q": 2.0, "scope": "mid", "placement": "post", "linear_phase": true},
            {"kind": "highpass", "freq": 30.0}])");
    const std::vector<dsp::EqBand> bands = eq_bands_from_records(records);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].kind, "peak");
    EXPECT_EQ(bands[0].freq, 250.0);
    EXPECT_EQ(bands[0].gain, -2.0);
    EXPECT_EQ(bands[0].q, 2.0);
    EXPECT_TRUE(bands[0].enabled);
    EXPECT_EQ(bands[0].scope, "mid");
    EXPECT_EQ(bands[0].placement, "post");
    EXPECT_TRUE(bands[0].linear_phase);
    EXPECT_EQ(bands[1].kind, "highpass");
    EXPECT_EQ(bands[1].gain, 0.0);
    EXPECT_EQ(bands[1].q, 0.707);
    EXPECT_EQ(bands[1].placement, "pre");
    EXPECT_FALSE(bands[1].linear_phase);
}

// A record field of the wrong kind names the field; null counts as missing.
TEST(EqBandsFromRecords, WrongKindsNameTheField) {
    const auto failure = [](const char* records) -> std::string {
        try {
            eq_bands_from_records(Json::parse(records));
            notches_from_records(Json::parse(records));
        } catch (const EngineError& error) {
            return error.kind() + ": " + error.message();
        }
        return "(no failure)";
    };
    const struct {
        const char* records;
        const char* expected;
    } cases[] = {
        {R"([{"kind": "peak", "freq": "200"}])", "TypeError: 'freq' must be a number"},
        {R"([{"kind": "peak", "gain": [1]}])", "TypeError: 'gain' must be a number"},
        {R"([{"kind": 3}])", "TypeError: 'kind' must be text, not number"},
        {R"([{"scope": {"mid": true}}])", "TypeError: 'scope' must be text, not object"},
        {R"([{"freq_hz": "2500"}])", "TypeError: 'freq_hz' must be a number"},
        {R"([{"field": 1}])", "TypeError: 'field' must be text, not number"},
        {R"([{"kind": null, "freq": null, "q": null, "enabled": null, "field": null}])", "(no failure)"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.records), c.expected) << c.records;

    const std::vector<dsp::EqBand> bands =
        eq_bands_from_records(Json::parse(R"([{"kind": "peak", "freq": null, "enabled": null, "q": true}])"));
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].freq, 0.0);
    EXPECT_TRUE(bands[0].enabled);
    EXPECT_EQ(bands[0].q, 1.0);  // a boolean reads as 0 or 1 wherever a number is read
}

TEST(ParseResonanceNotches, PieceTable) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "[]"},
        {" , ,", "[]"},
        {"15600:12:3.4:mid, 200:30:15,10:2:3,abc:1:2,5000:2:0",
         R"([{"freq_hz": 15600.0, "q": 12.0, "depth_db": 3.4, "field": "mid"}, )"
         R"({"freq_hz": 200.0, "q": 20.0, "depth_db": 12.0, "field": "both"}])"},
        {"1000:0.1:2:Side", R"([{"freq_hz": 1000.0, "q": 0.5, "depth_db": 2.0, "field": "side"}])"},
        {"1000:4:2: BOTH ", R"([{"freq_hz": 1000.0, "q": 4.0, "depth_db": 2.0, "field": "both"}])"},
        {"1000:4:2:left", R"([{"freq_hz": 1000.0, "q": 4.0, "depth_db": 2.0, "field": "both"}])"},
        {"1000: 4 :2", R"([{"freq_hz": 1000.0, "q": 4.0, "depth_db": 2.0, "field": "both"}])"},
        // wrong part counts, bounds (strictly inside 20..22000, depth above 0), non-numbers
        {"1000:4", "[]"},
        {"1000:4:2:mid:x", "[]"},
        {"20:4:2", "[]"},
        {"22000:4:2", "[]"},
        {"21999.5:4:2", R"([{"freq_hz": 21999.5, "q": 4.0, "depth_db": 2.0, "field": "both"}])"},
        {"1000:4:-1", "[]"},
        {"1000:x:2", "[]"},
        {"nan:4:2", "[]"},
        {"1000:4:inf", "[]"},
        {"1000::2", "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(dumped(parse_resonance_notches(c.text)), c.expected) << c.text;
}

TEST(ParseResonanceNotches, KeepsTheFirstFourThatSurvive) {
    const Json notches = parse_resonance_notches("100:2:1,bad,200:2:1,300:2:1,5:2:1,400:2:1,500:2:1,600:2:1");
    ASSERT_EQ(notches.size(), 4u);
    const double expected[] = {100.0, 200.0, 300.0, 400.0};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(notches[i]["freq_hz"], expected[i]);
}

TEST(NotchesFromRecords, ReadsEveryField) {
    const std::vector<dsp::ResonanceNotch> notches = notches_from_records(parse_resonance_notches("15600:12:3.4:mid"));
    ASSERT_EQ(notches.size(), 1u);
    EXPECT_EQ(notches[0].freq_hz, 15600.0);
    EXPECT_EQ(notches[0].q, 12.0);
    EXPECT_EQ(notches[0].depth_db, 3.4);
    EXPECT_EQ(notches[0].field, "mid");
}

TEST(SixValueLists, NumberTable) {
    const std::array<double, SIX_BANDS> defaults = {4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
    const struct {
        const char* text;
        std::array<double, SIX_BANDS> expected;
    } cases[] = {
        {"1,2,3,4,5,6", {1, 2, 3, 4, 5, 6}},
        {" 1 , 2,3 ,4,5, 6 ", {1, 2, 3, 4, 5, 6}},
        {"2,8,9,10", {2.0, 8.0, 4.0, 9.0, 4.0, 10.0}},  // older four-band layout
        {"1,2,3,4,5", defaults},
        {"1,2,3,4,5,6,7", defaults},
        {"4,4,4,4,4,x", defaults},
        {"1,2,3,4,5,", defaults},
        {"1,2,nan,4,5,6", defaults},
        {"", defaults},
        {"-3,1e3,0.5,0,0,0", {-3.0, 1000.0, 0.5, 0.0, 0.0, 0.0}},  // no clamping here
    };
    for (const auto& c : cases) EXPECT_EQ(six_value_numbers(c.text, defaults), c.expected) << c.text;
}

TEST(SixValueLists, WordTable) {
    const std::array<std::string_view, 3> allowed = {"smooth", "balanced", "fast"};
    const std::array<std::string, SIX_BANDS> defaults = {"balanced", "balanced", "balanced",
                                                         "balanced", "balanced", "balanced"};
    using Words = std::array<std::string, SIX_BANDS>;
    const struct {
        const char* text;
        Words expected;
    } cases[] = {
        {"fast,smooth,balanced,fast,smooth,balanced", {"fast", "smooth", "balanced", "fast", "smooth", "balanced"}},
        {" fast ,slow,FAST,,smooth,fast", {"fast", "balanced", "balanced", "balanced", "smooth", "fast"}},
        {"fast,smooth,fast,smooth", {"fast", "smooth", "balanced", "fast", "balanced", "smooth"}},
        {"fast,fast,fast", defaults},
        {"", defaults},
    };
    for (const auto& c : cases) EXPECT_EQ(six_value_words(c.text, allowed, "balanced", defaults), c.expected) << c.text;
}

TEST(SaturatorLists, EmptyPiecesAreDroppedBeforePositions) {
    using Pieces = std::vector<std::optional<std::string>>;
    EXPECT_EQ(saturator_pieces("0.5,,0.7", 3), (Pieces{"0.5", "0.7", std::nullopt}));
    EXPECT_EQ(saturator_pieces(",,", 3), (Pieces{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(saturator_pieces(" ,a", 3), (Pieces{" ", "a", std::nullopt}));
    EXPECT_EQ(saturator_pieces("a,b,c,d", 3), (Pieces{"a", "b", "c"}));
}

TEST(SaturatorLists, NumberTable) {
    const std::array<double, 3> fallbacks = {0.0, 1.0, 2.0};
    const struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"", {0.0, 1.0, 2.0}},
        {"0.5,,0.7", {0.5, 0.7, 2.0}},
        {" 0.25 , x ,3", {0.25, 1.0, 3.0}},
        {" ,0.5", {0.0, 0.5, 2.0}},  // a piece of blanks holds its position and falls back
        {"inf,nan,5,6", {0.0, 1.0, 5.0}},
    };
    for (const auto& c : cases) EXPECT_EQ(saturator_numbers(c.text, fallbacks), c.expected) << c.text;

    // The crossover pair.
    const std::array<double, 2> xover = {200.0, 3000.0};
    EXPECT_EQ(saturator_numbers("", xover), (std::vector<double>{200.0, 3000.0}));
    EXPECT_EQ(saturator_numbers("150", xover), (std::vector<double>{150.0, 3000.0}));
    EXPECT_EQ(saturator_numbers("150,2500", xover), (std::vector<double>{150.0, 2500.0}));
}

TEST(SaturatorLists, SwitchesAreWholeNumbers) {
    EXPECT_EQ(saturator_switches("1,0,1", 3), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(saturator_switches(" 2 ,-1,1.0", 3), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(saturator_switches("yes,,1", 3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(saturator_switches("99999999999999999999999", 3), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(saturator_switches("", 3), (std::vector<bool>{false, false, false}));
}

TEST(SaturatorLists, Words) {
    const std::array<std::string_view, 5> characters = {"tape", "tube", "transformer", "warm", "hot"};
    EXPECT_EQ(saturator_words("tube,bogus,hot", 3, characters, "tape"),
              (std::vector<std::string>{"tube", "tape", "hot"}));
    EXPECT_EQ(saturator_words(" warm ,,Tube", 3, characters, "tape"),
              (std::vector<std::string>{"warm", "tape", "tape"}));
}

}  // namespace
}  // namespace velmar::master
