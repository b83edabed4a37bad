// Custom preset settings and the stored preset list: required and optional keys, the exact
// key set of a captured record, strict enumeration fields against plain-text fields, and the
// preference store (order, unreadable data kept aside, failed writes).
#include "model/documents/custom_preset.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/faulty_folder.h"
#include "unit/model/stored_record_support.h"

namespace velmar::model {
namespace custom_preset_test {

using test::keysOf;

// The 17 required keys with values, as an earlier version of the application wrote them.
const std::string REQUIRED_SETTINGS =
    R"("selectedPresetID":"universal","targetID":"streaming","intensity":0.5,"compression":0.3,)"
    R"("compressionMode":"glue","inputGainDB":0,"widthPct":100,"bassMono":0,"drive":0.1,"soothe":0.2,)"
    R"("fadeIn":0,"fadeOut":1.5,"fadeInShape":0,"fadeOutShape":-0.5,"trimStart":0,"trimEnd":0,"eqBands":[])";

std::string settingsWith(const std::string& extra) {
    return "{" + REQUIRED_SETTINGS + (extra.empty() ? "" : "," + extra) + "}";
}

// Every key of the record in stored order, as the table of stored fields lists them.
const std::vector<std::string> ALL_KEYS = {
    "selectedPresetID", "targetID", "intensity", "smartIntent", "compression", "compressionMode",
    "compression2", "compressionMode2", "inputGainDB", "widthPct", "widthLowPct", "widthLowMidPct",
    "widthHighMidPct", "widthHighPct", "bassMono", "bassControlAmount", "bassControlFreq",
    "bassControlMaxReductionDB", "bassControlResponse", "drive", "driveCharacter", "colorDrive2x", "colorMix",
    "saturatorMultiband", "saturatorBands", "saturatorXover1", "saturatorXover2", "saturatorLinearPhase",
    "saturatorOversample", "saturatorAutoGain", "analogDepth", "analogDepthEnabled", "analogWeight",
    "analogDimension", "analogMotion", "analogDepthEra", "analogDepthDrive2x", "soothe", "sootheMode",
    "sootheResponse", "sootheMaxReductionDB", "sootheLowHz", "sootheHighHz", "sootheSelectivity",
    "sootheMidOnly", "sootheStereo", "processingRevision", "clarity", "precision", "air", "airSelectivity",
    "airMaxReductionDB", "limiterArchitecture", "stemChainOrder", "resonanceNotches", "deMud", "deEss",
    "dcRemove", "subRumble", "clickPop", "harshness", "truePeakSafetyLock", "fadeIn", "fadeOut", "fadeInShape",
    "fadeOutShape", "trimStart", "trimEnd", "eqBands", "visualQuality", "dynEqLowAmt", "dynEqLowMidAmt",
    "dynEqMidAmt", "dynEqPresenceAmt", "dynEqHighMidAmt", "dynEqHighAmt", "dynEqSensitivity", "dynEqRangeDB",
    "dynEqResponse", "dynEqQ", "dynEqType", "dynEqFreq", "dynEqMode", "adaptiveBalancePreviousDynamicEQ",
    "impactLowAttack", "impactLowSustain", "impactMidAttack", "impactMidSustain", "impactHighAttack",
    "impactHighSustain", "limiterPushDB", "limiterReleaseStyle", "ditherMode", "exportSampleRate",
    "toneEnabled", "stereoEnabled", "characterEnabled", "colorEnabled", "dynamicsEnabled", "loudnessEnabled",
    "cleanupEnabled", "smoothnessEnabled", "staticCutsEnabled", "airEnabled", "compressionEnabled",
    "lowEndLevelerEnabled", "impactEnabled",
};

CustomPresetSettings captured() {
    CustomPresetSettings s = decode<CustomPresetSettings>(settingsWith(""));
    s = test::withEveryOptionalField(s);
    s.adaptiveBalancePreviousDynamicEQ.reset();  // no earlier Dynamic EQ profile
    return s;
}

TEST(CustomPresetSettings, RequiredKeysAloneDecodeWithEveryOptionalFieldAbsent) {
    const auto s = decode<CustomPresetSettings>(settingsWith(""));
    EXPECT_EQ(s.selectedPresetID, "universal");
    EXPECT_EQ(s.fadeOutShape, -0.5);
    EXPECT_FALSE(s.widthLowPct || s.compression2 || s.clarity || s.processingRevision || s.toneEnabled);
    EXPECT_EQ(keysOf(encode(s)).size(), 17u);
}

TEST(CustomPresetSettings, CapturedRecordWritesEveryKeyButTheMissingProfile) {
    std::vector<std::string> expected = ALL_KEYS;
    std::erase(expected, "adaptiveBalancePreviousDynamicEQ");
    const std::string text = encode(captured());
    EXPECT_EQ(keysOf(text), expected);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(decode<CustomPresetSettings>(text), captured());

    CustomPresetSettings withProfile = captured();
    withProfile.adaptiveBalancePreviousDynamicEQ = DynamicEQProfile{};
    EXPECT_EQ(keysOf(encode(withProfile)), ALL_KEYS);
}

TEST(CustomPresetSettings, EachRequiredKeyIsRequired) {
    const Json full = parseJson(settingsWith(""));
    for (const auto& [key, value] : full.items()) {
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(decode<CustomPresetSettings>(writeJson(missing)), DecodeError) << key;
        Json nulled = full;
        nulled[key] = nullptr;
        EXPECT_THROW(decode<CustomPresetSettings>(writeJson(nulled)), DecodeError) << key;
    }
}

TEST(CustomPresetSettings, EnumerationFieldsAreStrictAndTextFieldsTakeAnyWord) {
    struct Case {
        std::string member;
        bool decodes;
    };
    const Case cases[] = {
        {R"("widthLowPct":null)", true},
        {R"("ditherMode":"loud")", false},
        {R"("ditherMode":"Shaped")", false},
        {R"("bassControlResponse":"fast")", false},
        {R"("analogDepthEra":"future")", false},
        {R"("visualQuality":"ultra")", false},
        {R"("exportSampleRate":"44100")", false},
        {R"("dynEqMode":["dynamic","wobble"])", false},
        {R"("limiterReleaseStyle":"sticky")", true},
        {R"("compressionMode2":"soft")", true},
        {R"("sootheStereo":"wide")", true},
        {R"("stemChainOrder":"sideways")", true},
        {R"("limiterArchitecture":"brickwall")", true},
        {R"("smartIntent":"loudest")", true},
        {R"("saturatorOversample":3)", true},
        {R"("saturatorOversample":2.5)", false},
        {R"("toneEnabled":1)", false},
        {R"("compression2":"0.5")", false},
        {R"("clarity":{"enabled":true})", false},
        {R"("unknownKey":[1,2,3])", true},
    };
    for (const Case& c : cases) {
        if (c.decodes) {
            EXPECT_NO_THROW(decode<CustomPresetSettings>(settingsWith(c.member))) << c.member;
        } else {
            EXPECT_THROW(decode<CustomPresetSettings>(settingsWith(c.member)), DecodeError) << c.member;
        }
    }
    EXPECT_EQ(decode<CustomPresetSettings>(settingsWith(R"("limiterReleaseStyle":"sticky")")).limiterReleaseStyle,
              "sticky");
}

TEST(CustomPresetSettings, NonFiniteNumberFailsTheWrite) {
    CustomPresetSettings s = captured();
    s.sootheLowHz = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(encode(s), EncodeError);
    s = captured();
    s.trimEnd = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encode(s), EncodeError);
}

CustomPreset preset(const std::string& name, double updatedAt) {
    CustomPreset p;
    p.id = Uuid::random();
    p.name = name;
    p.createdAt = Date{updatedAt - 10};
    p.updatedAt = Date{updatedAt};
    p.settings = captured();
    return p;
}

TEST(CustomPreset, JsonFormHasItsFiveKeysUuidUpperCaseAndDatesAsSeconds) {
    const std::string text =
        R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"Warm","createdAt":0,"updatedAt":12.5,"settings":)" +
        settingsWith("") + "}";
    const CustomPreset p = decode<CustomPreset>(text);
    EXPECT_EQ(p.id.text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(p.createdAt.secondsSinceReferenceDate, 0.0);
    EXPECT_EQ(keysOf(encode(p)), (std::vector<std::string>{"id", "name", "createdAt", "updatedAt", "settings"}));
    EXPECT_NE(encode(p).find("\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""), std::string::npos);
    for (const char* key : {"id", "name", "createdAt", "updatedAt", "settings"}) {
        Json missing = parseJson(text);
        missing.erase(key);
        EXPECT_THROW(decode<CustomPreset>(writeJson(missing)), DecodeError) << key;
    }
    Json braces = parseJson(text);
    braces["id"] = "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}";
    EXPECT_THROW(decode<CustomPreset>(writeJson(braces)), DecodeError);
}

class CustomPresetStoreTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir_.filePath("prefs.ini"); }
    QTemporaryDir dir_;
};

TEST_F(CustomPresetStoreTest, NothingStoredLoadsEmpty) {
    QSettings preferences(iniPath(), QSettings::IniFormat);
    CustomPresetStore store(preferences);
    EXPECT_TRUE(store.load().empty());
}

TEST_F(CustomPresetStoreTest, ListIsStoredAsBinaryJsonAndLoadsNewestFirstKeepingTiesInStoredOrder) {
    const std::vector<CustomPreset> stored = {preset("a", 100), preset("b", 300), preset("c", 100),
                                              preset("d", 300), preset("e", 200)};
    {
        QSettings preferences(iniPath(), QSettings::IniFormat);
        CustomPresetStore store(preferences);
        ASSERT_TRUE(store.persist(stored));
        const QVariant value = preferences.value(CustomPresetStore::STORAGE_KEY);
        EXPECT_EQ(value.typeId(), QMetaType::QByteArray);
        EXPECT_EQ(decode<std::vector<CustomPreset>>(value.toByteArray().toStdString()), stored);
    }
    QSettings preferences(iniPath(), QSettings::IniFormat);
    CustomPresetStore store(preferences);
    std::vector<std::string> names;
    for (const CustomPreset& p : store.load()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "e", "a", "c"}));
}

TEST_F(CustomPresetStoreTest, PresetsWrittenBeforeTheOptionalKeysExistedStillLoad) {
    const std::string old = R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"Old","createdAt":1,)"
                            R"("updatedAt":2,"settings":)" + settingsWith("") + "}]";
    QSettings preferences(iniPath(), QSettings::IniFormat);
    preferences.setValue(CustomPresetStore::STORAGE_KEY, QByteArray::fromStdString(old));
    CustomPresetStore store(preferences);
    const auto presets = store.load();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Old");
}

TEST_F(CustomPresetStoreTest, OneBadPresetLoadsEmptyAndItsBytesAreKeptAsideBeforeTheNextWrite) {
    // The second preset lacks the required "widthPct" of its settings.
    Json bad = parseJson(settingsWith(""));
    bad.erase("widthPct");
    const std::string raw = "[" + encode(preset("good", 5)) +
                            R"(,{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"bad","createdAt":1,)"
                            R"("updatedAt":2,"settings":)" + writeJson(bad) + "}]";
    QSettings preferences(iniPath(), QSettings::IniFormat);
    preferences.setValue(CustomPresetStore::STORAGE_KEY, QByteArray::fromStdString(raw));
    CustomPresetStore store(preferences);
    EXPECT_TRUE(store.load().empty());
    // Loading alone removes nothing.
    EXPECT_EQ(preferences.value(CustomPresetStore::STORAGE_KEY).toByteArray().toStdString(), raw);
    EXPECT_FALSE(preferences.contains(CustomPresetStore::UNREADABLE_KEY));

    ASSERT_TRUE(store.persist({preset("new", 9)}));
    EXPECT_EQ(preferences.value(CustomPresetStore::UNREADABLE_KEY).toByteArray().toStdString(), raw);
    EXPECT_EQ(decode<std::vector<CustomPreset>>(
                  preferences.value(CustomPresetStore::STORAGE_KEY).toByteArray().toStdString())[0].name,
              "new");

    // Once kept aside, later writes leave the kept bytes alone.
    ASSERT_TRUE(store.persist({}));
    EXPECT_EQ(preferences.value(CustomPresetStore::UNREADABLE_KEY).toByteArray().toStdString(), raw);
}

TEST_F(CustomPresetStoreTest, DataThatIsNotJsonLoadsEmptyAndIsKeptAside) {
    QSettings preferences(iniPath(), QSettings::IniFormat);
    preferences.setValue(CustomPresetStore::STORAGE_KEY, QByteArray("\x01not json", 9));
    CustomPresetStore store(preferences);
    EXPECT_TRUE(store.load().empty());
    ASSERT_TRUE(store.persist({}));
    EXPECT_EQ(preferences.value(CustomPresetStore::UNREADABLE_KEY).toByteArray(), QByteArray("\x01not json", 9));
    EXPECT_EQ(preferences.value(CustomPresetStore::STORAGE_KEY).toByteArray(), QByteArray("[]"));
}

TEST_F(CustomPresetStoreTest, AListThatCannotBeEncodedWritesNothing) {
    QSettings preferences(iniPath(), QSettings::IniFormat);
    CustomPresetStore store(preferences);
    const std::vector<CustomPreset> first = {preset("kept", 1)};
    ASSERT_TRUE(store.persist(first));
    std::vector<CustomPreset> broken = {preset("broken", 2)};
    broken[0].settings.intensity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(store.persist(broken));
    EXPECT_EQ(decode<std::vector<CustomPreset>>(
                  preferences.value(CustomPresetStore::STORAGE_KEY).toByteArray().toStdString()),
              first);
}


// What the preferences file holds on disk, read past QSettings (which would answer from the
// changes it still holds in memory).
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A write to a read-only or a full file system fails, says why, keeps the list pending and
// leaves the stored one as it was; once the disk takes writes again the next write stores it.
TEST_F(CustomPresetStoreTest, AWriteTheDiskRefusesIsReportedWithItsReasonAndTriedAgainLater) {
    struct Case {
        const char* name;
        bool full;
        const char* reason;
    };
    for (const Case& c : {Case{"read-only", false, "the disk holding the preferences is read-only"},
                          Case{"full", true, "the disk is full"}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_.filePath(c.name).toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        bool unsupported = false;
        const std::string failures = velmar::test::inFaultyFolder(folder, [&](velmar::test::FaultyFolder& disk) -> std::string {
            std::string failed;
            auto check = [&](bool holds, const std::string& what) {
                if (!holds) failed += what + "; ";
            };
            const std::string ini = disk.path() + "/prefs.ini";
            QSettings preferences(QString::fromStdString(ini), QSettings::IniFormat);
            CustomPresetStore store(preferences);
            check(store.persist({preset("kept", 1)}), "the first write failed");
            check(!store.unsaved().has_value(), "a stored list is marked unsaved");
            if (c.full) {
                check(disk.fill(), "the disk did not fill");
            } else {
                check(disk.makeReadOnly(), "the disk could not be made read-only");
            }
            check(!store.persist({preset("lost", 2)}), "a refused write reported success");
            check(store.unsaved() == std::optional<std::string>(c.reason),
                  "the reason was '" + store.unsaved().value_or("none") + "'");
            const std::string onDisk = fileText(ini);
            check(onDisk.find("kept") != std::string::npos && onDisk.find("lost") == std::string::npos,
                  "the stored list changed: " + onDisk);
            if (c.full) {
                ::unlink((disk.path() + "/filler").c_str());
                check(store.persist({preset("later", 3)}), "the write after the disk was freed failed");
                check(!store.unsaved().has_value(), "the stored list is still marked unsaved");
                check(fileText(ini).find("later") != std::string::npos, "the later list is not on disk");
            }
            return failed;
        }, &unsupported);
        if (unsupported) GTEST_SKIP() << failures;
        EXPECT_EQ(failures, "");
    }
}

}  // namespace
}  // namespace velmar::model
