// Listening presets: the validity rule, the stored form and the store of the 16 newest.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include "headphones/headphone_listening_preset.h"

namespace velmar::headphones {
namespace listening_preset_test {

HeadphoneListeningPreset preset(int n, const std::string& name = "") {
    HeadphoneListeningPreset p;
    char id[40];
    std::snprintf(id, sizeof id, "0F0E0D0C-0000-4000-8000-%012d", n);
    p.id = id;
    p.name = name.empty() ? "Preset " + std::to_string(n) : name;
    p.roomID = "nearfield";
    return p;
}

std::string repeated(const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

TEST(HeadphoneListeningPresets, ValidityRuleOnEachSideOfItsLimits) {
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up with a skin tone: one character
    const std::vector<std::pair<std::string, std::function<void(HeadphoneListeningPreset&)>>> valid = {
        {"80 letters", [](auto& p) { p.name = std::string(80, 'a'); }},
        {"80 thumbs", [&](auto& p) { p.name = repeated(thumb, 80); }},
        {"spaces only", [](auto& p) { p.name = "   "; }},
        {"trim -24", [](auto& p) { p.trimDB = -24.0; }},
        {"trim 24", [](auto& p) { p.trimDB = 24.0; }},
        {"crossfeed 1", [](auto& p) { p.crossfeed = 1.0; }},
        {"room mix 0", [](auto& p) { p.roomMix = 0.0; }},
        {"measured room", [](auto& p) { p.roomID = "iosr_studio"; }},
        {"imported room", [](auto& p) { p.importedRoomID = "0F0E0D0C-0000-4000-8000-000000000099"; }},
    };
    const std::vector<std::pair<std::string, std::function<void(HeadphoneListeningPreset&)>>> invalid = {
        {"empty name", [](auto& p) { p.name = ""; }},
        {"81 letters", [](auto& p) { p.name = std::string(81, 'a'); }},
        {"81 thumbs", [&](auto& p) { p.name = repeated(thumb, 81); }},
        {"trim 24.01", [](auto& p) { p.trimDB = 24.01; }},
        {"trim NaN", [](auto& p) { p.trimDB = NAN; }},
        {"crossfeed 1.0001", [](auto& p) { p.crossfeed = 1.0001; }},
        {"correction -0.1", [](auto& p) { p.correctionAmount = -0.1; }},
        {"room mix infinite", [](auto& p) { p.roomMix = INFINITY; }},
        {"calibration lowHz 10", [](auto& p) { p.calibration.lowHz = 10.0; }},
        {"unknown room", [](auto& p) { p.roomID = "garage"; }},
        {"room variant id", [](auto& p) { p.roomID = "nearfield|close|direct"; }},
        {"speaker close", [](auto& p) { p.speaker = "close"; }},
        {"character natural", [](auto& p) { p.character = "natural"; }},
        {"unusable profile", [](auto& p) { p.profile.name = ""; }},
    };
    for (const auto& [label, change] : valid) {
        HeadphoneListeningPreset p = preset(1);
        change(p);
        EXPECT_TRUE(p.isValid()) << label;
    }
    for (const auto& [label, change] : invalid) {
        HeadphoneListeningPreset p = preset(1);
        change(p);
        EXPECT_FALSE(p.isValid()) << label;
    }
}

TEST(HeadphoneListeningPresets, NewNamesAreTrimmed) {
    EXPECT_EQ(presetNameFrom("\t Evening \r\n"), "Evening");
    EXPECT_EQ(presetNameFrom(std::string(81, 'a')), std::string(80, 'a'));
}

TEST(HeadphoneListeningPresets, StoredFormRoundTripsAndNeedsEveryKey) {
    HeadphoneListeningPreset p = preset(3);
    p.importedRoomID = "0f0e0d0c-0000-4000-8000-0000000000aa";
    p.trimDB = -1.5;
    p.gainMatch = false;
    const model::Json json = headphoneListeningPresetToJson(p);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "profile", "roomID", "importedRoomID", "speaker", "character",
                                              "crossfeed", "trimDB", "correctionAmount", "roomMix", "gainMatch",
                                              "programMatch", "calibration"}));
    EXPECT_EQ(json["importedRoomID"], "0F0E0D0C-0000-4000-8000-0000000000AA");
    HeadphoneListeningPreset back = headphoneListeningPresetFromJson(json);
    p.importedRoomID = "0F0E0D0C-0000-4000-8000-0000000000AA";
    EXPECT_EQ(back, p);

    model::Json without = json;
    without.erase("importedRoomID");
    EXPECT_FALSE(headphoneListeningPresetFromJson(without).importedRoomID.has_value());
    for (const char* key : {"id", "name", "profile", "gainMatch", "calibration", "trimDB"}) {
        model::Json missing = json;
        missing.erase(key);
        EXPECT_THROW(headphoneListeningPresetFromJson(missing), model::DecodeError) << key;
    }
    model::Json mistyped = json;
    mistyped["programMatch"] = 1;
    EXPECT_THROW(headphoneListeningPresetFromJson(mistyped), model::DecodeError);
    mistyped = json;
    mistyped["id"] = "{0F0E0D0C-0000-4000-8000-000000000003}";
    EXPECT_THROW(headphoneListeningPresetFromJson(mistyped), model::DecodeError);
    HeadphoneListeningPreset noID = p;
    noID.id = "not-a-uuid";
    EXPECT_THROW(headphoneListeningPresetToJson(noID), model::EncodeError);
}

class PresetStore : public ::testing::Test {
protected:
    PresetStore() : settings_(dir_.filePath("prefs.ini"), QSettings::IniFormat) {}
    HeadphoneListeningPresetStore store() { return HeadphoneListeningPresetStore(settings_); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const HeadphoneListeningPreset& p : store().presets()) out.push_back(p.name);
        return out;
    }
    void storeRaw(const model::Json& list) {
        settings_.setValue(HeadphoneListeningPresetStore::KEY, QByteArray::fromStdString(model::writeJson(list)));
    }

    QTemporaryDir dir_;
    QSettings settings_;
};

TEST_F(PresetStore, SavingPutsTheNewestFirstAndReplacesByIdOrName) {
    store().save(preset(1));
    store().save(preset(2));
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset 2", "Preset 1"}));
    // The same name under another id replaces it.
    store().save(preset(3, "Preset 1"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset 1", "Preset 2"}));
    EXPECT_EQ(store().presets().front().id, preset(3).id);
    // The same id under another name replaces it under the new name.
    store().save(preset(2, "Renamed"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Renamed", "Preset 1"}));
    // Canonically equivalent names are the same name ("é" precomposed and decomposed); case matters.
    store().save(preset(4, "Caf\xC3\xA9"));
    store().save(preset(5, "Cafe\xCC\x81"));
    store().save(preset(6, "renamed"));
    EXPECT_EQ(names(), (std::vector<std::string>{"renamed", "Cafe\xCC\x81", "Renamed", "Preset 1"}));
    // An invalid preset writes nothing.
    HeadphoneListeningPreset bad = preset(7);
    bad.trimDB = 30.0;
    store().save(bad);
    EXPECT_EQ(names().size(), 4u);

    store().remove(preset(2).id);
    EXPECT_EQ(names(), (std::vector<std::string>{"renamed", "Cafe\xCC\x81", "Preset 1"}));
}

TEST_F(PresetStore, SeventeenthKeepsTheSixteenNewest) {
    for (int i = 1; i <= 17; ++i) store().save(preset(i));
    const std::vector<std::string> kept = names();
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept.front(), "Preset 17");
    EXPECT_EQ(kept.back(), "Preset 2");
}

TEST_F(PresetStore, UnreadableListsReadEmptyAndAreKeptAside) {
    model::Json good = model::Json::array({headphoneListeningPresetToJson(preset(1))});
    // No "importedRoomID": fine.
    storeRaw(good);
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset 1"}));
    // An invalid stored preset is dropped on reading.
    HeadphoneListeningPreset lowHz = preset(2);
    lowHz.calibration.lowHz = 10.0;
    good.push_back(headphoneListeningPresetToJson(lowHz));
    storeRaw(good);
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset 1"}));

    model::Json broken = good;
    broken[1].erase("gainMatch");
    storeRaw(broken);
    EXPECT_TRUE(store().presets().empty());
    store().save(preset(3));
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset 3"}));
    EXPECT_EQ(settings_.value(QString(HeadphoneListeningPresetStore::KEY) + HeadphoneListeningPresetStore::UNREADABLE_SUFFIX)
                  .toByteArray()
                  .toStdString(),
              model::writeJson(broken));

    // More than 256 KiB is not read.
    std::string padded = model::writeJson(good);
    padded.insert(1, std::string(262145 - padded.size(), ' '));
    settings_.setValue(HeadphoneListeningPresetStore::KEY, QByteArray::fromStdString(padded));
    EXPECT_TRUE(store().presets().empty());
    padded.erase(1, 1);
    settings_.setValue(HeadphoneListeningPresetStore::KEY, QByteArray::fromStdString(padded));
    EXPECT_EQ(names(), (std::vector<std::string>{"Preset 1"}));
}

}  // namespace listening_preset_test
}  // namespace velmar::headphones
