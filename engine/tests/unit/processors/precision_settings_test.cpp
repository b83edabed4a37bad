#include "processors/precision_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/engine_error.h"
#include "text/json_text.h"

namespace velmar::dsp {
namespace precision_settings_test {

using text::Json;

std::string normalised_text(std::string_view input) {
    return text::dump_json(normalize_precision(text::parse_json(input)), text::NonFinitePolicy::Write);
}

std::string failure(std::string_view input) {
    try {
        normalize_precision(text::parse_json(input));
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "ValueError") << input;
        return e.message();
    }
    return "(no failure)";
}

std::string zeros_text(int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) s += i ? ", 0.0" : "0.0";
    return s + "]";
}

TEST(PrecisionSettings, EmptyObjectNormalisesToTheDefaults) {
    const std::string expected =
        "{\"directions\": [\"cut\", \"cut\", \"cut\", \"cut\", \"cut\", \"cut\"], "
        "\"routing\": [\"stereo\", \"stereo\", \"stereo\", \"stereo\", \"stereo\", \"stereo\"], "
        "\"temporal\": {\"enabled\": false, \"sensitivity\": 0.5, "
        "\"transient\": {\"bassDB\": 0.0, \"trebleDB\": 0.0, \"color\": 0.0, \"width\": 1.0}, "
        "\"sustain\": {\"bassDB\": 0.0, \"trebleDB\": 0.0, \"color\": 0.0, \"width\": 1.0}}, "
        "\"stereo\": {\"recoverEnabled\": false, \"stereoizeEnabled\": false, \"recover\": 0.2, \"stereoize\": 0.2}, "
        "\"matchCurve\": " +
        zeros_text(64) + "}";
    EXPECT_EQ(normalised_text("{}"), expected);
    // Unknown keys (the application's own match settings among them) are ignored.
    EXPECT_EQ(normalised_text(R"({"match": {"amount": 3}, "other": [1, 2]})"), expected);
    // Empty sub-objects are the same as absent ones.
    EXPECT_EQ(normalised_text(R"({"temporal": {"transient": {}, "sustain": {}}, "stereo": {}})"), expected);
}

TEST(PrecisionSettings, ValidationMessagesComeInCheckOrder) {
    const std::string curve63 = zeros_text(63);
    const std::string curve_null = "[null, " + zeros_text(63).substr(1);
    struct Case {
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {"[]", "precision settings must be an object"},
        {"\"{}\"", "precision settings must be an object"},
        {"null", "precision settings must be an object"},
        {R"({"temporal": []})", "temporal must be an object"},
        {R"({"temporal": null})", "temporal must be an object"},
        {R"({"stereo": 1})", "stereo must be an object"},
        {R"({"temporal": {"transient": 1}})", "invalid temporal channel"},
        {R"({"temporal": {"sustain": [0]}})", "invalid temporal channel"},
        {R"({"matchCurve": )" + curve63 + "}", "Match EQ requires 64 bands"},
        {R"({"matchCurve": {"0": 1}})", "Match EQ requires 64 bands"},
        {R"({"matchCurve": )" + curve_null + "}", "Match EQ contains non-finite values"},
        {R"({"directions": ["cut", "cut", "cut", "cut", "cut"]})", "invalid directions"},
        {R"({"directions": ["Cut", "cut", "cut", "cut", "cut", "cut"]})", "invalid directions"},
        {R"({"directions": "cut"})", "invalid directions"},
        {R"({"routing": ["stereo", "mid", "side", "stereo", "mid", "both"]})", "invalid routing"},
        {R"({"routing": ["stereo", "mid", "side", "stereo", "mid", "side", "mid"]})", "invalid routing"},
        {R"({"directions": ["cut", "cut", "cut", "cut", "cut", "boost"], "routing": [1, 2, 3, 4, 5, 6]})",
         "invalid routing"},
        // The earlier check wins whatever the key order.
        {R"({"stereo": [], "temporal": []})", "temporal must be an object"},
        {R"({"temporal": {"transient": 1}, "stereo": 1})", "stereo must be an object"},
        {R"({"matchCurve": [], "temporal": {"sustain": 2}})", "invalid temporal channel"},
        {R"({"directions": [], "matchCurve": [1]})", "Match EQ requires 64 bands"},
        {R"({"routing": [], "directions": []})", "invalid directions"},
        {R"({"routing": [], "stereo": {"recover": "lots"}})", "could not convert string to float: 'lots'"},
        {R"({"stereo": {"recover": "x"}, "temporal": {"sensitivity": "y"}})",
         "could not convert string to float: 'y'"},
        // Within temporal: sensitivity, then the transient part, then the sustain part.
        {R"({"temporal": {"sustain": {"width": "w"}, "transient": {"width": "t"}}})",
         "could not convert string to float: 't'"},
        {R"({"temporal": {"sustain": 5, "transient": {"bassDB": "b"}}})", "could not convert string to float: 'b'"},
        {R"({"temporal": {"sensitivity": null}})", "could not convert null to float"},
        {R"({"stereo": {"stereoize": [0.1]}})", "could not convert an array to float"},
        {R"({"temporal": {"transient": {"color": {}}}})", "could not convert an object to float"},
        {R"({"matchCurve": [null, "abc")" + zeros_text(62).replace(0, 1, ", ") + "}",
         "could not convert string to float: 'abc'"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.input), c.message) << c.input;
}

TEST(PrecisionSettings, NumbersAreConvertedDefaultedAndClamped) {
    const Json n = normalize_precision(text::parse_json(R"({
        "temporal": {"enabled": 1, "sensitivity": NaN,
                     "transient": {"bassDB": 5, "trebleDB": "-4.5", "color": true, "width": 2},
                     "sustain": {"bassDB": -1.25, "trebleDB": Infinity, "color": -1, "width": " 0.75 "}},
        "stereo": {"recoverEnabled": true, "stereoizeEnabled": "true", "recover": "0.4", "stereoize": false}})"));
    const Json& t = n["temporal"];
    EXPECT_EQ(t["enabled"], false);
    EXPECT_EQ(t["sensitivity"].get<double>(), 0.5);
    EXPECT_EQ(t["transient"]["bassDB"].get<double>(), 3.0);
    EXPECT_EQ(t["transient"]["trebleDB"].get<double>(), -3.0);
    EXPECT_EQ(t["transient"]["color"].get<double>(), 0.5);  // true counts as 1, clamped
    EXPECT_EQ(t["transient"]["width"].get<double>(), 1.5);
    EXPECT_EQ(t["sustain"]["bassDB"].get<double>(), -1.25);
    EXPECT_EQ(t["sustain"]["trebleDB"].get<double>(), 0.0);  // infinite: default
    EXPECT_EQ(t["sustain"]["color"].get<double>(), 0.0);
    EXPECT_EQ(t["sustain"]["width"].get<double>(), 0.75);
    const Json& s = n["stereo"];
    EXPECT_EQ(s["recoverEnabled"], true);
    EXPECT_EQ(s["stereoizeEnabled"], false);  // only the literal true switches on
    EXPECT_EQ(s["recover"].get<double>(), 0.4);
    EXPECT_EQ(s["stereoize"].get<double>(), 0.0);
    EXPECT_TRUE(s["recover"].is_number_float());

    const Json enabled = normalize_precision(text::parse_json(R"({"temporal": {"enabled": true}})"));
    EXPECT_EQ(enabled["temporal"]["enabled"], true);
    EXPECT_EQ(normalize_precision(text::parse_json(R"({"temporal": {"enabled": "true"}})"))["temporal"]["enabled"], false);
}

TEST(PrecisionSettings, MatchCurveIsClippedToSixDecibels) {
    std::string curve = "[7, -9.5, \"2.5\", true, false";
    for (int i = 5; i < 64; ++i) curve += ", 0.125";
    curve += "]";
    const PrecisionSettings p = parse_precision(text::parse_json("{\"matchCurve\": " + curve + "}"));
    EXPECT_EQ(p.match_curve[0], 6.0);
    EXPECT_EQ(p.match_curve[1], -6.0);
    EXPECT_EQ(p.match_curve[2], 2.5);
    EXPECT_EQ(p.match_curve[3], 1.0);
    EXPECT_EQ(p.match_curve[4], 0.0);
    EXPECT_EQ(p.match_curve[63], 0.125);
    const std::string infinite = "[Infinity, " + zeros_text(63).substr(1);
    EXPECT_EQ(failure("{\"matchCurve\": " + infinite + "}"), "Match EQ contains non-finite values");
}

TEST(PrecisionSettings, DirectionsAndRoutingKeepTheirWords) {
    const PrecisionSettings p = parse_precision(text::parse_json(
        R"({"directions": ["boost", "cut", "boost", "cut", "cut", "boost"],
            "routing": ["mid", "side", "stereo", "stereo", "side", "mid"]})"));
    const std::array<std::string, 6> directions{"boost", "cut", "boost", "cut", "cut", "boost"};
    const std::array<std::string, 6> routing{"mid", "side", "stereo", "stereo", "side", "mid"};
    EXPECT_EQ(p.directions, directions);
    EXPECT_EQ(p.routing, routing);
}

TEST(PrecisionSettings, NormalisingANormalisedObjectChangesNothing) {
    const Json once = normalize_precision(text::parse_json(R"({
        "directions": ["boost", "cut", "cut", "cut", "cut", "boost"],
        "routing": ["side", "stereo", "stereo", "mid", "stereo", "stereo"],
        "temporal": {"enabled": true, "sensitivity": 0.8, "transient": {"bassDB": 2, "color": 0.25},
                     "sustain": {"width": 1.2}},
        "stereo": {"recoverEnabled": true, "recover": 0.45, "stereoize": 0.7},
        "matchCurve": [1.5, 8, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, -0.5]})"));
    EXPECT_EQ(normalize_precision(once), once);
    EXPECT_EQ(once["stereo"]["stereoize"].get<double>(), 0.5);
    EXPECT_EQ(once["matchCurve"][1].get<double>(), 6.0);
}

}  // namespace
}  // namespace velmar::dsp
