// The engine's stem description: groups only when they act, their derived values, the active
// EQ bands, sorted compact text, and no text when a value cannot be written.
#include "model/source/stem_session.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace stem_session_test {

Stem stemAt(const std::string& path, const std::string& name) {
    Stem stem;
    stem.url = QUrl::fromLocalFile(QString::fromStdString(path));
    stem.sourceURL = stem.url;
    stem.name = name;
    return stem;
}

EQBandParam band(EQBandType type, double gain, bool enabled = true) {
    EQBandParam b;
    b.type = type;
    b.freq = 100.0;
    b.gain = gain;
    b.enabled = enabled;
    return b;
}

TEST(StemSession, PlainStemsCarryOnlyPathGainAndName) {
    Stem bass = stemAt("/music/bass.wav", "Bass");
    bass.gainDB = -1.5;
    bass.compression = 0.01;  // at the threshold: does nothing
    bass.resonance = 0.005;
    bass.saturation = 0.005;
    EXPECT_EQ(StemSession::json({bass}), R"([{"gain_db":-1.5,"name":"Bass","path":"\/music\/bass.wav"}])");
    EXPECT_EQ(StemSession::json({}), "[]");
}

TEST(StemSession, EveryGroupInSortedKeyOrder) {
    Stem vox = stemAt("/v.wav", "Vox");
    vox.compression = 0.5;
    vox.compressionMode = "glue";
    vox.compressionMix = 0.75;
    vox.resonance = 0.4;
    vox.resonanceMode = "deep";
    vox.resonanceMaxReductionDB = 3.6;
    vox.resonanceFocus = 0.9;
    vox.resonanceResponse = "smooth";
    vox.saturation = 0.25;
    vox.eq = {band(EQBandType::bell, 2.0)};
    const Json object = parseJson(*StemSession::json({vox}))[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "comp_amount", "comp_mix", "comp_mode", "eq", "gain_db", "name", "path", "resonance",
                        "resonance_attack_s", "resonance_high_hz", "resonance_low_hz", "resonance_max_reduction_db",
                        "resonance_q", "resonance_release_s", "resonance_threshold_db", "saturation",
                        "saturation_auto_gain", "saturation_character", "saturation_drive_2x", "saturation_mix",
                        "saturation_trim_db"}));
    EXPECT_EQ(object["resonance_threshold_db"], 3.5);
    EXPECT_EQ(object["resonance_q"], 4.625);
    EXPECT_EQ(object["resonance_attack_s"], 0.012);
    EXPECT_EQ(object["resonance_release_s"], 0.18);
    EXPECT_EQ(object["eq"], parseJson(R"([{"freq":100.0,"gain":2.0,"kind":"peak","q":1.41421356237}])"));
}

TEST(StemSession, ResonanceValuesByModeFocusAndResponse) {
    struct Case {
        std::string mode;
        double focus;
        std::string response;
        double threshold, q, attack, release;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"gentle", 0.0, "fast", 9.0, 1.25, 0.002, 0.045},
        {"balanced", 0.2, "natural", 6.0, 2.0, 0.005, 0.08},
        {"other", -1.0, "Fast", 6.0, 1.25, 0.005, 0.08},  // comparisons are exact
        {"deep", 1.0, "smooth", 3.5, 5.0, 0.012, 0.18},
        {"deep", nan, "", 3.5, 5.0, 0.005, 0.08},
    };
    for (const Case& c : cases) {
        Stem stem = stemAt("/s.wav", "S");
        stem.resonance = 0.3;
        stem.resonanceMode = c.mode;
        stem.resonanceFocus = c.focus;
        stem.resonanceResponse = c.response;
        const Json object = parseJson(*StemSession::json({stem}))[0];
        EXPECT_EQ(object["resonance_threshold_db"], c.threshold) << c.mode;
        EXPECT_DOUBLE_EQ(object["resonance_q"].get<double>(), c.q) << c.focus;
        EXPECT_EQ(object["resonance_attack_s"], c.attack) << c.response;
        EXPECT_EQ(object["resonance_release_s"], c.release) << c.response;
    }
}

TEST(StemSession, ActiveBandsAndTheSevenBandLimit) {
    Stem stem = stemAt("/s.wav", "S");
    stem.eq = {band(EQBandType::bell, 0.01), band(EQBandType::bell, 0.011), band(EQBandType::highpass, 0.0),
               band(EQBandType::lowShelf, 3.0, false)};
    const std::vector<EQBandParam> active = stem.activeEQ();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].gain, 0.011);
    EXPECT_EQ(active[1].type, EQBandType::highpass);
    EXPECT_EQ(parseJson(*StemSession::json({stem}))[0]["eq"][1],
              parseJson(R"({"freq":100.0,"gain":0.0,"kind":"highpass","q":0.70710678118})"));

    stem.eq.clear();
    for (int i = 0; i < 9; ++i) stem.eq.push_back(band(EQBandType::highShelf, 1.0 + i));
    const Json sent = parseJson(*StemSession::json({stem}))[0]["eq"];
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[6]["gain"], 7.0);
}

TEST(StemSession, ADefaultStemSendsOnlyItsFileGainAndName) {
    Stem stem = stemAt("/music/My Songs/caf\u00e9 vocals.wav", "Vocals");
    stem.id = Uuid::random();
    stem.eq = Stem::defaultEQ(stem.id);  // flat shelves and bells, pass filters off
    const Json object = parseJson(*StemSession::json({stem}))[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"gain_db", "name", "path"}));
    // The plain path as the file system spells it, never percent-encoded.
    EXPECT_EQ(object["path"], "/music/My Songs/caf\u00e9 vocals.wav");
}

TEST(StemSession, CompressionIsSentAbove001WhateverItsMix) {
    struct Case {
        double amount, mix;
        bool sent;
    };
    for (const Case c : {Case{0.01, 1.0, false}, Case{0.0101, 1.0, true}, Case{0.5, 0.0, true}}) {
        Stem stem = stemAt("/s.wav", "S");
        stem.compression = c.amount;
        stem.compressionMix = c.mix;
        const Json object = parseJson(*StemSession::json({stem}))[0];
        ASSERT_EQ(object.contains("comp_amount"), c.sent) << c.amount;
        if (c.sent) {
            EXPECT_EQ(object["comp_amount"], c.amount);
            EXPECT_EQ(object["comp_mix"], c.mix);
            EXPECT_EQ(object["comp_mode"], "punchy");
        }
    }
}

TEST(StemSession, JustAboveTheResonanceThresholdEveryResonanceKeyIsSent) {
    Stem stem = stemAt("/s.wav", "S");
    stem.resonance = 0.005;
    EXPECT_FALSE(parseJson(*StemSession::json({stem}))[0].contains("resonance"));
    stem.resonance = 0.006;
    stem.resonanceMode = "deep";
    stem.resonanceFocus = 0.2;
    stem.resonanceResponse = "smooth";
    stem.resonanceMaxReductionDB = 4.0;
    stem.resonanceLowHz = 300.0;
    stem.resonanceHighHz = 6000.0;
    const Json expected = parseJson(
        R"({"gain_db":0.0,"name":"S","path":"/s.wav","resonance":0.006,"resonance_attack_s":0.012,)"
        R"("resonance_high_hz":6000.0,"resonance_low_hz":300.0,"resonance_max_reduction_db":4.0,)"
        R"("resonance_q":2.0,"resonance_release_s":0.18,"resonance_threshold_db":3.5})");
    const Json object = parseJson(*StemSession::json({stem}))[0];
    EXPECT_EQ(object.size(), expected.size());
    for (const auto& [key, value] : expected.items()) {
        if (key == "resonance_q") {
            EXPECT_DOUBLE_EQ(object[key].get<double>(), 2.0);  // 1.25 + 3.75 x 0.2
        } else {
            EXPECT_EQ(object[key], value) << key;
        }
    }
}

TEST(StemSession, AValueThatCannotBeWrittenGivesNoText) {
    Stem stem = stemAt("/s.wav", "S");
    stem.gainDB = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(StemSession::json({stem}).has_value());
    Stem badName = stemAt("/s.wav", std::string("\xff\xfe"));
    EXPECT_FALSE(StemSession::json({badName}).has_value());
}

}  // namespace
}  // namespace velmar::model
