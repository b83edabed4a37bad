#include "model/processing/dynamic_eq.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace dynamic_eq_test {

using DynamicEQBands::expandFour;
using V = std::vector<double>;

TEST(ExpandFour, BringsEveryStoredLengthToSixBands) {
    const auto sensitivity = [](std::optional<V> stored) {
        return expandFour(stored, DynamicEQBands::DEFAULT_SENSITIVITY);
    };
    EXPECT_EQ(sensitivity(V{0.2, 0.3, 0.4, 0.9}), (V{0.2, 0.3, 0.5, 0.4, 0.5, 0.9}));
    EXPECT_EQ(sensitivity(std::nullopt), (V{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(sensitivity(V{}), (V{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(sensitivity(V{0.1}), (V{0.1, 0.5, 0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(sensitivity(V{0.1, 0.2, 0.3}), (V{0.1, 0.2, 0.3, 0.5, 0.5, 0.5}));
    EXPECT_EQ(sensitivity(V{1, 2, 3, 4, 5, 6}), (V{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sensitivity(V{1, 2, 3, 4, 5, 6, 7}), (V{1, 2, 3, 4, 5, 6}));

    EXPECT_EQ(expandFour(V{90, 310, 1600, 3100, 5200}, DynamicEQBands::DEFAULT_FREQS),
              (V{90, 310, 1600, 3100, 5200, 10000}));
    // The four-band layout takes the defaults of the mid and high-mid bands.
    EXPECT_EQ(expandFour(V{110, 320, 4000, 9000}, DynamicEQBands::DEFAULT_FREQS),
              (V{110, 320, 1500, 4000, 5000, 9000}));

    using R = DynamicEQResponse;
    EXPECT_EQ(expandFour(std::vector<R>(4, R::fast), DynamicEQBands::DEFAULT_RESPONSE),
              (std::vector<R>{R::fast, R::fast, R::balanced, R::fast, R::balanced, R::fast}));
    using T = DynamicEQBandType;
    EXPECT_EQ(expandFour(std::vector<T>{T::bell}, DynamicEQBands::DEFAULT_TYPES),
              (std::vector<T>{T::bell, T::bell, T::bell, T::bell, T::bell, T::high_shelf}));
    using M = DynamicEQBandMode;
    EXPECT_EQ(expandFour<M>(std::nullopt, DynamicEQBands::DEFAULT_MODE), std::vector<M>(6, M::dynamic));
}

TEST(ExpandFour, ADefaultListOfAnotherLengthBecomesSixCopiesOfItsFirstEntry) {
    const V shortDefaults = {7, 8};
    EXPECT_EQ(expandFour<double>(std::nullopt, shortDefaults), (V{7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(expandFour(V{1, 2, 3, 4}, shortDefaults), (V{1, 2, 7, 3, 7, 4}));
}

DynamicEQProfile profileAtLimits() {
    DynamicEQProfile p;
    p.amounts = {0, 1, 0.5, 0, 1, 0};
    p.sensitivity = {0, 1, 0, 1, 0, 1};
    p.rangesDB = {1, 12, 1, 12, 4, 4};
    p.response = std::vector<DynamicEQResponse>(6, DynamicEQResponse::smooth);
    p.q = {0.1, 100, 0.7, 0.7, 0.1, 100};
    p.types = std::vector<DynamicEQBandType>(6, DynamicEQBandType::bell);
    p.modes = std::vector<DynamicEQBandMode>(6, DynamicEQBandMode::fixed);
    p.frequencies = {20, 20000, 300, 3000, 5000, 20000};
    return p;
}

TEST(DynamicEQProfile, WellFormedAtEveryLimitAndNotJustPast) {
    EXPECT_TRUE(profileAtLimits().isWellFormed());
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*change)(DynamicEQProfile&);
    };
    const Case cases[] = {
        {"seven amounts", [](DynamicEQProfile& p) { p.amounts.push_back(0.5); }},
        {"five sensitivities", [](DynamicEQProfile& p) { p.sensitivity.pop_back(); }},
        {"five responses", [](DynamicEQProfile& p) { p.response.pop_back(); }},
        {"five types", [](DynamicEQProfile& p) { p.types.pop_back(); }},
        {"seven modes", [](DynamicEQProfile& p) { p.modes.push_back(DynamicEQBandMode::dynamic); }},
        {"amount below 0", [](DynamicEQProfile& p) { p.amounts[0] = -1e-9; }},
        {"amount above 1", [](DynamicEQProfile& p) { p.amounts[1] = 1.0000001; }},
        {"NaN sensitivity", [](DynamicEQProfile& p) { p.sensitivity[2] = NaN; }},
        {"range 0.5 dB", [](DynamicEQProfile& p) { p.rangesDB[0] = 0.5; }},
        {"range 13 dB", [](DynamicEQProfile& p) { p.rangesDB[1] = 13; }},
        {"infinite range", [](DynamicEQProfile& p) { p.rangesDB[1] = INF; }},
        {"Q 0.05", [](DynamicEQProfile& p) { p.q[0] = 0.05; }},
        {"Q 100.5", [](DynamicEQProfile& p) { p.q[1] = 100.5; }},
        {"19 Hz", [](DynamicEQProfile& p) { p.frequencies[0] = 19; }},
        {"20001 Hz", [](DynamicEQProfile& p) { p.frequencies[1] = 20001; }},
    };
    for (const Case& c : cases) {
        DynamicEQProfile p = profileAtLimits();
        c.change(p);
        EXPECT_FALSE(p.isWellFormed()) << c.what;
    }
    DynamicEQProfile withDirections = profileAtLimits();
    withDirections.directions = std::vector<DynamicEQDirection>(3, DynamicEQDirection::boost);
    withDirections.routing = std::vector<DynamicEQRouting>{};
    EXPECT_TRUE(withDirections.isWellFormed());
}

TEST(DynamicEQProfile, JsonForm) {
    const std::string text =
        R"({"amounts":[0.0,1.0,0.5,0.0,1.0,0.0],"sensitivity":[0.0,1.0,0.0,1.0,0.0,1.0],)"
        R"("rangesDB":[1.0,12.0,1.0,12.0,4.0,4.0],"response":["smooth","smooth","smooth","smooth","smooth","smooth"],)"
        R"("q":[0.1,100.0,0.7,0.7,0.1,100.0],"types":["bell","bell","bell","bell","bell","bell"],)"
        R"("modes":["fixed","fixed","fixed","fixed","fixed","fixed"],"frequencies":[20.0,20000.0,300.0,3000.0,5000.0,20000.0]})";
    const DynamicEQProfile p = decode<DynamicEQProfile>(text);
    EXPECT_EQ(p, profileAtLimits());
    EXPECT_EQ(encode(p), text);  // eight keys: absent directions and routing are left out
    EXPECT_EQ(toJson(p).size(), 8u);

    Json json = parseJson(text);
    json["types"][0] = "low_shelf";
    EXPECT_EQ(fromJson<DynamicEQProfile>(json).types[0], DynamicEQBandType::low_shelf);
    json["types"][0] = "lowShelf";
    EXPECT_THROW(fromJson<DynamicEQProfile>(json), DecodeError);

    json = parseJson(text);
    json.erase("frequencies");
    EXPECT_THROW(fromJson<DynamicEQProfile>(json), DecodeError);
    json = parseJson(text);
    json["directions"] = Json::array({"cut", "Boost"});
    EXPECT_THROW(fromJson<DynamicEQProfile>(json), DecodeError);
    json["directions"] = nullptr;
    json["routing"] = Json::array({"mid"});  // lengths are not checked on reading
    EXPECT_EQ(fromJson<DynamicEQProfile>(json).routing, std::vector<DynamicEQRouting>{DynamicEQRouting::mid});
}

TEST(DynamicEQBands, ConstantsMatchTheBandTable) {
    EXPECT_EQ(DynamicEQBands::NAMES[3], "PRESENCE");
    EXPECT_EQ(DynamicEQBands::DEFAULT_FREQS[3], 3000.0);
    EXPECT_EQ(DynamicEQBands::DEFAULT_FREQS[4], 5000.0);
    EXPECT_EQ(DynamicEQBands::FREQ_RANGES[4], (std::pair<double, double>{2500.0, 12000.0}));
    EXPECT_EQ(DynamicEQBands::DEFAULT_TYPES[0], DynamicEQBandType::low_shelf);
    EXPECT_EQ(DynamicEQBands::DEFAULT_TYPES[5], DynamicEQBandType::high_shelf);
}

}  // namespace
}  // namespace velmar::model
