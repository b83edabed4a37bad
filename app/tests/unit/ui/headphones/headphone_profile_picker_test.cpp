// The headphone profile picker: its lists as pure rules over a small catalogue (imports first,
// ranked catalogue matches, recently used, brand sections), the picker's chips, search field,
// empty result and default stars, and the popover the profile section opens with it.
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headphones/headphone_profile_store.h"
#include "playback/monitoring/headphone_handoff.h"
#include "unit/ui/guided/listening_fixture.h"
#include "support/view_test.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/headphones/profile_picker.h"
#include "ui/headphones/profile_picker_rules.h"
#include "ui/headphones/profile_section.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::headphones {
namespace headphone_profile_picker_test {

using velmar::headphones::HeadphoneProfileStore;
using velmar::headphones::ProfileSource;

HeadphoneProfile profile(const std::string& id, const std::string& name, const std::string& source,
                         FormFactor formFactor = FormFactor::overEar) {
    HeadphoneProfile p;
    p.id = id;
    p.name = name;
    p.measurementSource = source;
    p.measurementRig = "GRAS 43AG-7";
    p.formFactor = formFactor;
    return p;
}

// In catalogue order; no earbud among them.
const std::vector<HeadphoneProfile>& catalogue() {
    static const std::vector<HeadphoneProfile> list = {
        profile("c-660", "Sennheiser HD 660 S2", "oratory1990"),
        profile("c-650", "Sennheiser HD 650", "oratory1990"),
        profile("c-600", "Sennheiser HD 600", "crinacle"),
        profile("c-hdx", "Philips HDX 6", "Rtings"),
        profile("c-aria", "Moondrop Aria", "crinacle", FormFactor::inEar),
        profile("c-ie600", "Sennheiser IE 600", "crinacle", FormFactor::inEar),
        profile("c-6xx", "HD 6XX", "crinacle"),
        profile("c-k371", "AKG K371", "oratory1990"),
    };
    return list;
}

std::vector<std::string> names(const std::vector<HeadphoneProfile>& profiles) {
    std::vector<std::string> out;
    for (const HeadphoneProfile& p : profiles) out.push_back(p.name);
    return out;
}

HeadphoneProfile imported(const std::string& name, FormFactor formFactor = FormFactor::overEar) {
    HeadphoneProfile p = profile("autoeq-" + name, name, "", formFactor);
    p.source = ProfileSource::autoEq;
    p.measurementRig.clear();
    return p;
}

// ---- Pure rules ----

TEST(HeadphonePickerRules, TypedQueriesListImportsThenRankedCatalogueMatches) {
    const std::vector<HeadphoneProfile> imports = {imported("My HD 650 fit"), imported("Other"),
                                                   imported("Studio hd 6 pair", FormFactor::inEar)};
    const struct {
        const char* query;
        std::optional<FormFactor> formFactor;
        std::vector<std::string> expected;
    } cases[] = {
        // Starts with the query, then contains it (shorter names first, ties in catalogue order),
        // then holds both words apart.
        {"hd 6", std::nullopt,
         {"My HD 650 fit", "Studio hd 6 pair", "HD 6XX", "Sennheiser HD 650", "Sennheiser HD 600",
          "Sennheiser HD 660 S2", "Philips HDX 6"}},
        {"HD 6", FormFactor::inEar, {"Studio hd 6 pair"}},
        // The source counts for the catalogue, never for the imports.
        {"crinacle", std::nullopt, {"HD 6XX", "Moondrop Aria", "Sennheiser HD 600", "Sennheiser IE 600"}},
        // Untrimmed for the imports: only names holding the spaces; the catalogue trims it away.
        {"  ", std::nullopt,
         {"Sennheiser HD 660 S2", "Sennheiser HD 650", "Sennheiser HD 600", "Philips HDX 6", "Moondrop Aria",
          "Sennheiser IE 600", "HD 6XX", "AKG K371"}},
        {"", FormFactor::inEar, {"Studio hd 6 pair", "Moondrop Aria", "Sennheiser IE 600"}},
        {"", FormFactor::earbud, {}},
        {"zzz", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(pickerResults(imports, catalogue(), QString::fromUtf8(c.query), c.formFactor)), c.expected)
            << '"' << c.query << '"';
    }
}

TEST(HeadphonePickerRules, RecentsFollowOnlyTheFormFactor) {
    const std::vector<HeadphoneProfile> recent = {catalogue()[4], catalogue()[1], catalogue()[5]};
    EXPECT_EQ(names(pickerRecents(recent, std::nullopt)), names(recent));
    EXPECT_EQ(names(pickerRecents(recent, FormFactor::inEar)),
              (std::vector<std::string>{"Moondrop Aria", "Sennheiser IE 600"}));
    EXPECT_TRUE(pickerRecents(recent, FormFactor::earbud).empty());
}

TEST(HeadphonePickerRules, BrandsAreFirstWordsAndSectionsSortByLowerCasedBrand) {
    const struct {
        const char* name;
        const char* brand;
    } brands[] = {{"Sennheiser HD 650", "Sennheiser"}, {"  AKG  K371", "AKG"}, {"Solo", "Solo"}, {"   ", "   "},
                  {"", ""}};
    for (const auto& b : brands) EXPECT_EQ(profileBrand(b.name), b.brand) << '"' << b.name << '"';

    const std::vector<HeadphoneProfile> results = {
        profile("1", "zeta two", ""),          profile("2", "Sennheiser HD 650", ""), profile("3", "Zeta One", ""),
        profile("4", "Sennheiser hd 1", ""),   profile("5", "AKG K371", ""),          profile("6", "Solo", ""),
        profile("7", "Sennheiser HD 2", ""),
    };
    const std::vector<PickerSection> sections = pickerSections(results);
    std::vector<std::string> titles;
    for (const PickerSection& s : sections) titles.push_back(s.brand);
    // "zeta" and "Zeta" stay apart, in the order they first appear.
    EXPECT_EQ(titles, (std::vector<std::string>{"AKG", "Sennheiser", "Solo", "zeta", "Zeta"}));
    // Capitals before small letters.
    EXPECT_EQ(names(sections[1].items),
              (std::vector<std::string>{"Sennheiser HD 2", "Sennheiser HD 650", "Sennheiser hd 1"}));
}

TEST(HeadphonePickerRules, WordsOfTheRowsStarsAndEmptyResult) {
    EXPECT_EQ(emptyResultText(QString()), QString::fromUtf8("Nothing matches \u201C\u201D"));
    EXPECT_EQ(emptyResultText(QStringLiteral("hd 9")), QString::fromUtf8("Nothing matches \u201Chd 9\u201D"));
    EXPECT_EQ(safePreampText(-3.46), QStringLiteral("-3.5 dB"));
    EXPECT_EQ(safePreampText(0.0), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(profileCountText(653), QStringLiteral("653 profiles"));
    EXPECT_EQ(profileCountText(0), QStringLiteral("Catalogue not installed"));
    const HeadphoneProfile aria = catalogue()[4];
    EXPECT_EQ(rowAccessibleName(aria), QStringLiteral("Moondrop Aria, measured by crinacle"));
    EXPECT_EQ(rowDetailText(aria), QString::fromUtf8("crinacle \u00B7 GRAS 43AG-7"));
    EXPECT_EQ(starAccessibleName(aria, true), QStringLiteral("Remove Moondrop Aria as default"));
    EXPECT_EQ(starAccessibleName(aria, false), QStringLiteral("Set Moondrop Aria as default"));
}

// ---- The picker ----

class PickerTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }
    HeadphoneProfilePicker& make() {
        picker = std::make_unique<HeadphoneProfilePicker>(
            *prefs, [this](const HeadphoneProfile& p) { selected.push_back(p.id); }, &catalogue());
        return *picker;
    }
    HeadphoneProfileStore store() { return HeadphoneProfileStore(*prefs, &catalogue()); }
    static std::vector<QString> headers(const HeadphoneProfilePicker& p) {
        std::vector<QString> out;
        for (const PickerSectionHeader* h : p.sectionHeaders()) out.push_back(h->title());
        return out;
    }
    static std::vector<std::string> rowNames(const HeadphoneProfilePicker& p) {
        std::vector<std::string> out;
        for (const PickerRow* row : p.rows()) out.push_back(row->profile().name);
        return out;
    }
    PickerRow* row(const HeadphoneProfilePicker& p, const std::string& id) {
        for (PickerRow* r : p.rows())
            if (r->profile().id == id) return r;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<HeadphoneProfilePicker> picker;
    std::vector<std::string> selected;
};

TEST_F(PickerTest, ANewPickerShowsAllWithTheFieldFocusedRecentsFirstThenBrands) {
    store().remember(catalogue()[4]);  // Moondrop Aria, in-ear
    store().remember(catalogue()[1]);  // Sennheiser HD 650
    auto& p = make();
    show(p, QSize(HeadphoneProfilePicker::WIDTH, HeadphoneProfilePicker::HEIGHT));
    EXPECT_EQ(p.size(), QSize(460, 520));
    EXPECT_EQ(p.focusWidget(), p.searchField());
    EXPECT_EQ(p.searchField()->placeholderText(), QString::fromUtf8("Search headphones\u2026"));
    EXPECT_EQ(p.creditLine()->text(), QStringLiteral("Bundled entries are generic target shapes, not measurements. "
                                                     "Import an AutoEq ParametricEQ.txt for your model."));
    EXPECT_EQ(p.countLabel()->text(), QStringLiteral("8 profiles"));
    ASSERT_EQ(p.chips().size(), 4u);
    EXPECT_EQ(p.chips()[0]->text(), QStringLiteral("All"));
    EXPECT_TRUE(p.chips()[0]->selected());
    EXPECT_FALSE(p.clearButton()->isVisible());
    EXPECT_EQ(headers(p), (std::vector<QString>{QStringLiteral("RECENTLY USED"), QStringLiteral("AKG"),
                                                QStringLiteral("HD"), QStringLiteral("Moondrop"),
                                                QStringLiteral("Philips"), QStringLiteral("Sennheiser")}));
    // The recent ones lead and appear again in their brand sections.
    const std::vector<std::string> shown = rowNames(p);
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], "Sennheiser HD 650");
    EXPECT_EQ(shown[1], "Moondrop Aria");
    EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
              (std::vector<std::string>{"Sennheiser HD 600", "Sennheiser HD 650", "Sennheiser HD 660 S2",
                                        "Sennheiser IE 600"}));
}

TEST_F(PickerTest, InEarHidesTheOtherFormFactorsAndKeepsTheCount) {
    store().remember(catalogue()[1]);
    store().remember(catalogue()[4]);
    auto& p = make();
    p.chips()[2]->click();
    EXPECT_EQ(p.formFactor(), std::optional<FormFactor>(FormFactor::inEar));
    EXPECT_FALSE(p.chips()[0]->selected());
    EXPECT_TRUE(p.chips()[2]->selected());
    EXPECT_EQ(headers(p), (std::vector<QString>{QStringLiteral("RECENTLY USED"), QStringLiteral("Moondrop"),
                                                QStringLiteral("Sennheiser")}));
    EXPECT_EQ(rowNames(p), (std::vector<std::string>{"Moondrop Aria", "Moondrop Aria", "Sennheiser IE 600"}));
    EXPECT_EQ(p.countLabel()->text(), QStringLiteral("8 profiles"));
    // Clicking the selected chip keeps it.
    p.chips()[2]->click();
    EXPECT_TRUE(p.chips()[2]->selected());
    EXPECT_TRUE(p.chips()[2]->isChecked());
    EXPECT_FALSE(p.chips()[0]->isChecked());
}

TEST_F(PickerTest, TypingListsFlatAndTheClearButtonFollowsTheText) {
    store().saveImported(imported("My HD 650 fit"));
    store().remember(catalogue()[7]);
    auto& p = make();
    show(p, QSize(460, 520));
    p.setQuery(QStringLiteral("hd 6"));
    EXPECT_TRUE(p.sectionHeaders().empty());
    EXPECT_EQ(rowNames(p), (std::vector<std::string>{"My HD 650 fit", "HD 6XX", "Sennheiser HD 650",
                                                     "Sennheiser HD 600", "Sennheiser HD 660 S2", "Philips HDX 6"}));
    EXPECT_TRUE(p.clearButton()->isVisible());
    p.clearButton()->click();
    EXPECT_EQ(p.query(), QString());
    EXPECT_FALSE(p.clearButton()->isVisible());
    EXPECT_FALSE(p.sectionHeaders().empty());
}

TEST_F(PickerTest, AFormFactorWithoutProfilesShowsTheEmptyTexts) {
    auto& p = make();
    show(p, QSize(460, 520));
    p.chips()[3]->click();  // Earbud
    EXPECT_TRUE(p.rows().empty());
    EXPECT_FALSE(p.resultsArea()->isVisible());
    EXPECT_TRUE(p.emptyState()->isVisible());
    EXPECT_EQ(p.emptyTitle()->text(), QString::fromUtf8("Nothing matches \u201C\u201D"));
    EXPECT_EQ(p.emptyHint()->text(), QStringLiteral("Try the brand on its own, or switch form factor."));
    p.chips()[0]->click();
    EXPECT_TRUE(p.resultsArea()->isVisible());
    EXPECT_FALSE(p.emptyState()->isVisible());
}

TEST_F(PickerTest, StarsMoveAndRemoveTheDefaultAndNeverSelect) {
    auto& p = make();
    show(p, QSize(460, 520));
    PickerRow* a = row(p, "c-650");
    PickerRow* b = row(p, "c-k371");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->star()->isDefault());
    EXPECT_EQ(kit::TipModifier::of(a->star())->text(), QStringLiteral("Make this the default for new sessions."));
    a->star()->click();
    EXPECT_TRUE(a->star()->isDefault());
    EXPECT_EQ(kit::TipModifier::of(a->star())->text(), QStringLiteral("Your default. New sessions start with this."));
    EXPECT_EQ(a->star()->accessibleName(), QStringLiteral("Remove Sennheiser HD 650 as default"));
    EXPECT_EQ(prefs->value("velmar.headphone.defaultProfileID").toString(), QStringLiteral("c-650"));
    b->star()->click();
    EXPECT_FALSE(a->star()->isDefault());
    EXPECT_TRUE(b->star()->isDefault());
    EXPECT_EQ(prefs->value("velmar.headphone.defaultProfileID").toString(), QStringLiteral("c-k371"));
    b->star()->click();
    EXPECT_FALSE(b->star()->isDefault());
    EXPECT_FALSE(prefs->contains("velmar.headphone.defaultProfileID"));
    EXPECT_EQ(p.defaultID(), std::nullopt);
    EXPECT_TRUE(selected.empty());
    // The row itself reports its profile, once a click.
    a->click();
    EXPECT_EQ(selected, std::vector<std::string>{"c-650"});
}

TEST_F(PickerTest, ASectionScrollingUnderTheTopKeepsItsTitlePinned) {
    for (int i = 10; i < 30; ++i) store().saveImported(imported("Zed " + std::to_string(i)));
    auto& p = make();
    show(p, QSize(460, 520));
    EXPECT_FALSE(p.pinnedHeader()->isVisible());
    QScrollBar* bar = p.resultsArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Every row keeps its height: the list scrolls rather than squeezing.
    for (const PickerRow* r : p.rows()) ASSERT_EQ(r->height(), p.rows().front()->height());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(p.pinnedHeader()->isVisible());
    EXPECT_EQ(p.pinnedHeader()->title(), QStringLiteral("Zed"));
    bar->setValue(0);
    EXPECT_FALSE(p.pinnedHeader()->isVisible());
}

TEST_F(PickerTest, TheStoredDefaultIsReadWhenThePickerIsMade) {
    store().setDefault(catalogue()[7]);
    auto& p = make();
    EXPECT_EQ(p.defaultID(), std::optional<std::string>("c-k371"));
    EXPECT_TRUE(row(p, "c-k371")->star()->isDefault());
    EXPECT_FALSE(row(p, "c-650")->star()->isDefault());
}

// ---- In the profile section's popover ----

class PickerPopoverTest : public listening_fixture::ListeningViewTest {};

TEST_F(PickerPopoverTest, TheCurrentProfileRowOpensThePickerAndAClickedProfileIsUsed) {
    const HeadphoneProfile mine = imported("Bench Cans");
    HeadphoneProfileStore(*prefs).saveImported(mine);
    HeadphonePanelOptions options;
    options.measuredRoomAvailable = false;
    auto& panel = keep(std::make_unique<HeadphoneReferencePanel>(model->realtimePlayer(), *prefs, nullptr,
                                                                 std::nullopt, [] {}, options));
    show(panel, QSize(680, 900));
    panel.setPage(QStringLiteral("Setup"));
    HeadphoneProfileSection* section = panel.profileSection();
    section->currentProfileRow()->click();
    ASSERT_NE(section->picker(), nullptr);
    ASSERT_NE(section->pickerPopover(), nullptr);
    EXPECT_TRUE(section->pickerPopover()->isOpen());
    HeadphoneProfilePicker* picker = section->picker();
    picker->setQuery(QStringLiteral("bench"));
    ASSERT_FALSE(picker->rows().empty());
    EXPECT_EQ(picker->rows().front()->profile(), mine);
    picker->rows().front()->click();
    EXPECT_EQ(model->realtimePlayer().headphones().profile(), mine);
    EXPECT_FALSE(section->pickerPopover()->isOpen());
    // The next showing starts afresh.
    section->currentProfileRow()->click();
    EXPECT_NE(section->picker(), picker);
    EXPECT_EQ(section->picker()->query(), QString());
    section->pickerPopover()->dismiss();
}

}  // namespace headphone_profile_picker_test
}  // namespace velmar::ui::headphones
