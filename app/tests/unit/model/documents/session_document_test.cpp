// The session document: the four required keys, versions that differ from 5, the saved
// versions' required maps, and the load plan: every clamp and absent-value meaning as a
// table, the repair selection, the adaptive balance profile, companion names and the
// missing-file resolver.
#include "model/documents/session_document.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model/documents/session_load_plan.h"
#include "unit/model/stored_record_support.h"

namespace velmar::model {
namespace session_document_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const std::string SETTINGS =
    R"({"selectedPresetID":"universal","targetID":"streaming","intensity":0.5,"compression":0.3,)"
    R"("compressionMode":"glue","inputGainDB":0,"widthPct":100,"bassMono":0,"drive":0.1,"soothe":0.2,)"
    R"("fadeIn":0,"fadeOut":1.5,"fadeInShape":0,"fadeOutShape":0,"trimStart":0,"trimEnd":0,"eqBands":[]})";

Json minimalDocument(std::int64_t version = 5) {
    Json j = Json::object();
    j["version"] = version;
    j["audioPath"] = "/music/song.wav";
    j["savedAt"] = 0;
    j["settings"] = parseJson(SETTINGS);
    return j;
}

VelmarSession sessionWith(const std::function<void(Json&)>& edit) {
    Json j = minimalDocument();
    edit(j);
    return decode<VelmarSession>(writeJson(j));
}

SessionLoadPlan planWith(const std::function<void(Json&)>& edit, std::optional<double> duration = 60.0) {
    return planSessionLoad(sessionWith(edit), duration, defaultEQBands());
}

TEST(VelmarSession, TheFourRequiredKeysAloneDecode) {
    const VelmarSession s = decode<VelmarSession>(writeJson(minimalDocument()));
    EXPECT_EQ(s.version, 5);
    EXPECT_EQ(s.audioPath, "/music/song.wav");
    EXPECT_EQ(s.savedAt.secondsSinceReferenceDate, 0.0);
    EXPECT_FALSE(s.auditionRegions || s.referenceCues || s.stems || s.versionSlots || s.loadedVersionID ||
                 s.limiterPushDB || s.analysisJSON);
    EXPECT_EQ(test::keysOf(encode(s)), (std::vector<std::string>{"version", "audioPath", "savedAt", "settings"}));

    for (const char* key : {"version", "audioPath", "savedAt", "settings"}) {
        Json missing = minimalDocument();
        missing.erase(key);
        EXPECT_THROW(decode<VelmarSession>(writeJson(missing)), DecodeError) << key;
    }
    Json badSettings = minimalDocument();
    badSettings["settings"].erase("widthPct");
    EXPECT_THROW(decode<VelmarSession>(writeJson(badSettings)), DecodeError);
}

TEST(VelmarSession, EveryOptionalFieldPresentWritesEveryKeyInOrderAndReadsBack) {
    const std::vector<std::string> sessionKeys = {
        "auditionRegions", "referenceCues", "listeningNotes", "stereoStemEQ", "version", "audioPath",
        "referencePath", "savedAt", "settings", "adaptiveBalancePreviousDynamicEQ", "limiterPushDB",
        "limiterReleaseStyle", "ditherMode", "exportSampleRate", "exportMetadata", "artifactRepairDepth",
        "alignFlipPolarity", "alignDelaySamples", "resonanceScanLength", "resonanceScanHearing",
        "referenceMatchProfile", "eqBandsBeforeReferenceMatch", "referenceMatchSnapshot", "referenceProfileMatched",
        "smartAnalysisPermissions", "smartGenreGuidance", "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt",
        "deNoiseAmt", "deWarbleAmt", "transientReconstructAmt", "deWarbleMaxCents", "deWarblePreserve",
        "transientMaxLiftDB", "transientFocusHz", "unCompressAmt", "deClipThresholdDB", "deHumBaseMode",
        "deHumCustomHz", "deHumHarmonics", "deClickFreqBias", "deCrackleFreqBias", "deNoiseProfileLearned",
        "repairedAudioFileName", "noiseProfileFileName", "repairWorkbench", "repairSelectionStart",
        "repairSelectionEnd", "analysisJSON", "smartRecommendationJSON", "analyzedStemSignature", "stems",
        "stemHeadroomDB", "stemSessionName", "chainLoudnessDeltaDB", "versionSlots", "loadedVersionID",
        "limiterCeilingLoweringDB", "postLimiterLoweringDB",
    };
    const std::vector<std::string> stemKeys = {
        "sourcePath", "name", "gainDB", "eq", "compression", "compressionMode", "compressionMix", "resonance",
        "resonanceMode", "resonanceMaxReductionDB", "resonanceFocus", "resonanceResponse", "resonanceLowHz",
        "resonanceHighHz", "saturation", "saturationCharacter", "saturationMix", "saturationTrimDB",
        "saturationAutoGain", "saturationDrive2x", "bakedRepair", "repairHistory", "repairedFileName",
    };
    VelmarSession s = test::withEveryOptionalField(decode<VelmarSession>(writeJson(minimalDocument())));
    SavedStem stem = test::withEveryOptionalField(SavedStem{});
    s.stems = std::vector<SavedStem>{stem};
    SavedMasterVersion version = test::withEveryOptionalField(SavedMasterVersion{});
    version.snapshot.state.target = *MasterTarget::withID("youtube");
    version.stemRepairedFileNames[0] = "stem-1-A.wav";
    s.versionSlots = std::vector<SavedMasterVersion>{version};
    s.audioPath = "/music/My Song.wav";

    const std::string text = encode(s);
    EXPECT_EQ(test::keysOf(text), sessionKeys);
    EXPECT_EQ(test::keysOf(parseJson(text)["stems"][0]), stemKeys);
    EXPECT_EQ(test::keysOf(parseJson(text)["versionSlots"][0]),
              (std::vector<std::string>{"snapshot", "repairedSourceFileName", "noiseProfileFileName",
                                        "repairHistorySourceFileNames", "repairHistoryNoiseProfileFileNames",
                                        "stemRepairedFileNames"}));
    EXPECT_NE(text.find(R"("audioPath":"\/music\/My Song.wav")"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);

    const VelmarSession read = decode<VelmarSession>(text);
    EXPECT_EQ(read.audioPath, s.audioPath);
    EXPECT_EQ(read.stems, s.stems);
    EXPECT_EQ(read.settings, s.settings);
    EXPECT_EQ(read.versionSlots->at(0).stemRepairedFileNames, version.stemRepairedFileNames);
    EXPECT_EQ(read.versionSlots->at(0).snapshot.state, version.snapshot.state);
    EXPECT_EQ(encode(read), text);
}

TEST(VelmarSession, VersionsFourAndSevenLoadLikeFive) {
    // Any integer reads: past the 32-bit range too, and below zero.
    for (std::int64_t version : {std::int64_t{4}, std::int64_t{5}, std::int64_t{7}, std::int64_t{1} << 31,
                                 std::int64_t{1} << 62, -(std::int64_t{1} << 62)}) {
        const VelmarSession s = decode<VelmarSession>(writeJson(minimalDocument(version)));
        EXPECT_EQ(s.version, version);
        const SessionLoadPlan plan = planSessionLoad(s, 60.0, defaultEQBands());
        EXPECT_FALSE(plan.stemSession) << version;
        EXPECT_EQ(plan.settings.targetID, "streaming") << version;
    }
}

TEST(VelmarSession, NonFiniteLimiterDriveCannotBeSavedAndUuidsAreUpperCase) {
    VelmarSession s = decode<VelmarSession>(writeJson(minimalDocument()));
    s.limiterPushDB = NaN;
    EXPECT_THROW(encode(s), EncodeError);
    s.limiterPushDB = 1.0;
    s.loadedVersionID = *Uuid::parse("abcdef01-2345-4678-9abc-def012345678");
    const std::string text = encode(s);
    EXPECT_NE(text.find("\"ABCDEF01-2345-4678-9ABC-DEF012345678\""), std::string::npos);
    EXPECT_EQ(decode<VelmarSession>(text).loadedVersionID, s.loadedVersionID);
}

TEST(SavedMasterVersion, TheThreeMapsAreRequiredEvenWhenEmpty) {
    MasterSnapshot snapshot;
    snapshot.name = "A";
    snapshot.state.target = *MasterTarget::withID("cd");
    Json version = Json::object();
    version["snapshot"] = parseJson(encode(snapshot));
    version["repairHistorySourceFileNames"] = Json::object({{"0", "history-0.wav"}});
    version["repairHistoryNoiseProfileFileNames"] = Json::object();
    version["stemRepairedFileNames"] = Json::object();
    const auto read = decode<SavedMasterVersion>(writeJson(version));
    EXPECT_EQ(read.repairHistorySourceFileNames.at(0), "history-0.wav");
    EXPECT_EQ(read.snapshot.id, snapshot.id);
    for (const char* key : {"repairHistorySourceFileNames", "repairHistoryNoiseProfileFileNames", "stemRepairedFileNames"}) {
        Json missing = version;
        missing.erase(key);
        EXPECT_THROW(decode<SavedMasterVersion>(writeJson(missing)), DecodeError) << key;
    }
}

TEST(SessionLoadPlan, AbsentOptionalFieldsTakeTheirMeanings) {
    const SessionLoadPlan plan = planWith([](Json&) {});
    EXPECT_TRUE(plan.auditionRegions.empty());
    EXPECT_EQ(plan.referenceCues, (ReferenceCuePair{0, 0, false}));
    EXPECT_TRUE(plan.listeningNotes.empty());
    EXPECT_FALSE(plan.limiterPushDB || plan.limiterReleaseStyle || plan.ditherMode || plan.exportSampleRate);
    EXPECT_TRUE(plan.exportMetadata.isEmpty());
    EXPECT_EQ(plan.artifactRepairDepth, ArtifactRepairDepth::balanced);
    EXPECT_FALSE(plan.alignFlipPolarity);
    EXPECT_EQ(plan.alignDelaySamples, 0.0);
    EXPECT_EQ(plan.resonanceScanLength, ResonanceScanLength::section);
    EXPECT_EQ(plan.resonanceScanHearing, ResonanceScanHearing::source);
    EXPECT_EQ(plan.referenceMatchProfile.sections.size(), 4u);
    EXPECT_EQ(plan.referenceMatchProfile.amount, 0.65);
    EXPECT_FALSE(plan.smartGenreGuidance.primary || plan.smartGenreGuidance.secondary);
    EXPECT_EQ(plan.smartGenreGuidance.primaryWeight, 0.5);
    EXPECT_FALSE(plan.repair.deClickAmt || plan.repair.deHumHarmonics || plan.repair.deHumBaseMode);
    EXPECT_TRUE(plan.deNoiseProfileLearned);
    EXPECT_FALSE(plan.repairSelectionStart || plan.repairSelectionEnd || plan.chainLoudnessDeltaDB);
    EXPECT_FALSE(plan.analysis || plan.smartRecommendationJSON);
    EXPECT_TRUE(plan.versionSlots.empty());
    EXPECT_EQ(plan.limiterCeilingLoweringDB, 0.0);
    EXPECT_EQ(plan.postLimiterLoweringDB, 0.0);
}

// One stored number and the value the plan gives it.
struct ClampCase {
    const char* key;
    double stored;
    double expected;
};

// The plan's value for one stored key of the clamp table.
std::optional<double> plannedValue(const SessionLoadPlan& p, std::string_view key) {
    using Reader = std::optional<double> (*)(const SessionLoadPlan&);
    static const std::map<std::string_view, Reader> readers = {
        {"limiterPushDB", [](const SessionLoadPlan& q) { return q.limiterPushDB; }},
        {"alignDelaySamples", [](const SessionLoadPlan& q) { return std::optional<double>(q.alignDelaySamples); }},
        {"chainLoudnessDeltaDB", [](const SessionLoadPlan& q) { return q.chainLoudnessDeltaDB; }},
        {"limiterCeilingLoweringDB",
         [](const SessionLoadPlan& q) { return std::optional<double>(q.limiterCeilingLoweringDB); }},
        {"postLimiterLoweringDB", [](const SessionLoadPlan& q) { return std::optional<double>(q.postLimiterLoweringDB); }},
        {"deClickAmt", [](const SessionLoadPlan& q) { return q.repair.deClickAmt; }},
        {"deCrackleAmt", [](const SessionLoadPlan& q) { return q.repair.deCrackleAmt; }},
        {"deHumAmt", [](const SessionLoadPlan& q) { return q.repair.deHumAmt; }},
        {"deClipAmt", [](const SessionLoadPlan& q) { return q.repair.deClipAmt; }},
        {"deNoiseAmt", [](const SessionLoadPlan& q) { return q.repair.deNoiseAmt; }},
        {"deWarbleAmt", [](const SessionLoadPlan& q) { return q.repair.deWarbleAmt; }},
        {"transientReconstructAmt", [](const SessionLoadPlan& q) { return q.repair.transientReconstructAmt; }},
        {"unCompressAmt", [](const SessionLoadPlan& q) { return q.repair.unCompressAmt; }},
        {"deWarbleMaxCents", [](const SessionLoadPlan& q) { return q.repair.deWarbleMaxCents; }},
        {"deWarblePreserve", [](const SessionLoadPlan& q) { return q.repair.deWarblePreserve; }},
        {"transientMaxLiftDB", [](const SessionLoadPlan& q) { return q.repair.transientMaxLiftDB; }},
        {"transientFocusHz", [](const SessionLoadPlan& q) { return q.repair.transientFocusHz; }},
        {"deClipThresholdDB", [](const SessionLoadPlan& q) { return q.repair.deClipThresholdDB; }},
        {"deHumCustomHz", [](const SessionLoadPlan& q) { return q.repair.deHumCustomHz; }},
        {"deHumHarmonics", [](const SessionLoadPlan& q) { return q.repair.deHumHarmonics; }},
        {"deClickFreqBias", [](const SessionLoadPlan& q) { return q.repair.deClickFreqBias; }},
        {"deCrackleFreqBias", [](const SessionLoadPlan& q) { return q.repair.deCrackleFreqBias; }},
    };
    return readers.at(key)(p);
}

TEST(SessionLoadPlan, ClampTable) {
    const ClampCase cases[] = {
        {"limiterPushDB", 9, 6},         {"limiterPushDB", -1, 0},          {"limiterPushDB", 2.5, 2.5},
        {"alignDelaySamples", 5000, 2048}, {"alignDelaySamples", -3000, -2048}, {"alignDelaySamples", -12, -12},
        {"deClickAmt", 1.5, 1},          {"deCrackleAmt", -0.2, 0},         {"deHumAmt", 0.3, 0.3},
        {"deClipAmt", 2, 1},             {"deNoiseAmt", -1, 0},             {"deWarbleAmt", 0.5, 0.5},
        {"transientReconstructAmt", 3, 1}, {"unCompressAmt", -3, 0},
        {"deWarbleMaxCents", 1, 5},      {"deWarbleMaxCents", 100, 80},     {"deWarblePreserve", 1.2, 1},
        {"transientMaxLiftDB", 0.1, 0.5}, {"transientMaxLiftDB", 20, 8},    {"transientFocusHz", 10, 30},
        {"transientFocusHz", 9000, 5000}, {"deClipThresholdDB", -10, -6},   {"deClipThresholdDB", 1, 0},
        {"deHumCustomHz", 30, 40},       {"deHumCustomHz", 90, 70},         {"deHumHarmonics", 0.4, 1},
        {"deHumHarmonics", 7.6, 8},      {"deHumHarmonics", 20, 12},        {"deHumHarmonics", 7.4, 7},
        {"deClickFreqBias", -1, 0},      {"deCrackleFreqBias", 2, 1},       {"chainLoudnessDeltaDB", 20, 12},
        {"chainLoudnessDeltaDB", -20, -12},
        {"limiterCeilingLoweringDB", -9, -6}, {"limiterCeilingLoweringDB", 0.5, 0}, {"limiterCeilingLoweringDB", -0.4, -0.4},
        {"postLimiterLoweringDB", -20, -12},  {"postLimiterLoweringDB", 1, 0},      {"postLimiterLoweringDB", -0.6, -0.6},
    };
    for (const ClampCase& c : cases) {
        const SessionLoadPlan plan = planWith([&](Json& j) { j[c.key] = c.stored; });
        const std::optional<double> got = plannedValue(plan, c.key);
        ASSERT_TRUE(got) << c.key;
        EXPECT_EQ(*got, c.expected) << c.key << " " << c.stored;
    }
}

// JSON holds no NaN, but a document built in memory can: each value takes its row's fallback.
TEST(SessionLoadPlan, NonFiniteValuesTakeTheirFallbacks) {
    VelmarSession s = sessionWith([](Json&) {});
    s.limiterPushDB = NaN;
    s.alignDelaySamples = NaN;
    s.deClickAmt = NaN;
    s.deWarbleMaxCents = NaN;
    s.deWarblePreserve = NaN;
    s.transientMaxLiftDB = std::numeric_limits<double>::infinity();
    s.transientFocusHz = NaN;
    s.deClipThresholdDB = NaN;
    s.deHumCustomHz = NaN;
    s.deHumHarmonics = -std::numeric_limits<double>::infinity();
    s.deClickFreqBias = NaN;
    s.deCrackleFreqBias = NaN;
    s.chainLoudnessDeltaDB = NaN;
    s.limiterCeilingLoweringDB = NaN;
    s.postLimiterLoweringDB = -std::numeric_limits<double>::infinity();
    s.referenceMatchProfile = ReferenceMatchProfile{{ReferenceMatchSection::stereo}, NaN};
    const SessionLoadPlan p = planSessionLoad(s, 60.0, defaultEQBands());
    const std::pair<const char*, double> expected[] = {
        {"limiterPushDB", 0},       {"alignDelaySamples", 0},     {"deClickAmt", 0},
        {"deWarbleMaxCents", 35},   {"deWarblePreserve", 0.72},   {"transientMaxLiftDB", 3},
        {"transientFocusHz", 120},  {"deClipThresholdDB", -0.13}, {"deHumCustomHz", 60},
        {"deHumHarmonics", 8},      {"deClickFreqBias", 0.5},     {"deCrackleFreqBias", 0.5},
        {"chainLoudnessDeltaDB", 0},        {"limiterCeilingLoweringDB", 0}, {"postLimiterLoweringDB", 0},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(plannedValue(p, key), value) << key;
    EXPECT_EQ(p.referenceMatchProfile.amount, 0.65);
}

TEST(SessionLoadPlan, ReferenceMatchAmountAndGenreGuidance) {
    struct AmountCase {
        double stored, expected;
    };
    for (const AmountCase& c : {AmountCase{0.1, 0.25}, AmountCase{1.5, 1.0}, AmountCase{0.5, 0.5}}) {
        const SessionLoadPlan plan = planWith([&](Json& j) {
            j["referenceMatchProfile"] = Json::object({{"sections", Json::array({"Tone"})}, {"amount", c.stored}});
        });
        EXPECT_EQ(plan.referenceMatchProfile.amount, c.expected);
        EXPECT_EQ(plan.referenceMatchProfile.sections, (std::set<ReferenceMatchSection>{ReferenceMatchSection::tone}));
    }

    struct GuidanceCase {
        Json stored;
        std::optional<MusicGenreFamily> primary, secondary;
        double weight;
    };
    const GuidanceCase cases[] = {
        {Json::object({{"primary", "unknown"}, {"secondary", "jazz"}, {"primaryWeight", 0.7}}), {}, {}, 0.5},
        {Json::object({{"secondary", "jazz"}, {"primaryWeight", 0.7}}), {}, {}, 0.5},
        {Json::object({{"primary", "jazz"}, {"secondary", "jazz"}, {"primaryWeight", 0.9}}),
         MusicGenreFamily::jazz, {}, 0.8},
        {Json::object({{"primary", "rock_metal"}, {"secondary", "unknown"}, {"primaryWeight", 0.1}}),
         MusicGenreFamily::rockMetal, {}, 0.2},
        {Json::object({{"primary", "vocal_pop"}, {"secondary", "hip_hop_rnb"}, {"primaryWeight", 0.6}}),
         MusicGenreFamily::vocalPop, MusicGenreFamily::hipHopRNB, 0.6},
    };
    for (const GuidanceCase& c : cases) {
        const SessionLoadPlan plan = planWith([&](Json& j) { j["smartGenreGuidance"] = c.stored; });
        EXPECT_EQ(plan.smartGenreGuidance.primary, c.primary) << c.stored.dump();
        EXPECT_EQ(plan.smartGenreGuidance.secondary, c.secondary) << c.stored.dump();
        EXPECT_EQ(plan.smartGenreGuidance.primaryWeight, c.weight) << c.stored.dump();
    }
}

TEST(SessionLoadPlan, ReferenceCuesOutsideSevenDaysAreZeroAndDisabled) {
    for (double t : {-1.0, 700000.0}) {
        const SessionLoadPlan plan = planWith([&](Json& j) {
            j["referenceCues"] = Json::object({{"song", t}, {"reference", 3.0}, {"enabled", true}});
        });
        EXPECT_EQ(plan.referenceCues, (ReferenceCuePair{0, 0, false})) << t;
    }
}

TEST(SessionLoadPlan, RepairSelection) {
    struct Case {
        double start, end;
        std::optional<double> duration;
        std::optional<double> expectedStart, expectedEnd;
    };
    const Case cases[] = {
        {12.0, 11.995, 60.0, {}, {}},  // 0.005 s apart: not above 0.01 s
        {30.0, 10.0, 20.0, 10.0, 20.0},
        {-5.0, 4.0, 20.0, 0.0, 4.0},
        {1.0, 2.0, std::nullopt, {}, {}},
        {1.0, 2.0, 0.0, {}, {}},
        {1.0, 2.0, NaN, {}, {}},
        {25.0, 30.0, 20.0, {}, {}},  // both beyond the end: nothing left
    };
    for (const Case& c : cases) {
        const SessionLoadPlan plan = planWith(
            [&](Json& j) {
                j["repairSelectionStart"] = c.start;
                j["repairSelectionEnd"] = c.end;
            },
            c.duration);
        EXPECT_EQ(plan.repairSelectionStart, c.expectedStart) << c.start << " " << c.end;
        EXPECT_EQ(plan.repairSelectionEnd, c.expectedEnd) << c.start << " " << c.end;
    }
    EXPECT_FALSE(planWith([](Json& j) { j["repairSelectionStart"] = 1.0; }).repairSelectionStart);
}

TEST(SessionLoadPlan, EqBandsBeforeReferenceMatchSurviveOnlyWhenValid) {
    const auto bandsJson = [](std::vector<EQBandParam> bands) { return parseJson(encode(bands)); };
    std::vector<EQBandParam> valid = defaultEQBands();
    EXPECT_TRUE(planWith([&](Json& j) { j["eqBandsBeforeReferenceMatch"] = bandsJson(valid); })
                    .eqBandsBeforeReferenceMatch);

    struct Case {
        const char* what;
        void (*edit)(std::vector<EQBandParam>&);
    };
    const Case cases[] = {
        {"empty", [](std::vector<EQBandParam>& b) { b.clear(); }},
        {"nine bands", [](std::vector<EQBandParam>& b) { b.push_back(b[2]); }},
        {"highpass at 700 Hz", [](std::vector<EQBandParam>& b) { b[0].freq = 700; }},
        {"bell at 50 Hz", [](std::vector<EQBandParam>& b) { b[2].freq = 50; }},
        {"gain 25 dB", [](std::vector<EQBandParam>& b) { b[3].gain = 25; }},
        {"q 0.2", [](std::vector<EQBandParam>& b) { b[3].q = 0.2; }},
        {"q 101", [](std::vector<EQBandParam>& b) { b[3].q = 101; }},
    };
    for (const Case& c : cases) {
        std::vector<EQBandParam> bands = valid;
        c.edit(bands);
        EXPECT_FALSE(planWith([&](Json& j) { j["eqBandsBeforeReferenceMatch"] = bandsJson(bands); })
                         .eqBandsBeforeReferenceMatch)
            << c.what;
    }
}

TEST(SessionLoadPlan, AdaptiveBalanceProfileNeedsABalanceBandAndAWellFormedProfile) {
    DynamicEQProfile profile;
    profile.amounts = {0, 0, 0, 0, 0, 0};
    profile.sensitivity = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    profile.rangesDB = {4, 4, 4, 4, 4, 4};
    profile.response.assign(6, DynamicEQResponse::balanced);
    profile.q.assign(6, 0.7);
    profile.types.assign(6, DynamicEQBandType::bell);
    profile.modes.assign(6, DynamicEQBandMode::dynamic);
    profile.frequencies = {100, 300, 1500, 3000, 5000, 10000};
    ASSERT_TRUE(profile.isWellFormed());
    const Json stored = parseJson(encode(profile));
    const Json balanceModes = Json::array({"dynamic", "balance", "dynamic", "dynamic", "dynamic", "dynamic"});

    EXPECT_TRUE(planWith([&](Json& j) {
                    j["adaptiveBalancePreviousDynamicEQ"] = stored;
                    j["settings"]["dynEqMode"] = balanceModes;
                }).adaptiveBalancePreviousDynamicEQ);
    // From the settings when the document has none.
    EXPECT_TRUE(planWith([&](Json& j) {
                    j["settings"]["adaptiveBalancePreviousDynamicEQ"] = stored;
                    j["settings"]["dynEqMode"] = balanceModes;
                }).adaptiveBalancePreviousDynamicEQ);
    // No balance band in the restored modes.
    EXPECT_FALSE(planWith([&](Json& j) { j["adaptiveBalancePreviousDynamicEQ"] = stored; })
                     .adaptiveBalancePreviousDynamicEQ);
    // Not well formed.
    Json shortProfile = stored;
    shortProfile["amounts"] = Json::array({0, 0, 0, 0});
    EXPECT_FALSE(planWith([&](Json& j) {
                     j["adaptiveBalancePreviousDynamicEQ"] = shortProfile;
                     j["settings"]["dynEqMode"] = balanceModes;
                 }).adaptiveBalancePreviousDynamicEQ);
}

TEST(SessionLoadPlan, CompanionNamesOutsideThePackageRefuseTheDocument) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
    };
    MasterSnapshot snapshot;
    snapshot.state.target = *MasterTarget::withID("cd");
    const Json snapshotJson = parseJson(encode(snapshot));
    const auto version = [&](const char* key, Json value) {
        Json v = Json::object({{"snapshot", snapshotJson},
                               {"repairHistorySourceFileNames", Json::object()},
                               {"repairHistoryNoiseProfileFileNames", Json::object()},
                               {"stemRepairedFileNames", Json::object()}});
        v[key] = std::move(value);
        return Json::array({v});
    };
    const Case cases[] = {
        {"repaired audio", [](Json& j) { j["repairedAudioFileName"] = "../x"; }},
        {"noise profile", [](Json& j) { j["noiseProfileFileName"] = "/etc/passwd"; }},
        {"workbench baseline",
         [](Json& j) {
             j["repairWorkbench"] = Json::object(
                 {{"tuning", parseJson(encode(RepairTuning{}))}, {"operations", Json::array()}, {"baselineFileName", ".."}});
         }},
        {"stem copy",
         [](Json& j) {
             j["stems"] = Json::array({Json::object({{"sourcePath", "/s/v.wav"}, {"name", "V"}, {"gainDB", 0},
                                                     {"eq", Json::array()}, {"compression", 0},
                                                     {"compressionMode", "glue"}, {"repairedFileName", "a/b.wav"}})});
         }},
        {"version source", [&](Json& j) { j["versionSlots"] = version("repairedSourceFileName", "../x"); }},
        {"version history map",
         [&](Json& j) { j["versionSlots"] = version("repairHistorySourceFileNames", Json::object({{"0", "../x"}})); }},
        {"version stem map",
         [&](Json& j) { j["versionSlots"] = version("stemRepairedFileNames", Json::object({{"1", "."}})); }},
    };
    for (const Case& c : cases) {
        try {
            planWith(c.edit);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SessionLoadError& error) {
            EXPECT_EQ(error.kind(), SessionLoadError::Kind::unsafeDocument) << c.what;
        }
    }
    const SessionLoadPlan plain = planWith([](Json& j) {
        j["repairedAudioFileName"] = "repaired.wav";
        j["noiseProfileFileName"] = "noise-profile.json";
        j["deNoiseProfileLearned"] = false;
    });
    EXPECT_EQ(plain.repairedAudioFileName, "repaired.wav");
    EXPECT_EQ(plain.noiseProfileFileName, "noise-profile.json");
    EXPECT_FALSE(plain.deNoiseProfileLearned);
}

TEST(SessionLoadPlan, StemsRebuildTheStemSessionWithTheirClamps) {
    EQBandParam band;
    band.id = "stored-id";
    band.type = EQBandType::bell;
    band.freq = 30000;
    band.gain = -30;
    Json stem = Json::object({{"sourcePath", "/stems/drums.wav"}, {"name", "Drums"}, {"gainDB", 40},
                              {"eq", parseJson(encode(std::vector<EQBandParam>(9, band)))},
                              {"compression", 2}, {"compressionMode", "soft"}, {"resonance", 0.5},
                              {"resonanceLowHz", 10}, {"resonanceHighHz", 30000}, {"saturationCharacter", "fuzz"},
                              {"saturationTrimDB", -20}, {"saturationMix", 3}, {"repairedFileName", "stem-1.wav"}});
    const SessionLoadPlan plan = planWith([&](Json& j) { j["stems"] = Json::array({stem}); });
    ASSERT_TRUE(plan.stemSession);
    ASSERT_EQ(plan.stems.size(), 1u);
    const Stem& s = plan.stems[0].stem;
    EXPECT_EQ(plan.stems[0].repairedFileName, "stem-1.wav");
    EXPECT_EQ(s.sourceURL.toLocalFile().toStdString(), "/stems/drums.wav");
    EXPECT_EQ(s.gainDB, 24.0);
    ASSERT_EQ(s.eq.size(), 7u);
    EXPECT_EQ(s.eq[0].id, defaultEQBands()[0].id);  // the default band's identifier at that position
    EXPECT_EQ(s.eq[0].freq, 20000.0);
    EXPECT_EQ(s.eq[0].gain, -24.0);
    EXPECT_EQ(s.eq[0].q, 0.7);
    EXPECT_EQ(s.compression, 1.0);
    EXPECT_EQ(s.compressionMode, "punchy");
    EXPECT_EQ(s.compressionMix, 1.0);
    EXPECT_EQ(s.resonanceMaxReductionDB, 4.5);  // 9 x 0.5
    EXPECT_EQ(s.resonanceLowHz, 40.0);
    EXPECT_EQ(s.resonanceHighHz, 20000.0);
    EXPECT_EQ(s.saturationCharacter, "tape");
    EXPECT_EQ(s.saturationTrimDB, -12.0);
    EXPECT_EQ(s.saturationMix, 1.0);
    EXPECT_TRUE(s.saturationAutoGain);

    // Only the default list's length of identifiers is taken; later bands keep their own.
    const RestoredStem fewDefaults = restoredStem(decode<SavedStem>(writeJson(stem)), {defaultEQBands()[1]});
    EXPECT_EQ(fewDefaults.stem.eq[0].id, "ls");
    EXPECT_EQ(fewDefaults.stem.eq[1].id, "stored-id");

    EXPECT_FALSE(planWith([](Json& j) { j["stems"] = Json::array(); }).stemSession);
}

TEST(SessionLoadPlan, AnalysisTextThatDoesNotReadIsIgnored) {
    EXPECT_FALSE(planWith([](Json& j) { j["analysisJSON"] = "{not json"; }).analysis);
    EXPECT_FALSE(planWith([](Json& j) { j["analysisJSON"] = ""; }).analysis);
    EXPECT_FALSE(planWith([](Json& j) { j["smartRecommendationJSON"] = ""; }).smartRecommendationJSON);
}

TEST(SessionFiles, MissingFilesGoToTheResolver) {
    const VelmarSession session = sessionWith([](Json& j) { j["referencePath"] = "/music/ref.wav"; });
    const auto nothingExists = [](const std::string&) { return false; };
    const auto everythingExists = [](const std::string&) { return true; };
    std::vector<SessionFileRole> asked;
    const auto answer = [&](MissingFileResolution song, MissingFileResolution reference) {
        return [&asked, song, reference](SessionFileRole role, const QString&) {
            asked.push_back(role);
            return role == SessionFileRole::song ? song : reference;
        };
    };

    SessionFiles files = resolveSessionFiles(session, everythingExists, answer({}, {}));
    EXPECT_EQ(files.audioPath, "/music/song.wav");
    EXPECT_EQ(files.referencePath, "/music/ref.wav");
    EXPECT_TRUE(asked.empty());

    files = resolveSessionFiles(session, nothingExists,
                                answer(MissingFileResolution::relocated(QUrl::fromLocalFile("/new/song.wav")),
                                       MissingFileResolution::skip()));
    EXPECT_EQ(files.audioPath, "/new/song.wav");
    EXPECT_FALSE(files.referencePath);
    EXPECT_EQ(asked, (std::vector<SessionFileRole>{SessionFileRole::song, SessionFileRole::reference}));

    for (const MissingFileResolution& song : {MissingFileResolution::skip(), MissingFileResolution::cancel()}) {
        try {
            resolveSessionFiles(session, nothingExists, answer(song, MissingFileResolution::skip()));
            ADD_FAILURE() << "song not found but opened";
        } catch (const SessionLoadError& error) {
            EXPECT_EQ(error.kind(), SessionLoadError::Kind::userCancelled);
        }
    }
    const auto onlySong = [](const std::string& path) { return path == "/music/song.wav"; };
    EXPECT_THROW(resolveSessionFiles(session, onlySong,
                                     answer(MissingFileResolution::skip(), MissingFileResolution::cancel())),
                 SessionLoadError);
}

}  // namespace
}  // namespace velmar::model
