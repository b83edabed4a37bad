// The listening presets strip of the Headphone Monitoring window over a real model's live engine:
// its menu as a pure list, saving under a name, recalling, deleting, and a preset whose imported
// room is or is no longer in the library.
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headphones/headphone_listening_preset.h"
#include "headphones/headphone_room_library.h"
#include "playback/monitoring/headphone_handoff.h"
#include "unit/ui/guided/listening_fixture.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/headphones/preset_section.h"
#include "ui/headphones/preset_section_rules.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"

namespace velmar::ui::headphones {
namespace headphone_presets_test {

using listening_fixture::ListeningViewTest;
using velmar::headphones::HeadphoneListeningPreset;
using velmar::headphones::HeadphoneListeningPresetStore;
using velmar::headphones::HeadphoneRoomLibrary;
using Kind = PresetMenuItem::Kind;

constexpr const char* MISSING_ROOM =
    "The saved room response is missing or damaged. Choose another room or import it again.";

HeadphoneListeningPreset named(const std::string& id, const std::string& name) {
    HeadphoneListeningPreset preset;
    preset.id = id;
    preset.name = name;
    return preset;
}

// ---- Pure rules ----

TEST(HeadphonePresetRules, TheMenuListsRecallsThenADividerThenTheDeletions) {
    const std::vector<PresetMenuItem> none = presetMenuItems({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], (PresetMenuItem{Kind::inert, QStringLiteral("No saved listening presets"), {}}));

    const std::vector<PresetMenuItem> two = presetMenuItems({named("B", "Studio"), named("A", "Earbuds")});
    const std::vector<PresetMenuItem> expected = {
        {Kind::recall, QStringLiteral("Studio"), "B"}, {Kind::recall, QStringLiteral("Earbuds"), "A"},
        {Kind::divider, {}, {}},
        {Kind::remove, QStringLiteral("Studio"), "B"}, {Kind::remove, QStringLiteral("Earbuds"), "A"}};
    EXPECT_EQ(two, expected);
}

TEST(HeadphonePresetRules, SaveIsOnOnlyWhenSomethingOutlivesTheTrim) {
    const struct {
        const char* name;
        bool savable;
    } cases[] = {{"", false}, {"   ", false}, {" \t\n ", false}, {"x", true}, {"  Studio  ", true}, {"\nA\n", true}};
    for (const auto& c : cases) EXPECT_EQ(presetNameSavable(QString::fromUtf8(c.name)), c.savable) << c.name;
}

// ---- The strip over the live engine ----

class HeadphonePresetTest : public ListeningViewTest {
protected:
    HeadphonePresetSection& section() {
        return keep(std::make_unique<HeadphonePresetSection>(model->realtimePlayer(), *prefs, nullptr));
    }
    HeadphoneReferencePanel& panel() {
        HeadphonePanelOptions options;
        options.roomDirectory = dir.filePath("rooms").toStdString();
        options.measuredRoomAvailable = false;
        return keep(std::make_unique<HeadphoneReferencePanel>(model->realtimePlayer(), *prefs, nullptr, std::nullopt,
                                                              [] {}, options));
    }
    playback::HeadphoneHandoff& engine() { return model->realtimePlayer().headphones(); }
    std::vector<std::string> storedNames() {
        std::vector<std::string> names;
        for (const auto& preset : HeadphoneListeningPresetStore(*prefs).presets()) names.push_back(preset.name);
        return names;
    }
    void saveAs(HeadphonePresetSection& strip, const QString& name) {
        if (!strip.showingSave()) strip.toggleSave();
        strip.nameField()->setText(name);
        strip.saveButton()->click();
    }
    // A library list holding one room (the list is what a recall looks the room up in).
    HeadphoneRoomAsset storeRoom() {
        const HeadphoneRoomAsset asset{"A1B2C3D4-0000-4000-8000-000000000001", "Booth", 48000.0, 4800};
        model::Json list = model::Json::array();
        list.push_back(velmar::headphones::headphoneRoomAssetToJson(asset));
        prefs->setValue(HeadphoneRoomLibrary::LIST_KEY, QByteArray::fromStdString(model::writeJson(list)));
        return asset;
    }
};

TEST_F(HeadphonePresetTest, ABlankNameLeavesSaveOffAndReturnStoresNothing) {
    auto& strip = section();
    show(strip, QSize(600, 80));
    EXPECT_FALSE(strip.saveRow()->isVisible());
    strip.saveToggle()->click();
    ASSERT_TRUE(strip.saveRow()->isVisible());
    EXPECT_EQ(strip.nameField()->placeholderText(), QStringLiteral("Name this listening setup"));
    QTest::keyClicks(strip.nameField(), QStringLiteral("   "));
    EXPECT_FALSE(strip.saveButton()->isEnabled());
    QTest::keyClick(strip.nameField(), Qt::Key_Return);
    EXPECT_TRUE(strip.saveRow()->isVisible());
    EXPECT_EQ(strip.presetName(), QStringLiteral("   "));
    EXPECT_TRUE(storedNames().empty());
    // Return with a real name saves, closes the row and empties the field.
    QTest::keyClicks(strip.nameField(), QStringLiteral("Studio"));
    EXPECT_TRUE(strip.saveButton()->isEnabled());
    QTest::keyClick(strip.nameField(), Qt::Key_Return);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"Studio"});
    EXPECT_FALSE(strip.saveRow()->isVisible());
    EXPECT_EQ(strip.presetName(), QString());
}

TEST_F(HeadphonePresetTest, NamesAreTrimmedAndCutToEightyCharacters) {
    const std::string eighty = std::string("0123456789abcdefghij") + "0123456789abcdefghij" + "0123456789abcdefghij" +
                               "0123456789abcdefghij";
    const struct {
        std::string typed;
        std::string stored;
    } cases[] = {{"  Studio\n", "Studio"}, {eighty, eighty}, {eighty + "Z", eighty}, {"  " + eighty + "Z  ", eighty}};
    for (const auto& c : cases) {
        auto& strip = section();
        saveAs(strip, QString::fromStdString(c.typed));
        ASSERT_FALSE(strip.savedPresets().empty()) << c.typed;
        EXPECT_EQ(strip.savedPresets().front().name, c.stored) << c.typed;
        HeadphoneListeningPresetStore(*prefs).remove(strip.savedPresets().front().id);
    }
}

TEST_F(HeadphonePresetTest, TheSameNameReplacesAndGoesFirstAndTheSeventeenthDropsTheOldest) {
    auto& strip = section();
    saveAs(strip, QStringLiteral("Studio"));
    saveAs(strip, QStringLiteral("Earbuds"));
    engine().setTrimDB(-4.0);
    saveAs(strip, QStringLiteral("Studio"));
    ASSERT_EQ(strip.savedPresets().size(), 2u);
    EXPECT_EQ(strip.savedPresets()[0].name, "Studio");
    EXPECT_EQ(strip.savedPresets()[0].trimDB, -4.0);
    EXPECT_EQ(strip.savedPresets()[1].name, "Earbuds");

    for (int i = 1; i <= 15; ++i) saveAs(strip, QStringLiteral("P%1").arg(i));
    // 17 names saved: the oldest ("Earbuds") is gone, the newest leads the menu.
    ASSERT_EQ(strip.savedPresets().size(), 16u);
    EXPECT_EQ(strip.savedPresets().front().name, "P15");
    EXPECT_EQ(strip.savedPresets().back().name, "Studio");
    std::unique_ptr<QMenu> menu(strip.buildMenu(nullptr));
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("P15"));
    EXPECT_EQ(storedNames().size(), 16u);
}

TEST_F(HeadphonePresetTest, TheMenuRecallsAndDeletesWithoutTouchingTheSetupOnDelete) {
    auto& strip = section();
    {
        std::unique_ptr<QMenu> empty(strip.buildMenu(nullptr));
        ASSERT_EQ(empty->actions().size(), 1);
        EXPECT_EQ(empty->actions()[0]->text(), QStringLiteral("No saved listening presets"));
        EXPECT_FALSE(empty->actions()[0]->isEnabled());
    }
    engine().setTrimDB(3.0);
    engine().setCrossfeed(0.8);
    saveAs(strip, QStringLiteral("Loud"));
    engine().setTrimDB(0.0);
    engine().setCrossfeed(0.1);

    std::unique_ptr<QMenu> menu(strip.buildMenu(nullptr));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);  // the preset, the divider, "Delete preset"
    EXPECT_TRUE(actions[1]->isSeparator());
    ASSERT_NE(actions[2]->menu(), nullptr);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Delete preset"));
    actions[0]->trigger();
    EXPECT_EQ(engine().trimDB(), 3.0);
    EXPECT_EQ(engine().crossfeed(), 0.8);

    actions[2]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(strip.savedPresets().empty());
    EXPECT_TRUE(storedNames().empty());
    EXPECT_EQ(engine().trimDB(), 3.0);
    EXPECT_EQ(engine().crossfeed(), 0.8);
}

TEST_F(HeadphonePresetTest, TheSheetFitsItsContentWhenTheNameRowClosesAndThePageChanges) {
    auto host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    HeadphonePanelOptions options;
    options.measuredRoomAvailable = false;
    auto* window = new HeadphoneReferencePanel(model->realtimePlayer(), *prefs, nullptr, std::nullopt, [] {}, options,
                                               host.get());
    column->addWidget(window);
    host->adjustSize();
    host->show();
    settle();
    const int closed = host->height();
    window->presetSection()->toggleSave();
    settle();
    EXPECT_GT(host->height(), closed);
    window->presetSection()->cancelButton()->click();
    settle();
    EXPECT_EQ(host->height(), closed);
    // Each page's own height, there and back.
    window->setPage(QStringLiteral("Levels"));
    settle();
    EXPECT_LT(host->height(), closed);
    window->setPage(QStringLiteral("Listening"));
    settle();
    EXPECT_EQ(host->height(), closed);
    host.reset();
}

TEST_F(HeadphonePresetTest, APresetWhoseImportedRoomIsGoneWarnsAndChangesNothing) {
    auto& window = panel();
    show(window, QSize(680, 900));
    HeadphoneListeningPreset preset = engine().preset("Booth");
    preset.trimDB = 5.0;
    preset.importedRoomID = "A1B2C3D4-0000-4000-8000-0000000000FF";
    HeadphoneListeningPresetStore(*prefs).save(preset);
    auto& strip = section();
    ASSERT_EQ(strip.savedPresets().size(), 1u);
    strip.recall(strip.savedPresets().front());
    EXPECT_EQ(window.warningLabel()->text(), QString::fromUtf8(MISSING_ROOM));
    EXPECT_TRUE(window.warningLabel()->isVisible());
    EXPECT_EQ(engine().trimDB(), 0.0);
    EXPECT_FALSE(engine().importedRoom().has_value());
}

TEST_F(HeadphonePresetTest, APresetRecallsItsImportedRoomFromTheLibrary) {
    const HeadphoneRoomAsset room = storeRoom();
    HeadphoneListeningPreset preset = engine().preset("Booth");
    preset.trimDB = 5.0;
    preset.importedRoomID = room.id;
    engine().recallPreset(preset);
    EXPECT_NE(engine().configurationError(), std::optional<std::string>(MISSING_ROOM));
    EXPECT_EQ(engine().importedRoom(), std::optional<HeadphoneRoomAsset>(room));
    EXPECT_EQ(engine().trimDB(), 5.0);
}

}  // namespace headphone_presets_test
}  // namespace velmar::ui::headphones
