// The settings store: start values typed by hand, the live set, and the change rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "settings/settings_store.h"

namespace settings_store_test {

using namespace velmar::settings;
using namespace velmar::model;

TEST(SettingsStart, ScalarStartValues) {
    SettingsStore s;
    struct Row { double value; double expected; const char* name; };
    const std::vector<Row> rows = {
        {s.intensity(), 1.0, "intensity"}, {s.compression(), 0.35, "compression"},
        {s.compression2(), 0.0, "compression2"}, {s.bassControlAmount(), 0.0, "bassControlAmount"},
        {s.bassControlFreq(), 120.0, "bassControlFreq"}, {s.bassControlMaxReductionDB(), 3.0, "bassControlMaxReductionDB"},
        {s.inputGainDB(), 0.0, "inputGainDB"}, {s.limiterPushDB(), 0.0, "limiterPushDB"},
        {s.widthPct(), 100.0, "widthPct"}, {s.widthLowPct(), 100.0, "widthLowPct"},
        {s.widthLowMidPct(), 100.0, "widthLowMidPct"}, {s.widthHighMidPct(), 100.0, "widthHighMidPct"},
        {s.widthHighPct(), 100.0, "widthHighPct"}, {s.bassMono(), 0.0, "bassMono"},
        {s.drive(), 0.0, "drive"}, {s.colorMix(), 1.0, "colorMix"},
        {s.analogDepth(), 0.0, "analogDepth"}, {s.analogWeight(), 0.55, "analogWeight"},
        {s.analogDimension(), 0.35, "analogDimension"}, {s.analogMotion(), 0.45, "analogMotion"},
        {s.saturatorXover1(), 200.0, "saturatorXover1"}, {s.saturatorXover2(), 3000.0, "saturatorXover2"},
        {static_cast<double>(s.saturatorOversample()), 2.0, "saturatorOversample"},
        {s.soothe(), 0.0, "soothe"}, {s.sootheMaxReductionDB(), 9.0, "sootheMaxReductionDB"},
        {s.sootheLowHz(), 2000.0, "sootheLowHz"}, {s.sootheHighHz(), 16000.0, "sootheHighHz"},
        {s.sootheSelectivity(), 0.5, "sootheSelectivity"}, {s.air(), 0.0, "air"},
        {s.airSelectivity(), 0.5, "airSelectivity"}, {s.airMaxReductionDB(), 6.0, "airMaxReductionDB"},
        {s.deMud(), 0.0, "deMud"}, {s.deEss(), 0.0, "deEss"}, {s.subRumble(), 0.0, "subRumble"},
        {s.clickPop(), 0.0, "clickPop"}, {s.harshness(), 0.0, "harshness"},
        {s.impactLowAttack(), 0.0, "impactLowAttack"}, {s.impactHighSustain(), 0.0, "impactHighSustain"},
        {s.fadeIn(), 0.0, "fadeIn"}, {s.fadeOutShape(), 0.0, "fadeOutShape"}, {s.trimEnd(), 0.0, "trimEnd"},
        {s.dynEqLowAmt(), 0.0, "dynEqLowAmt"}, {s.dynEqHighAmt(), 0.0, "dynEqHighAmt"},
        {static_cast<double>(s.processingRevision()), 3.0, "processingRevision"},
        {s.repairViewStart(), 0.0, "repairViewStart"}, {s.repairViewEnd(), 1.0, "repairViewEnd"},
        {s.deHumCustomHz(), 60.0, "deHumCustomHz"}, {s.deHumHarmonics(), 8.0, "deHumHarmonics"},
        {s.deWarbleMaxCents(), 35.0, "deWarbleMaxCents"}, {s.deWarblePreserve(), 0.72, "deWarblePreserve"},
        {s.transientMaxLiftDB(), 3.0, "transientMaxLiftDB"}, {s.transientFocusHz(), 120.0, "transientFocusHz"},
        {s.deClipThresholdDB(), -0.13, "deClipThresholdDB"}, {s.deClickFreqBias(), 0.5, "deClickFreqBias"},
        {s.deCrackleFreqBias(), 0.5, "deCrackleFreqBias"},
        {s.artifactBaselineHighMidWidth(), 100.0, "artifactBaselineHighMidWidth"},
        {s.artifactBaselineHighWidth(), 100.0, "artifactBaselineHighWidth"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

TEST(SettingsStart, WordsSwitchesAndRecords) {
    SettingsStore s;
    EXPECT_EQ(s.compressionMode(), "glue");
    EXPECT_EQ(s.compressionMode2(), "punchy");
    EXPECT_EQ(s.driveCharacter(), "tape");
    EXPECT_EQ(s.sootheMode(), "balanced");
    EXPECT_EQ(s.sootheResponse(), "balanced");
    EXPECT_EQ(s.sootheStereo(), "linked");
    EXPECT_EQ(s.bassControlResponse(), LowEndResponse::natural);
    EXPECT_EQ(s.limiterReleaseStyle(), LimiterReleaseStyle::clean);
    EXPECT_EQ(s.limiterArchitecture(), LimiterArchitecture::classic);
    EXPECT_EQ(s.analogDepthEra(), AnalogDepthEra::console);
    EXPECT_EQ(s.stemChainOrder(), StemChainOrder::suppressorBeforeCompressor);
    EXPECT_EQ(s.ditherMode(), DitherMode::gentle);
    EXPECT_EQ(s.exportSampleRate(), ExportSampleRate::source);
    EXPECT_EQ(s.repairTab(), RepairTab::restore);
    EXPECT_EQ(s.artifactRepairDepth(), ArtifactRepairDepth::balanced);
    EXPECT_EQ(s.deHumBaseMode(), DeHumBaseMode::adaptive);
    EXPECT_EQ(s.resonanceScanLength(), ResonanceScanLength::section);
    EXPECT_EQ(s.resonanceScanHearing(), ResonanceScanHearing::source);
    EXPECT_EQ(s.auditionTarget(), AuditionTarget::none);
    for (bool on : {s.toneEnabled(), s.stereoEnabled(), s.characterEnabled(), s.colorEnabled(), s.dynamicsEnabled(),
                    s.loudnessEnabled(), s.cleanupEnabled(), s.smoothnessEnabled(), s.staticCutsEnabled(),
                    s.airEnabled(), s.compressionEnabled(), s.lowEndLevelerEnabled(), s.impactEnabled(),
                    s.analogDepthEnabled(), s.truePeakSafetyLock(), s.dcRemove(), s.saturatorAutoGain()})
        EXPECT_TRUE(on);
    for (bool off : {s.colorDrive2x(), s.colorDeltaListen(), s.analogDepthDrive2x(), s.saturatorMultiband(),
                     s.saturatorLinearPhase(), s.bassControlDeltaListen(), s.repairMode()})
        EXPECT_FALSE(off);
    EXPECT_FALSE(s.saturatorSoloBand().has_value());
    EXPECT_FALSE(s.dynEqSoloBand().has_value());
    EXPECT_FALSE(s.repairSelectionStart().has_value());

    EXPECT_EQ(s.target().id, "streaming");
    EXPECT_EQ(s.target().label, "Streaming");
    EXPECT_EQ(s.target().lufs, -14.0);
    EXPECT_EQ(s.target().ceilingDBTP, -1.0);
    EXPECT_EQ(s.target().tooltip,
              "Spotify, Tidal, Amazon and YouTube all play tracks at about \xE2\x88\x92" "14 LUFS. The safest target "
              "for any online release, with no extra limiting needed.");

    const ClaritySettings& c = s.clarity();
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.amount, 0.3);
    EXPECT_EQ(c.tilt, 0.25);
    EXPECT_EQ(c.maxBoostDB, 1.5);
    EXPECT_EQ(c.maxCutDB, 3.0);
    EXPECT_EQ(c.lowHz, 300.0);
    EXPECT_EQ(c.highHz, 20000.0);

    EXPECT_EQ(s.dynEqSensitivity(), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(s.dynEqRangeDB(), (std::vector<double>{4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(s.dynEqQ(), (std::vector<double>{0.7, 0.7, 0.7, 0.7, 0.7, 0.7}));
    EXPECT_EQ(s.dynEqFreq(), (std::vector<double>{100, 300, 1500, 3000, 5000, 10000}));
    using T = DynamicEQBandType;
    EXPECT_EQ(s.dynEqType(), (std::vector<T>{T::low_shelf, T::bell, T::bell, T::bell, T::bell, T::high_shelf}));
    EXPECT_EQ(s.dynEqMode(), std::vector<DynamicEQBandMode>(6, DynamicEQBandMode::dynamic));
    EXPECT_EQ(s.dynEqResponse(), std::vector<DynamicEQResponse>(6, DynamicEQResponse::balanced));

    ASSERT_EQ(s.saturatorBands().size(), 3u);
    for (const SaturatorBandSettings& b : s.saturatorBands()) {
        EXPECT_EQ(b.drive, 0.0);
        EXPECT_EQ(b.mix, 1.0);
        EXPECT_EQ(b.character, "tape");
    }

    struct Band { const char* id; EQBandType type; double freq; bool enabled; };
    const std::vector<Band> bands = {
        {"hp", EQBandType::highpass, 30, false}, {"ls", EQBandType::lowShelf, 100, true},
        {"lm", EQBandType::bell, 300, true},     {"m", EQBandType::bell, 1500, true},
        {"pr", EQBandType::bell, 3000, true},    {"hm", EQBandType::bell, 5000, true},
        {"hs", EQBandType::highShelf, 10000, true}, {"lp", EQBandType::lowpass, 20000, false}};
    ASSERT_EQ(s.eqBands().size(), bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(s.eqBands()[i].id, bands[i].id);
        EXPECT_EQ(s.eqBands()[i].type, bands[i].type);
        EXPECT_EQ(s.eqBands()[i].freq, bands[i].freq);
        EXPECT_EQ(s.eqBands()[i].enabled, bands[i].enabled);
        EXPECT_EQ(s.eqBands()[i].gain, 0.0);
    }

    EXPECT_EQ(s.referenceMatchProfile().amount, 0.65);
    EXPECT_EQ(s.referenceMatchProfile().sections.size(), 4u);
    EXPECT_EQ(s.referenceCues().song, 0.0);
    EXPECT_FALSE(s.referenceCues().enabled);
    const RepairTuning& t = s.repairTuning();
    EXPECT_TRUE(t.humDynamic);
    EXPECT_EQ(t.clickSensitivity, 0.5);
    EXPECT_EQ(t.clickStrength, 1.0);
    EXPECT_EQ(t.noiseMaxDB, 6.0);
    EXPECT_EQ(t.noisePreserve, 0.9);
    EXPECT_EQ(t.spectralLow, 100.0);
    EXPECT_EQ(t.spectralHigh, 10000.0);
}

// The live set, typed by hand: the mastering settings in their table's order, then the store's own.
TEST(SettingsLiveSet, TheMasteringSettingsInTheirTableOrderThenTheListeningToggles) {
    const std::vector<std::string> expected = {
        // the mastering settings the live chain watches
        "toneEnabled", "stereoEnabled", "characterEnabled", "colorEnabled", "dynamicsEnabled",
        "loudnessEnabled", "compressionEnabled", "lowEndLevelerEnabled", "impactEnabled", "smoothnessEnabled",
        "airEnabled", "staticCutsEnabled", "cleanupEnabled", "analogDepthEnabled", "target", "compression",
        "compressionMode", "compression2", "compressionMode2", "bassControlAmount", "bassControlFreq",
        "bassControlMaxReductionDB", "bassControlResponse", "inputGainDB", "limiterPushDB",
        "limiterReleaseStyle", "limiterArchitecture", "widthPct", "widthLowPct", "widthLowMidPct",
        "widthHighMidPct", "widthHighPct", "bassMono", "drive", "driveCharacter", "colorDrive2x", "colorMix",
        "saturatorMultiband", "saturatorBands", "saturatorXover1", "saturatorXover2", "saturatorLinearPhase",
        "saturatorOversample", "saturatorAutoGain", "analogDepth", "analogWeight", "analogDimension",
        "analogMotion", "analogDepthEra", "analogDepthDrive2x", "soothe", "sootheMode", "sootheResponse",
        "sootheMaxReductionDB", "sootheLowHz", "sootheHighHz", "sootheSelectivity", "sootheStereo",
        "processingRevision", "clarity", "precision", "air", "airSelectivity", "airMaxReductionDB",
        "resonanceNotches", "deMud", "deEss", "dynEqLowAmt", "dynEqLowMidAmt", "dynEqMidAmt",
        "dynEqPresenceAmt", "dynEqHighMidAmt", "dynEqHighAmt", "dynEqSensitivity", "dynEqRangeDB",
        "dynEqResponse", "dynEqQ", "dynEqType", "dynEqFreq", "dynEqMode", "impactLowAttack", "impactLowSustain",
        "impactMidAttack", "impactMidSustain", "impactHighAttack", "impactHighSustain", "dcRemove", "subRumble",
        "clickPop", "harshness", "truePeakSafetyLock", "fadeIn", "fadeOut", "fadeInShape", "fadeOutShape",
        "trimStart", "trimEnd", "eqBands", "stemChainOrder", "intensity", "ditherMode", "exportSampleRate",
        "resonanceScanLength", "resonanceScanHearing", "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt",
        "deNoiseAmt", "unCompressAmt", "deClipThresholdDB", "deHumBaseMode", "deHumCustomHz", "deHumHarmonics",
        "deClickFreqBias", "deCrackleFreqBias",
        // the listening toggles and the analysis
        "bassControlDeltaListen", "colorDeltaListen", "saturatorSoloBand", "sootheDeltaListen", "sootheSoloBand", "clarityDeltaListen", "airDeltaListen",
        "resonanceListenID", "dynEqSoloBand", "dynEqDeltaListen", "analysis"};
    ASSERT_EQ(expected.size(), 116u + 11u);
    std::vector<std::string> live;
    for (Prop p : settingsWith(LIVE)) live.emplace_back(settingName(p));
    EXPECT_EQ(live, expected);
}

TEST(SettingsFlags, KeptAndLoopsAsDeclared) {
    EXPECT_TRUE(hasFlag(Prop::colorMix, KEPT));
    EXPECT_TRUE(hasFlag(Prop::saturatorBands, KEPT));
    EXPECT_FALSE(hasFlag(Prop::saturatorSoloBand, KEPT));
    EXPECT_FALSE(hasFlag(Prop::drive, KEPT));
    EXPECT_TRUE(hasFlag(Prop::repairSelectionEnd, REPAIR));
    EXPECT_TRUE(hasFlag(Prop::visualQuality, VISUAL));
    EXPECT_FALSE(hasFlag(Prop::visualQuality, LIVE));
    EXPECT_TRUE(hasFlag(Prop::artifactRepairDepth, SESSION));
}

struct Recorder {
    std::vector<Prop> changed;
    std::vector<std::pair<Prop, bool>> assigned;
    explicit Recorder(SettingsStore& s) {
        QObject::connect(&s, &SettingsStore::propertyChanged, [this](Prop p) { changed.push_back(p); });
        s.setAssignHook([this](Prop p, bool c) { assigned.emplace_back(p, c); });
    }
};

TEST(SettingsChangeRule, EqualIsSilentDifferentNotifiesOnceHookAlwaysRuns) {
    SettingsStore s;
    Recorder r(s);
    s.setDrive(0.0);
    EXPECT_TRUE(r.changed.empty());
    s.setDrive(0.5);
    EXPECT_EQ(r.changed, std::vector<Prop>{Prop::drive});
    EXPECT_EQ(s.drive(), 0.5);
    ClaritySettings c = s.clarity();
    s.setClarity(c);
    EXPECT_EQ(r.changed.size(), 1u);
    c.highHz = 19000.0;
    s.setClarity(c);
    EXPECT_EQ(r.changed.back(), Prop::clarity);
    // present differs from absent, even when empty
    s.setResonanceListenID(std::string{});
    EXPECT_EQ(r.changed.back(), Prop::resonanceListenID);
    ASSERT_EQ(r.assigned.size(), 5u);
    EXPECT_FALSE(r.assigned[0].second);
    EXPECT_TRUE(r.assigned[1].second);
    EXPECT_FALSE(r.assigned[2].second);
}

TEST(SettingsChangeRule, InPlaceEditsNotifyWithoutComparing) {
    SettingsStore s;
    Recorder r(s);
    s.editArtifactEnabledKinds([](auto& kinds) { kinds.clear(); });
    EXPECT_EQ(r.changed, std::vector<Prop>{Prop::artifactEnabledKinds});
    ASSERT_EQ(r.assigned.size(), 1u);
    EXPECT_TRUE(r.assigned[0].second);
    s.setReferenceCues(s.referenceCues());
    EXPECT_EQ(r.changed.size(), 1u);
    ASSERT_EQ(r.assigned.size(), 2u);
    EXPECT_EQ(r.assigned[1], std::make_pair(Prop::referenceCues, false));
}

TEST(SettingsChangeRule, NotANumberNeverEqualsItself) {
    SettingsStore s;
    Recorder r(s);
    s.setFadeIn(std::numeric_limits<double>::quiet_NaN());
    s.setFadeIn(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(r.changed.size(), 2u);
}

}  // namespace settings_store_test
