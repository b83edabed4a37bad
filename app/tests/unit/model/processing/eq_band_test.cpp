#include "model/processing/eq_band.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace eq_band_test {

EQBandParam band(EQBandType type, std::optional<double> q = std::nullopt, double freq = 1000.0,
                 std::optional<EQBandPlacement> placement = std::nullopt) {
    EQBandParam b;
    b.id = "b";
    b.type = type;
    b.q = q;
    b.freq = freq;
    b.placement = placement;
    return b;
}

TEST(EQBandParam, EffectiveQ) {
    struct Case {
        EQBandType type;
        std::optional<double> q;
        double expected;
    };
    const Case cases[] = {
        {EQBandType::bell, std::nullopt, 1.41421356237},
        {EQBandType::lowShelf, std::nullopt, 0.70710678118},
        {EQBandType::highShelf, std::nullopt, 0.70710678118},
        {EQBandType::highpass, 5.0, 0.70710678118},
        {EQBandType::lowpass, std::nullopt, 0.70710678118},
        {EQBandType::bell, 0.1, 0.3},
        {EQBandType::bell, 250.0, 100.0},
        {EQBandType::lowShelf, 0.3, 0.3},
        {EQBandType::highShelf, 100.0, 100.0},
        {EQBandType::bell, 2.5, 2.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(band(c.type, c.q).effectiveQ(), c.expected) << word(c.type);
    }
}

TEST(EQBandParam, PlacementAndSupportedControls) {
    EXPECT_EQ(band(EQBandType::highpass, {}, 30, EQBandPlacement::post).effectivePlacement(), EQBandPlacement::pre);
    EXPECT_EQ(band(EQBandType::bell, {}, 300, EQBandPlacement::post).effectivePlacement(), EQBandPlacement::post);
    EXPECT_EQ(band(EQBandType::bell).effectivePlacement(), EQBandPlacement::pre);
    for (EQBandType type : allCases<EQBandType>()) {
        const bool filter = type == EQBandType::highpass || type == EQBandType::lowpass;
        EXPECT_EQ(band(type).isFilter(), filter);
        EXPECT_EQ(band(type).supportsQ(), !filter);
        EXPECT_EQ(band(type).supportsPlacement(), !filter);
    }
}

TEST(EQBandParam, LinearPhasePerPhaseMode) {
    struct Case {
        EQBandParam band;
        bool minimum, linear, mixed;
    };
    const Case cases[] = {
        {band(EQBandType::bell, {}, 200, EQBandPlacement::pre), false, true, false},
        {band(EQBandType::bell, {}, 250, EQBandPlacement::pre), false, true, true},
        {band(EQBandType::bell, {}, 249.99, std::nullopt), false, true, false},
        {band(EQBandType::highShelf, {}, 8000, std::nullopt), false, true, true},
        {band(EQBandType::bell, {}, 5000, EQBandPlacement::post), false, false, false},
        {band(EQBandType::lowpass, {}, 20000, std::nullopt), false, true, false},
        {band(EQBandType::highpass, {}, 30, EQBandPlacement::post), false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.band.usesLinearPhase(EQPhaseMode::minimum), c.minimum) << word(c.band.type) << c.band.freq;
        EXPECT_EQ(c.band.usesLinearPhase(EQPhaseMode::linear), c.linear) << word(c.band.type) << c.band.freq;
        EXPECT_EQ(c.band.usesLinearPhase(EQPhaseMode::mixed), c.mixed) << word(c.band.type) << c.band.freq;
    }
}

TEST(EQBandParam, Label) {
    const std::pair<const char*, const char*> cases[] = {
        {"ls", "Low"},         {"stem1-ls", "Low"}, {"ls-", "Low"},   {"a--ls--", "Low"}, {"hp", "HP"},
        {"lm", "LoMid"},       {"m", "Mid"},        {"b1", "Low Mid"}, {"x-b2", "Mid"},   {"b3", "High Mid"},
        {"pr", "Presence"},    {"hm", "HiMid"},     {"hs", "High"},   {"lp", "LP"},      {"band-q7", "Q7"},
        {"LS", "LS"},          {"", ""},            {"--", "--"},     {"ls-x", "X"},
        {"stra\xc3\x9f" "e", "STRASSE"},  // full Unicode upper-casing: sharp s becomes SS
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},
    };
    for (const auto& [id, label] : cases) {
        EQBandParam b;
        b.id = id;
        EXPECT_EQ(b.label(), label) << id;
    }
}

TEST(EQPhaseMode, InferredFromABandList) {
    EQBandParam plain;
    EQBandParam linearOnly;
    linearOnly.linearPhase = true;
    EQBandParam mixed;
    mixed.phaseMode = EQPhaseMode::mixed;
    EQBandParam minimum;
    minimum.phaseMode = EQPhaseMode::minimum;
    minimum.linearPhase = true;
    EQBandParam linearFalse;
    linearFalse.linearPhase = false;

    EXPECT_EQ(inferredEQPhaseMode({}), EQPhaseMode::minimum);
    EXPECT_EQ(inferredEQPhaseMode({plain, linearFalse}), EQPhaseMode::minimum);
    EXPECT_EQ(inferredEQPhaseMode({plain, linearOnly}), EQPhaseMode::linear);
    EXPECT_EQ(inferredEQPhaseMode({linearOnly, mixed}), EQPhaseMode::mixed);
    EXPECT_EQ(inferredEQPhaseMode({minimum, mixed, linearOnly}), EQPhaseMode::minimum);
}

TEST(EQBandParam, DecodesStrictlyAndWritesOnlyPresentOptionals) {
    const std::string minimal = R"({"id":"ls","type":"lowShelf","freq":100.0,"gain":-1.5,"enabled":true})";
    const EQBandParam b = decode<EQBandParam>(minimal);
    EXPECT_FALSE(b.q || b.placement || b.scope || b.scopeRouting || b.linearPhase || b.phaseMode);
    EXPECT_EQ(encode(b), minimal);

    const std::string full =
        R"({"id":"m","type":"bell","freq":1500.0,"gain":2.0,"q":1.2,"placement":"post","enabled":false,)"
        R"("scope":"side","scopeRouting":"perBand","linearPhase":true,"phaseMode":"mixed"})";
    EXPECT_EQ(encode(decode<EQBandParam>(full)), full);

    for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
             {"placement", "middle"}, {"type", "low_shelf"}, {"type", "LowShelf"}, {"scopeRouting", "per-band"},
             {"phaseMode", "Linear"}, {"enabled", nullptr}, {"freq", "100"}}) {
        Json json = parseJson(full);
        json[key] = value;
        EXPECT_THROW(fromJson<EQBandParam>(json), DecodeError) << key;
    }
    Json missing = parseJson(minimal);
    missing.erase("gain");
    EXPECT_THROW(fromJson<EQBandParam>(missing), DecodeError);
    // A failing band fails the list that holds it.
    EXPECT_THROW(decode<std::vector<EQBandParam>>("[" + minimal + R"(,{"id":"x"}])"), DecodeError);
}

TEST(EQBandParam, DefaultBands) {
    // Each band also carries the list-wide routing and phase fields as an installed list holds
    // them, so a new song's bands equal the same bands back from an undo or a saved state.
    const std::string installed = R"(,"scopeRouting":"stereo","linearPhase":false,"phaseMode":"minimum"})";
    const std::vector<EQBandParam> bands = defaultEQBands();
    ASSERT_EQ(bands.size(), 8u);
    EXPECT_EQ(encode(bands),
              R"([{"id":"hp","type":"highpass","freq":30.0,"gain":0.0,"enabled":false)" + installed +
              R"(,{"id":"ls","type":"lowShelf","freq":100.0,"gain":0.0,"enabled":true)" + installed +
              R"(,{"id":"lm","type":"bell","freq":300.0,"gain":0.0,"enabled":true)" + installed +
              R"(,{"id":"m","type":"bell","freq":1500.0,"gain":0.0,"enabled":true)" + installed +
              R"(,{"id":"pr","type":"bell","freq":3000.0,"gain":0.0,"enabled":true)" + installed +
              R"(,{"id":"hm","type":"bell","freq":5000.0,"gain":0.0,"enabled":true)" + installed +
              R"(,{"id":"hs","type":"highShelf","freq":10000.0,"gain":0.0,"enabled":true)" + installed +
              R"(,{"id":"lp","type":"lowpass","freq":20000.0,"gain":0.0,"enabled":false)" + installed + "]");
}

}  // namespace
}  // namespace velmar::model
