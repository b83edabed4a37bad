// The correction value: built-ins, validity, the band response and the peak boost, stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "headphones/headphone_profile.h"
#include "playback/monitoring/headphone_setup.h"

namespace velmar::headphones {
namespace profile_test {

using Band = HeadphoneProfile::Band;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

HeadphoneProfile withBands(std::vector<Band> bands) {
    HeadphoneProfile profile;
    profile.id = "test";
    profile.name = "Test";
    profile.bands = std::move(bands);
    return profile;
}

TEST(HeadphoneProfiles, BuiltInsAreTheThreeShapesInOrder) {
    const auto& builtIns = HeadphoneProfile::builtIns();
    ASSERT_EQ(builtIns.size(), 3u);
    EXPECT_EQ(builtIns[0], HeadphoneProfile::none());
    EXPECT_EQ(builtIns[0].id, "none");
    EXPECT_EQ(builtIns[0].name, "No calibration");
    EXPECT_EQ(builtIns[1].id, "gentle-tilt");
    EXPECT_EQ(builtIns[1].name, "Gentle tilt");
    EXPECT_EQ(builtIns[2].id, "tame-resonances");
    EXPECT_EQ(builtIns[2].name, "Tame peaks");
    for (const HeadphoneProfile& profile : builtIns) {
        EXPECT_TRUE(profile.isValidForMonitoring()) << profile.id;
        EXPECT_EQ(profile.source, ProfileSource::generic);
        EXPECT_EQ(profile.formFactor, FormFactor::overEar);
        EXPECT_TRUE(profile.measurementSource.empty() && profile.measurementRig.empty());
    }
    EXPECT_EQ(builtIns[1].bands.size(), 4u);
    EXPECT_EQ(builtIns[1].bands[0], (Band{EQBandType::lowShelf, 105.0, 2.5, 0.70710678}));
    EXPECT_EQ(builtIns[2].bands.size(), 2u);
}

TEST(HeadphoneProfiles, PeakBoostAndSafePreampOfTheBuiltIns) {
    const HeadphoneProfile& none = HeadphoneProfile::none();
    for (double rate : {4000.0, 32000.0, 48000.0, 96000.0}) EXPECT_EQ(none.peakBoostDB(rate), 0.0);
    EXPECT_EQ(none.safePreampDB(), 0.0);
    // The gentle tilt's low shelf lifts the bottom of the sweep by its 2.5 dB.
    const HeadphoneProfile& tilt = HeadphoneProfile::builtIns()[1];
    EXPECT_NEAR(tilt.peakBoostDB(48000.0), 2.5, 0.05);
    EXPECT_DOUBLE_EQ(tilt.safePreampDB(), -3.0);
    const HeadphoneProfile& tame = HeadphoneProfile::builtIns()[2];
    EXPECT_EQ(tame.peakBoostDB(48000.0), 0.0);
    EXPECT_DOUBLE_EQ(tame.safePreampDB(), -2.0);
    // Without bands the preamp is the safe preamp only when it is not positive.
    HeadphoneProfile raised = withBands({});
    raised.preampDB = 3.0;
    EXPECT_EQ(raised.safePreampDB(), 0.0);
}

TEST(HeadphoneProfiles, ValidityTable) {
    const Band ok{EQBandType::bell, 1000.0, -3.0, 1.0};
    struct Case {
        const char* what;
        std::function<void(HeadphoneProfile&)> change;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"no bands", [](HeadphoneProfile& p) { p.bands.clear(); }, true},
        {"12 bands", [&](HeadphoneProfile& p) { p.bands.assign(12, ok); }, true},
        {"13 bands", [&](HeadphoneProfile& p) { p.bands.assign(13, ok); }, false},
        {"10 Hz", [](HeadphoneProfile& p) { p.bands[0].frequency = 10.0; }, true},
        {"9.99 Hz", [](HeadphoneProfile& p) { p.bands[0].frequency = 9.99; }, false},
        {"22000 Hz", [](HeadphoneProfile& p) { p.bands[0].frequency = 22000.0; }, true},
        {"22000.1 Hz", [](HeadphoneProfile& p) { p.bands[0].frequency = 22000.1; }, false},
        {"Q 0.05", [](HeadphoneProfile& p) { p.bands[0].q = 0.05; }, true},
        {"Q 0.049", [](HeadphoneProfile& p) { p.bands[0].q = 0.049; }, false},
        {"Q 30", [](HeadphoneProfile& p) { p.bands[0].q = 30.0; }, true},
        {"Q 30.01", [](HeadphoneProfile& p) { p.bands[0].q = 30.01; }, false},
        {"+24 dB", [](HeadphoneProfile& p) { p.bands[0].gainDB = 24.0; }, true},
        {"-24 dB", [](HeadphoneProfile& p) { p.bands[0].gainDB = -24.0; }, true},
        {"-24.1 dB", [](HeadphoneProfile& p) { p.bands[0].gainDB = -24.1; }, false},
        {"preamp -48", [](HeadphoneProfile& p) { p.preampDB = -48.0; }, true},
        {"preamp -48.5", [](HeadphoneProfile& p) { p.preampDB = -48.5; }, false},
        {"preamp +12", [](HeadphoneProfile& p) { p.preampDB = 12.0; }, true},
        {"preamp +12.1", [](HeadphoneProfile& p) { p.preampDB = 12.1; }, false},
        {"preamp NaN", [](HeadphoneProfile& p) { p.preampDB = NaN; }, false},
        {"gain NaN", [](HeadphoneProfile& p) { p.bands[0].gainDB = NaN; }, false},
        {"frequency infinite",
         [](HeadphoneProfile& p) { p.bands[0].frequency = std::numeric_limits<double>::infinity(); }, false},
        {"empty name", [](HeadphoneProfile& p) { p.name.clear(); }, false},
        {"empty id", [](HeadphoneProfile& p) { p.id.clear(); }, false},
        {"256-character name", [](HeadphoneProfile& p) { p.name = std::string(256, 'n'); }, true},
        {"257-character name", [](HeadphoneProfile& p) { p.name = std::string(257, 'n'); }, false},
        // 256 user-perceived characters of two code points each (e and a combining acute).
        {"256 composed characters",
         [](HeadphoneProfile& p) {
             p.name.clear();
             for (int i = 0; i < 256; ++i) p.name += "e\xCC\x81";
         },
         true},
        {"512-character id", [](HeadphoneProfile& p) { p.id = std::string(512, 'i'); }, true},
        {"513-character id", [](HeadphoneProfile& p) { p.id = std::string(513, 'i'); }, false},
        {"low shelf", [](HeadphoneProfile& p) { p.bands[0].type = EQBandType::lowShelf; }, true},
        {"high shelf", [](HeadphoneProfile& p) { p.bands[0].type = EQBandType::highShelf; }, true},
        {"highpass", [](HeadphoneProfile& p) { p.bands[0].type = EQBandType::highpass; }, false},
        {"lowpass", [](HeadphoneProfile& p) { p.bands[0].type = EQBandType::lowpass; }, false},
    };
    for (const Case& c : cases) {
        HeadphoneProfile profile = withBands({ok});
        c.change(profile);
        EXPECT_EQ(profile.isValidForMonitoring(), c.valid) << c.what;
    }
}

TEST(HeadphoneProfiles, BandResponseMeetsTheFilterShapes) {
    const double fs = 48000.0;
    // A bell lifts its own frequency by its gain (up to the single-precision coefficients).
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::bell, 1000.0, 6.0, 1.0}, 1000.0, fs), 6.0, 1e-3);
    for (double f : {20.0, 1000.0, 15000.0})
        EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::bell, 1000.0, 0.0, 1.0}, f, fs), 0.0, 1e-5);
    // Shelves: the full gain far on their side, half of it at the corner, nothing far away.
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::lowShelf, 1000.0, 6.0, 0.7}, 20.0, fs), 6.0, 0.01);
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::lowShelf, 1000.0, 6.0, 0.7}, 1000.0, fs), 3.0, 0.01);
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::lowShelf, 1000.0, 6.0, 0.7}, 20000.0, fs), 0.0, 0.02);
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::highShelf, 1000.0, -6.0, 0.7}, 1000.0, fs), -3.0, 0.01);
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::highShelf, 1000.0, -6.0, 0.7}, 20000.0, fs), -6.0, 0.02);
    // The pass filters run with a fixed Q of about 1/sqrt(2): 3 dB down at the corner whatever Q says.
    for (double q : {0.3, 5.0}) {
        EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::highpass, 1000.0, 0.0, q}, 1000.0, fs),
                    -3.0103, 0.01);
        EXPECT_NEAR(HeadphoneProfile::bandResponseDB({EQBandType::lowpass, 1000.0, 0.0, q}, 1000.0, fs),
                    -3.0103, 0.01);
    }
    EXPECT_LT(HeadphoneProfile::bandResponseDB({EQBandType::highpass, 1000.0, 0.0, 1.0}, 100.0, fs), -35.0);
}

TEST(HeadphoneProfiles, BandResponseClampsGainAndQ) {
    const auto at = [](Band band, double f) { return HeadphoneProfile::bandResponseDB(band, f, 48000.0); };
    EXPECT_EQ(at({EQBandType::bell, 1000.0, 30.0, 1.0}, 1000.0), at({EQBandType::bell, 1000.0, 24.0, 1.0}, 1000.0));
    EXPECT_NE(at({EQBandType::bell, 1000.0, 23.0, 1.0}, 1000.0), at({EQBandType::bell, 1000.0, 24.0, 1.0}, 1000.0));
    EXPECT_EQ(at({EQBandType::bell, 1000.0, 6.0, 200.0}, 1010.0), at({EQBandType::bell, 1000.0, 6.0, 100.0}, 1010.0));
    EXPECT_EQ(at({EQBandType::bell, 1000.0, 6.0, 0.01}, 300.0), at({EQBandType::bell, 1000.0, 6.0, 0.05}, 300.0));
    // A frequency that is not a number sits at the top of the design range.
    EXPECT_EQ(at({EQBandType::bell, NaN, 6.0, 1.0}, 5000.0), at({EQBandType::bell, 23520.0, 6.0, 1.0}, 5000.0));
}

TEST(HeadphoneProfiles, BelowEightKilohertzTheDesignRateIsRaised) {
    // Designed at 8 kHz and evaluated at the given 4 kHz: half the frequency lands on the peak.
    const Band bell{EQBandType::bell, 1000.0, 6.0, 1.0};
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB(bell, 500.0, 4000.0), 6.0, 1e-3);
    EXPECT_NEAR(HeadphoneProfile::bandResponseDB(bell, 1000.0, 8000.0), 6.0, 1e-3);
}

TEST(HeadphoneProfiles, PeakSweepEndsBelowFortyNinePercentOfTheRate) {
    // A high shelf rises through the whole sweep, so its peak is its response at the last point.
    const Band shelf{EQBandType::highShelf, 20000.0, 12.0, 0.5};
    const HeadphoneProfile profile = withBands({shelf});
    const auto point = [](int i) { return 20.0 * std::pow(1000.0, i / 240.0); };
    // 32 kHz: points 0..231 (232 of them), the last near 15,436 Hz, below 15,680 Hz.
    EXPECT_NEAR(point(231), 15436.0, 1.0);
    EXPECT_GT(point(232), 0.49 * 32000.0);
    EXPECT_DOUBLE_EQ(profile.peakBoostDB(32000.0), HeadphoneProfile::bandResponseDB(shelf, point(231), 32000.0));
    EXPECT_LT(profile.peakBoostDB(32000.0), HeadphoneProfile::bandResponseDB(shelf, point(232), 32000.0));
    // 44.1 kHz and above: all 241 points, ending at 20 kHz.
    for (double rate : {44100.0, 48000.0})
        EXPECT_DOUBLE_EQ(profile.peakBoostDB(rate), HeadphoneProfile::bandResponseDB(shelf, 20000.0, rate));
    // The sweep has no room below 0.49 x 40.8 Hz = 20 Hz.
    EXPECT_EQ(profile.peakBoostDB(40.8), 0.0);
}

TEST(HeadphoneProfiles, EqualityComparesEveryBandValue) {
    HeadphoneProfile a = HeadphoneProfile::builtIns()[1];
    HeadphoneProfile b = a;
    EXPECT_EQ(a, b);
    b.bands[3].gainDB = 1.5000000001;
    EXPECT_NE(a, b);
    b = a;
    b.formFactor = FormFactor::earbud;
    EXPECT_NE(a, b);
}

TEST(HeadphoneProfileStoredForm, RoundTripsEveryField) {
    HeadphoneProfile profile = HeadphoneProfile::builtIns()[1];
    profile.source = ProfileSource::autoEq;
    profile.measurementSource = "Lab";
    profile.measurementRig = "in-ear rig";
    profile.formFactor = FormFactor::inEar;
    const model::Json json = headphoneProfileToJson(profile);
    EXPECT_EQ(model::writeJson(json).substr(0, 63), R"({"id":"gentle-tilt","name":"Gentle tilt","source":"autoEq","pre)");
    EXPECT_EQ(json["bands"][0]["type"], "lowShelf");
    EXPECT_EQ(json["formFactor"], "inEar");
    EXPECT_EQ(headphoneProfileFromJson(model::parseJson(model::writeJson(json))), profile);
}

TEST(HeadphoneProfileStoredForm, EveryKeyIsRequiredAndWordsAreExact) {
    const model::Json good = headphoneProfileToJson(HeadphoneProfile::builtIns()[2]);
    for (const char* key :
         {"id", "name", "source", "preampDB", "bands", "measurementSource", "measurementRig", "formFactor"}) {
        model::Json broken = good;
        broken.erase(key);
        EXPECT_THROW(headphoneProfileFromJson(broken), model::DecodeError) << key;
    }
    for (const char* key : {"type", "frequency", "gainDB", "q"}) {
        model::Json broken = good;
        broken["bands"][0].erase(key);
        EXPECT_THROW(headphoneProfileFromJson(broken), model::DecodeError) << key;
    }
    model::Json broken = good;
    broken["bands"][1]["type"] = "Bell";
    EXPECT_THROW(headphoneProfileFromJson(broken), model::DecodeError);
    broken = good;
    broken["formFactor"] = "overear";
    EXPECT_THROW(headphoneProfileFromJson(broken), model::DecodeError);
    broken = good;
    broken["preampDB"] = "-2";
    EXPECT_THROW(headphoneProfileFromJson(broken), model::DecodeError);
    // The pass filters read (a profile holding one is then not valid for monitoring).
    model::Json pass = good;
    pass["bands"][0]["type"] = "highpass";
    EXPECT_FALSE(headphoneProfileFromJson(pass).isValidForMonitoring());
}

}  // namespace profile_test
}  // namespace velmar::headphones

namespace velmar::playback {
namespace preset_name_test {

TEST(HeadphonePresetNames, CountAndCutUserPerceivedCharacters) {
    // 81 flags of two code points each: cut to 80 whole flags, none split in half.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    std::string name;
    for (int i = 0; i < 81; ++i) name += flag;
    const std::string cut = presetNameFrom("  " + name + "\n");
    EXPECT_EQ(cut, name.substr(0, 80 * flag.size()));
    HeadphoneListeningPreset preset;
    preset.name = cut;
    EXPECT_TRUE(preset.isValid());
    preset.name = name;
    EXPECT_FALSE(preset.isValid());
}

}  // namespace preset_name_test
}  // namespace velmar::playback
