// The imported, recent and default headphone profiles in the preferences.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include "headphones/headphone_listening_preset.h"
#include "headphones/headphone_profile_store.h"
#include "support/faulty_folder.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::headphones {
namespace store_test {

HeadphoneProfile imported(int n, double preamp = -3.0) {
    HeadphoneProfile p;
    p.id = "imported-" + std::to_string(n);
    p.name = "Import " + std::to_string(n);
    p.source = ProfileSource::autoEq;
    p.preampDB = preamp;
    p.bands = {{EQBandType::bell, 1000.0 + n, -2.0, 1.0}};
    return p;
}

HeadphoneProfile catalogued(const std::string& id, const std::string& name) {
    HeadphoneProfile p;
    p.id = id;
    p.name = name;
    p.source = ProfileSource::autoEq;
    return p;
}

class HeadphoneStore : public ::testing::Test {
protected:
    HeadphoneStore()
        : settings_(std::make_unique<QSettings>(dir_.filePath("prefs.ini"), QSettings::IniFormat)),
          catalogue_{catalogued("aeq:Lab:over-ear:One", "One"), catalogued("imported-7", "Catalogue twin"),
                     catalogued("gentle-tilt", "Catalogue tilt")} {}
    HeadphoneProfileStore store() { return HeadphoneProfileStore(*settings_, &catalogue_); }
    // Writes to the file and reads it afresh, as a later start does.
    void reopen() {
        settings_->sync();
        settings_ = std::make_unique<QSettings>(dir_.filePath("prefs.ini"), QSettings::IniFormat);
    }
    std::vector<std::string> importIDs() {
        std::vector<std::string> ids;
        for (const HeadphoneProfile& p : store().imports()) ids.push_back(p.id);
        return ids;
    }
    std::vector<std::string> recentIDs() {
        std::vector<std::string> ids;
        for (const HeadphoneProfile& p : store().recents()) ids.push_back(p.id);
        return ids;
    }

    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
    std::vector<HeadphoneProfile> catalogue_;
};

TEST_F(HeadphoneStore, NothingStored) {
    EXPECT_TRUE(store().imports().empty());
    EXPECT_TRUE(store().recents().empty());
    EXPECT_EQ(store().resolve("none"), HeadphoneProfile::none());
    EXPECT_FALSE(store().resolve("missing").has_value());
    EXPECT_EQ(store().startingProfile(), HeadphoneProfile::none());
}

TEST_F(HeadphoneStore, SixtyFifthImportDropsTheOldestAndAStoredIdMovesToTheFront) {
    for (int n = 0; n < 65; ++n) store().saveImported(imported(n));
    reopen();
    std::vector<std::string> ids = importIDs();
    ASSERT_EQ(ids.size(), 64u);
    EXPECT_EQ(ids.front(), "imported-64");
    EXPECT_EQ(ids.back(), "imported-1");
    store().saveImported(imported(10, -9.0));
    const std::vector<HeadphoneProfile> now = store().imports();
    ASSERT_EQ(now.size(), 64u);
    EXPECT_EQ(now.front(), imported(10, -9.0));
    EXPECT_EQ(std::count_if(now.begin(), now.end(), [](const HeadphoneProfile& p) { return p.id == "imported-10"; }), 1);
}

TEST_F(HeadphoneStore, AnInvalidProfileIsNeitherSavedNorRead) {
    store().saveImported(imported(1, -60.0));
    EXPECT_FALSE(settings_->contains(HeadphoneProfileStore::IMPORTED_KEY));
    // Stored by an earlier version: read without it, gone at the next save.
    model::Json list = model::Json::array({headphoneProfileToJson(imported(1)), headphoneProfileToJson(imported(2, -60.0))});
    settings_->setValue(HeadphoneProfileStore::IMPORTED_KEY, QByteArray::fromStdString(model::writeJson(list)));
    EXPECT_EQ(importIDs(), std::vector<std::string>{"imported-1"});
    store().saveImported(imported(3));
    const QByteArray stored = settings_->value(HeadphoneProfileStore::IMPORTED_KEY).toByteArray();
    EXPECT_EQ(model::parseJson(stored.toStdString()).size(), 2u);
}

TEST_F(HeadphoneStore, AnUnreadableListReadsAsNoneAndIsKeptAsideBeforeASave) {
    model::Json list = model::Json::array({headphoneProfileToJson(imported(1)), headphoneProfileToJson(imported(2))});
    list[1]["formFactor"] = "headband";
    const QByteArray undecodable = QByteArray::fromStdString(model::writeJson(list));
    settings_->setValue(HeadphoneProfileStore::IMPORTED_KEY, undecodable);
    EXPECT_TRUE(store().imports().empty());
    store().saveImported(imported(3));
    EXPECT_EQ(importIDs(), std::vector<std::string>{"imported-3"});
    const QString aside = QString(HeadphoneProfileStore::IMPORTED_KEY) + HeadphoneProfileStore::UNREADABLE_SUFFIX;
    EXPECT_EQ(settings_->value(aside).toByteArray(), undecodable);
}

TEST_F(HeadphoneStore, ImportsLargerThan512KiBAreNotRead) {
    // One valid profile padded with blanks to exactly the limit reads; one byte more does not.
    const std::string one = model::writeJson(model::Json::array({headphoneProfileToJson(imported(1))}));
    const QByteArray atLimit = QByteArray::fromStdString(one) + QByteArray(524288 - qsizetype(one.size()), ' ');
    settings_->setValue(HeadphoneProfileStore::IMPORTED_KEY, atLimit);
    EXPECT_EQ(importIDs(), std::vector<std::string>{"imported-1"});
    const QByteArray over = atLimit + " ";
    settings_->setValue(HeadphoneProfileStore::IMPORTED_KEY, over);
    EXPECT_TRUE(store().imports().empty());
    EXPECT_EQ(settings_->value(HeadphoneProfileStore::IMPORTED_KEY).toByteArray(), over) << "left untouched";
    store().saveImported(imported(2));
    EXPECT_EQ(importIDs(), std::vector<std::string>{"imported-2"});
    const QString aside = QString(HeadphoneProfileStore::IMPORTED_KEY) + HeadphoneProfileStore::UNREADABLE_SUFFIX;
    EXPECT_EQ(settings_->value(aside).toByteArray(), over);
}

TEST_F(HeadphoneStore, ResolveLooksAtBuiltInsThenImportsThenTheCatalogue) {
    store().saveImported(imported(7));
    HeadphoneProfile tiltImport = imported(8);
    tiltImport.id = "gentle-tilt";
    store().saveImported(tiltImport);
    EXPECT_EQ(store().resolve("imported-7"), imported(7));
    EXPECT_EQ(store().resolve("gentle-tilt"), HeadphoneProfile::builtIns()[1]);
    EXPECT_EQ(store().resolve("aeq:Lab:over-ear:One")->name, "One");
    EXPECT_FALSE(store().resolve("AEQ:Lab:over-ear:One").has_value()) << "ids are case-sensitive";
}

TEST_F(HeadphoneStore, RememberKeepsEightMostRecentWithoutRepeats) {
    store().remember(HeadphoneProfile::none());
    EXPECT_FALSE(settings_->contains(HeadphoneProfileStore::RECENT_KEY));
    store().remember(HeadphoneProfile::builtIns()[1]);
    reopen();  // a one-element list reads back from the file
    EXPECT_EQ(recentIDs(), std::vector<std::string>{"gentle-tilt"});
    store().remember(HeadphoneProfile::builtIns()[1]);
    EXPECT_EQ(recentIDs(), std::vector<std::string>{"gentle-tilt"});
    for (int n = 1; n <= 8; ++n) {
        store().saveImported(imported(n));
        store().remember(imported(n));
    }
    reopen();
    EXPECT_EQ(recentIDs(), (std::vector<std::string>{"imported-8", "imported-7", "imported-6", "imported-5",
                                                     "imported-4", "imported-3", "imported-2", "imported-1"}));
    store().remember(imported(3));
    EXPECT_EQ(recentIDs().front(), "imported-3");
    EXPECT_EQ(recentIDs().size(), 8u);
}

TEST_F(HeadphoneStore, RecentsSkipIdsThatNoLongerResolve) {
    settings_->setValue(HeadphoneProfileStore::RECENT_KEY, QStringList{"gone", "tame-resonances", "aeq:Lab:over-ear:One"});
    EXPECT_EQ(recentIDs(), (std::vector<std::string>{"tame-resonances", "aeq:Lab:over-ear:One"}));
    EXPECT_EQ(settings_->value(HeadphoneProfileStore::RECENT_KEY).toStringList().size(), 3) << "stay stored";
}

TEST_F(HeadphoneStore, ARecentListWithANonTextElementReadsAsEmptyAndIsKeptAside) {
    settings_->setValue(HeadphoneProfileStore::RECENT_KEY, QVariantList{QString("gentle-tilt"), 5});
    EXPECT_TRUE(store().recents().empty());
    store().remember(HeadphoneProfile::builtIns()[2]);
    EXPECT_EQ(recentIDs(), std::vector<std::string>{"tame-resonances"});
    const QString aside = QString(HeadphoneProfileStore::RECENT_KEY) + HeadphoneProfileStore::UNREADABLE_SUFFIX;
    EXPECT_EQ(settings_->value(aside).toList().size(), 2);
}

TEST_F(HeadphoneStore, DefaultIsSetAndCleared) {
    store().setDefault(HeadphoneProfile::builtIns()[1]);
    EXPECT_EQ(settings_->value(HeadphoneProfileStore::DEFAULT_KEY).toString(), "gentle-tilt");
    EXPECT_EQ(store().startingProfile(), HeadphoneProfile::builtIns()[1]);
    store().setDefault(HeadphoneProfile::none());
    EXPECT_FALSE(settings_->contains(HeadphoneProfileStore::DEFAULT_KEY));
    store().setDefault(HeadphoneProfile::builtIns()[2]);
    store().setDefault(std::nullopt);
    EXPECT_FALSE(settings_->contains(HeadphoneProfileStore::DEFAULT_KEY));
    settings_->setValue(HeadphoneProfileStore::DEFAULT_KEY, "imported-gone");
    EXPECT_EQ(store().startingProfile(), HeadphoneProfile::none());
}

TEST_F(HeadphoneStore, TheLiveEngineStartsWithTheDefaultAndRemembersEachNewProfile) {
    store().setDefault(HeadphoneProfile::builtIns()[1]);
    playback::RealtimeEngineOptions options = playback::testing::nullOptions();
    options.headphonePreferences = settings_.get();
    playback::RealtimeEngine engine(options);
    EXPECT_EQ(engine.headphones().profile(), HeadphoneProfile::builtIns()[1]);
    EXPECT_FALSE(settings_->contains(HeadphoneProfileStore::RECENT_KEY)) << "starting is not choosing";
    engine.headphones().setProfile(HeadphoneProfile::builtIns()[2]);
    engine.headphones().setProfile(HeadphoneProfile::none());
    EXPECT_EQ(recentIDs(), std::vector<std::string>{"tame-resonances"});
}

TEST_F(HeadphoneStore, AnUnresolvedDefaultStartsTheEngineWithoutCorrection) {
    settings_->setValue(HeadphoneProfileStore::DEFAULT_KEY, "imported-gone");
    playback::RealtimeEngineOptions options = playback::testing::nullOptions();
    options.headphonePreferences = settings_.get();
    playback::RealtimeEngine engine(options);
    EXPECT_EQ(engine.headphones().profile(), HeadphoneProfile::none());
}


// Each write of the headphone stores to a full or read-only disk says why it failed, and the
// earlier write stays on disk; none claims success.
TEST_F(HeadphoneStore, WritesTheDiskRefusesSayWhy) {
    struct Case {
        const char* name;
        bool full;
        const char* reason;
    };
    for (const Case& c : {Case{"read-only", false, "the disk holding the preferences is read-only"},
                          Case{"full", true, "the disk is full"}}) {
        SCOPED_TRACE(c.name);
        const QString folder = dir_.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        bool unsupported = false;
        const std::string failures = velmar::test::inFaultyFolder(
            folder.toStdString(),
            [&](velmar::test::FaultyFolder& disk) -> std::string {
                std::string failed;
                const auto expect = [&](const std::optional<std::string>& got, const std::optional<std::string>& want,
                                        const char* what) {
                    if (got != want) failed += std::string(what) + " gave '" + got.value_or("stored") + "'; ";
                };
                QSettings preferences(QString::fromStdString(disk.path() + "/prefs.ini"), QSettings::IniFormat);
                HeadphoneProfileStore profiles(preferences, &catalogue_);
                HeadphoneListeningPresetStore presets(preferences);
                HeadphoneListeningPreset preset;
                preset.id = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
                preset.name = "Desk";
                expect(profiles.saveImported(imported(1)), std::nullopt, "the first import");
                expect(presets.save(preset), std::nullopt, "the first preset");
                if (c.full ? !disk.fill() : !disk.makeReadOnly()) return "the disk could not be spoiled";
                expect(profiles.saveImported(imported(2)), std::string(c.reason), "an import");
                expect(profiles.remember(imported(2)), std::string(c.reason), "a recent profile");
                expect(profiles.setDefault(imported(2)), std::string(c.reason), "the default");
                preset.name = "Sofa";
                expect(presets.save(preset), std::string(c.reason), "a preset");
                expect(presets.remove(preset.id), std::string(c.reason), "a removal");
                // What is on disk, read past QSettings (which answers from the changes it holds).
                std::ifstream in(disk.path() + "/prefs.ini", std::ios::binary);
                const std::string onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                if (onDisk.find("imported-1") == std::string::npos || onDisk.find("imported-2") != std::string::npos ||
                    onDisk.find("Sofa") != std::string::npos)
                    failed += "the stored file changed: " + onDisk;
                return failed;
            },
            &unsupported);
        if (unsupported) GTEST_SKIP() << failures;
        EXPECT_EQ(failures, "");
    }
}

}  // namespace store_test
}  // namespace velmar::headphones
