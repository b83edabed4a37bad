// The mastering state and saved versions: the exact key set, required against optional keys,
// strict value kinds, equality (order of lists, NaN, -0) and the snapshot's JSON form.
#include "model/documents/mastering_state.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit/model/stored_record_support.h"

namespace velmar::model {
namespace mastering_state_test {

using test::keysOf;

// Every key in stored order, as the table of the state's fields lists them.
const std::vector<std::string> ALL_KEYS = {
    "selectedPresetID", "target", "intensity", "compression", "compressionMode", "compression2",
    "compressionMode2", "bassControlAmount", "bassControlFreq", "bassControlMaxReductionDB", "bassControlResponse",
    "inputGainDB", "limiterPushDB", "limiterReleaseStyle", "ditherMode", "exportSampleRate", "widthPct",
    "widthLowPct", "widthLowMidPct", "widthHighMidPct", "widthHighPct", "bassMono", "toneEnabled", "stereoEnabled",
    "characterEnabled", "dynamicsEnabled", "loudnessEnabled", "colorEnabled", "cleanupEnabled", "smoothnessEnabled",
    "staticCutsEnabled", "airEnabled", "compressionEnabled", "lowEndLevelerEnabled", "impactEnabled",
    "resonanceNotches", "colorMix", "saturatorMultiband", "saturatorBands", "saturatorXover1", "saturatorXover2",
    "saturatorLinearPhase", "saturatorOversample", "saturatorAutoGain", "drive", "driveCharacter", "colorDrive2x",
    "analogDepthEnabled", "analogDepth", "analogWeight", "analogDimension", "analogMotion", "analogDepthEra",
    "analogDepthDrive2x", "soothe", "sootheMode", "sootheResponse", "sootheMaxReductionDB", "sootheLowHz",
    "sootheHighHz", "sootheSelectivity", "sootheMidOnly", "sootheStereo", "processingRevision", "clarity",
    "precision", "air", "airSelectivity", "airMaxReductionDB", "limiterArchitecture", "stemChainOrder", "deMud",
    "deEss", "dcRemove", "subRumble", "clickPop", "harshness", "truePeakSafetyLock", "fadeIn", "fadeOut",
    "fadeInShape", "fadeOutShape", "trimStart", "trimEnd", "eqBands", "dynEqLowAmt", "dynEqLowMidAmt",
    "dynEqMidAmt", "dynEqPresenceAmt", "dynEqHighMidAmt", "dynEqHighAmt", "dynEqSensitivity", "dynEqRangeDB",
    "dynEqResponse", "dynEqQ", "dynEqType", "dynEqFreq", "dynEqMode", "adaptiveBalancePreviousDynamicEQ",
    "impactLowAttack", "impactLowSustain", "impactMidAttack", "impactMidSustain", "impactHighAttack",
    "impactHighSustain", "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt", "deNoiseAmt", "deWarbleAmt",
    "transientReconstructAmt", "deWarbleMaxCents", "deWarblePreserve", "transientMaxLiftDB", "transientFocusHz",
    "unCompressAmt", "deClipThresholdDB", "deHumBaseMode", "deHumCustomHz", "deHumHarmonics", "deClickFreqBias",
    "deCrackleFreqBias", "deNoiseProfileLearned", "deNoiseProfilePath", "artifactRepairDepth", "alignFlipPolarity",
    "alignDelaySamples", "resonanceScanLength", "resonanceScanHearing", "referenceMatchProfile",
    "eqBandsBeforeReferenceMatch", "referenceMatchSnapshot", "referenceProfileMatched", "repairedSourcePath",
    "repairTuning", "repairHistory", "repairHistoryNeedsReplay", "repairSelectionStart", "repairSelectionEnd",
    "stems", "stemSessionName", "stereoStemEQ", "smartIntent",
};

const std::vector<std::string> OPTIONAL_KEYS = {
    "processingRevision", "clarity", "precision", "adaptiveBalancePreviousDynamicEQ", "deNoiseProfilePath",
    "eqBandsBeforeReferenceMatch", "referenceMatchSnapshot", "repairedSourcePath", "repairSelectionStart",
    "repairSelectionEnd", "stemSessionName", "stereoStemEQ", "smartIntent",
};

std::vector<std::string> requiredKeys() {
    std::vector<std::string> keys;
    for (const std::string& key : ALL_KEYS) {
        if (std::find(OPTIONAL_KEYS.begin(), OPTIONAL_KEYS.end(), key) == OPTIONAL_KEYS.end()) keys.push_back(key);
    }
    return keys;
}

// A state as the model captures one: defaults with a few values set and the three fields a
// capture always carries.
MasteringState capturedState() {
    MasteringState s;
    s.selectedPresetID = "universal";
    s.target = *MasterTarget::withID("streaming");
    s.intensity = 0.6;
    s.compressionMode = "glue";
    s.compressionMode2 = "punchy";
    s.eqBands = defaultEQBands();
    s.eqBands[2].gain = -1.5;
    s.saturatorBands = saturatorDefaults();
    s.dynEqQ.assign(6, 0.7);
    s.dynEqMode.assign(6, DynamicEQBandMode::dynamic);
    s.sootheStereo = "mid";
    s.sootheMidOnly = true;
    s.fadeOutShape = -0.4;
    s.referenceMatchProfile.sections = {ReferenceMatchSection::tone};
    s.referenceMatchProfile.amount = 0.65;
    s.processingRevision = 3;
    s.clarity = ClaritySettings{};
    s.precision = PrecisionSettings{};
    return s;
}

TEST(MasteringState, EveryOptionalFieldEmptyWritesTheRequiredMembersAndNoNull) {
    MasteringState s = capturedState();
    s.processingRevision.reset();
    s.clarity.reset();
    s.precision.reset();
    const std::string text = encode(s);
    EXPECT_EQ(keysOf(text), requiredKeys());
    EXPECT_EQ(keysOf(text).size(), 131u);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(decode<MasteringState>(text), s);
}

TEST(MasteringState, EveryOptionalFieldPresentWritesAll144KeysAndReadsBackEqual) {
    MasteringState s = test::withEveryOptionalField(capturedState());
    s.stereoStemEQ->model = "htdemucs";
    s.deNoiseProfilePath = "/tmp/velmar_x/noise profile.json";
    s.repairSelectionEnd = 12.5;
    s.smartIntent = SmartIntent::competitive;
    const std::string text = encode(s);
    EXPECT_EQ(keysOf(text), ALL_KEYS);
    EXPECT_EQ(decode<MasteringState>(text), s);
    // Forward slashes are written escaped.
    EXPECT_NE(text.find(R"(\/tmp\/velmar_x\/noise profile.json)"), std::string::npos);
}

TEST(MasteringState, ReadingFailuresAndAcceptedForms) {
    const Json base = parseJson(encode(capturedState()));
    struct Case {
        const char* what;
        void (*edit)(Json&);
        bool reads;
    };
    const Case cases[] = {
        {"missing sootheStereo", [](Json& j) { j.erase("sootheStereo"); }, false},
        {"missing stems", [](Json& j) { j.erase("stems"); }, false},
        {"missing target", [](Json& j) { j.erase("target"); }, false},
        {"null required key", [](Json& j) { j["intensity"] = nullptr; }, false},
        {"intensity as text", [](Json& j) { j["intensity"] = "0.6"; }, false},
        {"toneEnabled as 1", [](Json& j) { j["toneEnabled"] = 1; }, false},
        {"saturatorOversample as 2.0", [](Json& j) { j["saturatorOversample"] = 2.5; }, false},
        {"unknown dither word", [](Json& j) { j["ditherMode"] = "Gentle"; }, false},
        {"bad nested EQ band", [](Json& j) { j["eqBands"][0].erase("freq"); }, false},
        {"bad smart intent word", [](Json& j) { j["smartIntent"] = "loud"; }, false},
        {"whole number for a Double", [](Json& j) { j["intensity"] = 1; }, true},
        {"without revision, clarity, precision",
         [](Json& j) {
             j.erase("processingRevision");
             j.erase("clarity");
             j.erase("precision");
         },
         true},
        {"optional key null", [](Json& j) { j["stemSessionName"] = nullptr; }, true},
        {"unknown member", [](Json& j) { j["somethingNew"] = Json::object({{"a", 1}}); }, true},
    };
    for (const Case& c : cases) {
        Json j = base;
        c.edit(j);
        if (c.reads) {
            EXPECT_NO_THROW(decode<MasteringState>(writeJson(j))) << c.what;
        } else {
            EXPECT_THROW(decode<MasteringState>(writeJson(j)), DecodeError) << c.what;
        }
    }
    Json noRevision = base;
    noRevision.erase("processingRevision");
    noRevision["stemSessionName"] = nullptr;
    const MasteringState read = decode<MasteringState>(writeJson(noRevision));
    EXPECT_FALSE(read.processingRevision);
    EXPECT_FALSE(read.stemSessionName);
}

TEST(MasteringState, MissingKeyErrorNamesTheKey) {
    Json j = parseJson(encode(capturedState()));
    j.erase("sootheStereo");
    try {
        decode<MasteringState>(writeJson(j));
        FAIL() << "decoded without sootheStereo";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.path(), "sootheStereo");
    }
}

TEST(MasteringState, EqualityFollowsOrderNaNAndSignedZero) {
    const MasteringState a = capturedState();
    MasteringState b = a;
    std::swap(b.eqBands[1], b.eqBands[2]);
    EXPECT_NE(a, b);

    b = a;
    b.inputGainDB = -0.0;
    EXPECT_EQ(a, b);

    b = a;
    b.dynEqQ.back() = 0.71;
    EXPECT_NE(a, b);

    MasteringState nan = a;
    nan.trimStart = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan);
    EXPECT_THROW(encode(nan), EncodeError);

    MasteringState inf = a;
    inf.clarity->amount = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encode(inf), EncodeError);
}

TEST(MasterSnapshot, FourMembersUuidUpperCaseAndDateZeroIsTheReferenceDate) {
    MasterSnapshot first;
    MasterSnapshot second;
    EXPECT_NE(first.id, second.id);  // a snapshot built without an id gets a new one

    MasterSnapshot snapshot;
    snapshot.id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    snapshot.name = "A";
    snapshot.createdAt = Date{0};
    snapshot.state = capturedState();
    const std::string text = encode(snapshot);
    EXPECT_EQ(keysOf(text), (std::vector<std::string>{"id", "name", "createdAt", "state"}));
    EXPECT_EQ(text.rfind(R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"A","createdAt":)", 0), 0u);
    EXPECT_EQ(parseJson(text)["createdAt"].get<double>(), 0.0);
    EXPECT_EQ(Date{0}.unixSeconds(), 978307200.0);  // 2001-01-01 00:00:00 UTC

    const MasterSnapshot read = decode<MasterSnapshot>(text);
    EXPECT_EQ(read.id, snapshot.id);
    EXPECT_EQ(read.state, snapshot.state);

    Json badId = parseJson(text);
    badId["id"] = "0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D";
    EXPECT_THROW(decode<MasterSnapshot>(writeJson(badId)), DecodeError);
    Json badState = parseJson(text);
    badState["state"].erase("stems");
    EXPECT_THROW(decode<MasterSnapshot>(writeJson(badState)), DecodeError);
}

}  // namespace
}  // namespace velmar::model
