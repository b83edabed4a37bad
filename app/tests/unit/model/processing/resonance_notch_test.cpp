#include "model/processing/resonance_notch.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/json_text.h"

namespace velmar::model {
namespace resonance_notch_test {

ResonanceNotch read(const std::string& text) { return decode<ResonanceNotch>(text); }

TEST(ResonanceNotch, OnlyAFrequencyGivesAnEnabledNotchWithDefaultsAndAFreshId) {
    const ResonanceNotch a = read(R"({"freq_hz":3150})");
    EXPECT_EQ(a.freqHz, 3150.0);
    EXPECT_EQ(a.q, 6.0);
    EXPECT_EQ(a.depthDB, 0.0);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.prominenceDB, 0.0);
    EXPECT_EQ(a.persistence, 0.0);
    EXPECT_EQ(a.field, ResonanceField::both);
    const auto id = Uuid::parse(a.id);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), a.id);  // canonical upper-case text
    EXPECT_NE(read(R"({"freq_hz":3150})").id, a.id);
    EXPECT_NE(read(R"({"freq_hz":3150,"id":""})").id, "");
    EXPECT_EQ(read(R"({"freq_hz":3150,"id":"scan-7"})").id, "scan-7");
}

TEST(ResonanceNotch, ClampsEveryFieldAtBothEnds) {
    struct Case {
        const char* text;
        double ResonanceNotch::*member;
        double expected;
    };
    const Case cases[] = {
        {R"({"freq_hz":5})", &ResonanceNotch::freqHz, 20},
        {R"({"freq_hz":20})", &ResonanceNotch::freqHz, 20},
        {R"({"freq_hz":40000})", &ResonanceNotch::freqHz, 22000},
        {R"({"freq_hz":22000})", &ResonanceNotch::freqHz, 22000},
        {R"({"freq_hz":1000,"q":0.1})", &ResonanceNotch::q, 0.5},
        {R"({"freq_hz":1000,"q":50})", &ResonanceNotch::q, 20},
        {R"({"freq_hz":1000,"q":0.5})", &ResonanceNotch::q, 0.5},
        {R"({"freq_hz":1000,"q":20})", &ResonanceNotch::q, 20},
        {R"({"freq_hz":1000,"depth_db":-3})", &ResonanceNotch::depthDB, 0},
        {R"({"freq_hz":1000,"depth_db":18})", &ResonanceNotch::depthDB, 12},
        {R"({"freq_hz":1000,"depth_db":12})", &ResonanceNotch::depthDB, 12},
        {R"({"freq_hz":1000,"persistence":1.5})", &ResonanceNotch::persistence, 1},
        {R"({"freq_hz":1000,"persistence":-0.5})", &ResonanceNotch::persistence, 0},
        {R"({"freq_hz":1000,"prominence_db":-40})", &ResonanceNotch::prominenceDB, -40},
        {R"({"freq_hz":1000,"prominence_db":99})", &ResonanceNotch::prominenceDB, 99},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text).*c.member, c.expected) << c.text;
}

TEST(ResonanceNotch, NonFiniteNumbersFromTheEngineTakeTheirFallbacks) {
    // The engine's own text may carry NaN and Infinity tokens; its reader accepts them.
    const Json engineNotch = text::parse_json(
        R"({"freq_hz": NaN, "q": Infinity, "depth_db": NaN, "prominence_db": -Infinity, "persistence": NaN})");
    const ResonanceNotch n = fromJson<ResonanceNotch>(engineNotch);
    EXPECT_EQ(n.freqHz, 1000.0);
    EXPECT_EQ(n.q, 6.0);
    EXPECT_EQ(n.depthDB, 0.0);
    EXPECT_EQ(n.prominenceDB, 0.0);
    EXPECT_EQ(n.persistence, 0.0);
}

TEST(ResonanceNotch, FieldIsReadTolerantly) {
    EXPECT_EQ(read(R"({"freq_hz":1000,"field":" Side\n"})").field, ResonanceField::side);
    EXPECT_EQ(read(R"({"freq_hz":1000,"field":"MID"})").field, ResonanceField::mid);
    EXPECT_EQ(read(R"({"freq_hz":1000,"field":"left"})").field, ResonanceField::both);
    EXPECT_EQ(read(R"({"freq_hz":1000,"field":null})").field, ResonanceField::both);
    EXPECT_EQ(parseResonanceField(std::nullopt), ResonanceField::both);
    EXPECT_EQ(parseResonanceField("\tmid "), ResonanceField::mid);
    // On its own the enumeration is strict.
    EXPECT_THROW(decode<ResonanceField>(R"("Side")"), DecodeError);
    EXPECT_EQ(decode<ResonanceField>(R"("side")"), ResonanceField::side);
}

TEST(ResonanceNotch, FailsOnlyWithoutAFrequencyOrOnAWrongKind) {
    const char* failing[] = {
        R"({})",
        R"({"q":6})",
        R"({"freq_hz":null})",
        R"({"freq_hz":"3150"})",
        R"({"freq_hz":3150,"q":"6"})",
        R"({"freq_hz":3150,"enabled":"yes"})",
        R"({"freq_hz":3150,"enabled":1})",
        R"({"freq_hz":3150,"field":2})",
        R"({"freq_hz":3150,"id":7})",
        R"([3150])",
    };
    for (const char* text : failing) EXPECT_THROW(read(text), DecodeError) << text;
    // A failing notch fails the list that holds it.
    EXPECT_THROW(decode<std::vector<ResonanceNotch>>(R"([{"freq_hz":100},{"q":2}])"), DecodeError);
    EXPECT_FALSE(read(R"({"freq_hz":3150,"enabled":false,"other":[1]})").enabled);
}

TEST(ResonanceNotch, WritesAllEightSnakeCaseKeysAndRefusesNaN) {
    ResonanceNotch n;
    n.id = "A";
    n.freqHz = 3150;
    n.q = 8;
    n.depthDB = 2.5;
    n.enabled = false;
    n.prominenceDB = 7.25;
    n.persistence = 0.5;
    n.field = ResonanceField::mid;
    const std::string text = encode(n);
    EXPECT_EQ(text, R"({"id":"A","freq_hz":3150.0,"q":8.0,"depth_db":2.5,"enabled":false,)"
                    R"("prominence_db":7.25,"persistence":0.5,"field":"mid"})");
    EXPECT_EQ(read(text), n);
    n.depthDB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(encode(n), EncodeError);
    EXPECT_NE(n, n);  // a NaN equals nothing
}

// A record holding the strict enumerations of the resonance scan and the analog depth era.
struct ScanSettings {
    ResonanceScanLength length = ResonanceScanLength::section;
    ResonanceScanHearing hearing = ResonanceScanHearing::source;
    AnalogDepthEra era = AnalogDepthEra::console;

    static constexpr auto fields() {
        return FieldList{stored("length", &ScanSettings::length), stored("hearing", &ScanSettings::hearing),
                          stored("era", &ScanSettings::era)};
    }
    VELMAR_RECORD_EQUALITY(ScanSettings)
};

TEST(ResonanceEnumerations, ReadStrictly) {
    const ScanSettings s = decode<ScanSettings>(R"({"length":"track","hearing":"afterTone","era":"console"})");
    EXPECT_EQ(s.length, ResonanceScanLength::track);
    EXPECT_EQ(s.hearing, ResonanceScanHearing::afterTone);
    EXPECT_EQ(s.era, AnalogDepthEra::console);
    EXPECT_THROW(decode<ScanSettings>(R"({"length":"track","hearing":"afterTone","era":"Console"})"), DecodeError);
    EXPECT_THROW(decode<ScanSettings>(R"({"length":"Track","hearing":"afterTone","era":"tape"})"), DecodeError);
    EXPECT_THROW(decode<ScanSettings>(R"({"length":"track","hearing":"aftertone","era":"tape"})"), DecodeError);
    EXPECT_FALSE(fromWord<AnalogDepthEra>("Vintage"));
    EXPECT_EQ(fromWord<AnalogDepthEra>("vintage"), AnalogDepthEra::vintage);
}

}  // namespace
}  // namespace velmar::model
