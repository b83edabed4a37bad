// The Direction card in the Studio workspace over a real model without an engine: the tiles before
// and after an analysis, the hero's states and locks, the why list, the wide tier, the boundaries
// and Sound Context popovers on their own, and the custom preset controls with the name sheets.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include "document/app_model.h"
#include "shell/studio_views.h"
#include "smart/genre_families.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/custom_preset_name_sheet.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/popover.h"
#include "ui/kit/studio_wrap_layout.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/studio/direction/custom_preset_controls.h"
#include "ui/studio/direction/direction_card.h"
#include "ui/studio/direction/direction_hero.h"
#include "ui/studio/direction/direction_popovers.h"
#include "ui/studio/direction/direction_texts.h"
#include "ui/studio/studio_workspace.h"
#include "view_test.h"

namespace velmar::ui::studio::direction {
namespace {

using main::ContentView;
using main::MainWindowState;
using model::MusicGenreFamily;

// A song measured at the streaming target with a suggestion (so every explanation line exists)
// and a music context that ranks a family (so the measured profile shows).
model::Analysis analysedSong() {
    model::Analysis a;
    a.lufs = -14.0;
    a.truePeakDB = -1.0;
    a.crestFactorDB = 9.5;
    a.correlation = 0.5;
    a.spectralBalance = {0.5, 0.0, 0.0, 0.0, -0.5, 0.0, 0.0};
    model::Suggestion s;
    s.target = "streaming";
    a.suggestion = s;
    model::MusicContext context;
    context.music = 0.8;
    context.sectionAgreement = 1.0;
    context.sectionsAnalyzed = 4;
    context.electronic = 0.5;
    a.musicContext = context;
    return a;
}

// Replaces the sheet's name as typing would (an edit, not a programmatic set).
void retype(kit::CustomPresetNameSheet* sheet, const QString& name) {
    sheet->nameField()->selectAll();
    sheet->nameField()->insert(name);
}

class DirectionCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        shell::fillCustomPresetSheetActions(*model, hooks.sheetActions);
        view = std::make_unique<ContentView>(*model, nullptr, false, main::ContentController::Actions{}, std::move(hooks));
        show(*view, QSize(1280, 880));
        // The card shows with a document: a song path is enough without an engine.
        model->setInputURL(dir.filePath("Song.wav").toStdString());
        settle();
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            view->flush();
            view->mainScreen()->flush();
            if (auto* w = workspace()) w->flush();
            if (auto* c = card()) c->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    MainWindowState& state() const { return view->state(); }
    StudioWorkspace* workspace() const {
        return view ? qobject_cast<StudioWorkspace*>(view->mainScreen()->studioWorkspace()) : nullptr;
    }
    DirectionCard* card() const { return workspace() ? qobject_cast<DirectionCard*>(workspace()->lightContent()) : nullptr; }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(DirectionCardTest, WithoutAnalysisTheTilesWaitAndTheHeroOffersTheFirstAnalysis) {
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(card()->objectName(), QStringLiteral("soundDirectionCard"));
    EXPECT_EQ(card()->tileValues().mid(0, 2), (QStringList{"Pending", "Pending"}));
    EXPECT_EQ(card()->tileDetails().front(), QStringLiteral("EQ + cleanup"));
    EXPECT_TRUE(card()->tileDetails().back().endsWith(QStringLiteral(" dB in · Waiting"))) << card()->tileDetails().back().toStdString();
    EXPECT_FALSE(card()->whySectionShown());
    EXPECT_TRUE(card()->genreCaption().isEmpty());
    // Every tile's symbol has a drawing (an unknown name would draw the crossed box).
    const QStringList symbols{"slider.horizontal.3", "speaker.wave.3", "waveform.path.ecg",
                              "gauge.with.dots.needle.bottom.50percent"};
    EXPECT_EQ(card()->tileSymbols(), symbols);
    for (const QString& symbol : symbols) EXPECT_TRUE(kit::Glyphs::has(symbol)) << symbol.toStdString();
    DirectionHero* hero = card()->hero();
    EXPECT_EQ(hero->subtitle(), QStringLiteral("Choose a strength, then analyze"));
    EXPECT_EQ(hero->actionTitles(), (QStringList{"Perform Smart Analysis", "Boundaries", "Context"}));
    EXPECT_EQ(hero->analyseChip()->kind(), kit::VelmarChipKind::primary);
    // No music-context model ships: the Context button says why it cannot open.
    EXPECT_FALSE(hero->contextButton()->isEnabled());
    EXPECT_EQ(hero->contextButton()->disabledReason(),
              QStringLiteral("Sound Context needs the on-device music-context model, which is not installed."));
}

TEST_F(DirectionCardTest, AfterAnalysisTheHeroFollowsEditsAndLocksWhileAnalysing) {
    model->settings().setAnalysis(analysedSong());
    settle();
    DirectionHero* hero = card()->hero();
    EXPECT_EQ(hero->subtitle(), QStringLiteral("Smart settings applied"));
    EXPECT_EQ(hero->actionTitles(), (QStringList{"Recheck Analysis", "Boundaries", "Context"}));
    EXPECT_EQ(hero->analyseChip()->kind(), kit::VelmarChipKind::quiet);
    // The selected intent follows the model.
    EXPECT_TRUE(hero->intentButtons().at(1)->isOn());
    model->setSmartIntent(model::SmartIntent::competitive);
    settle();
    EXPECT_TRUE(hero->intentButtons().at(2)->isOn());
    EXPECT_FALSE(hero->intentButtons().at(1)->isOn());
    EXPECT_FALSE(card()->genreCaption().isEmpty());
    EXPECT_EQ(card()->tileValues().at(1), QStringLiteral("Natural"));

    model->setHasSmartRecommendationChanges(true);
    settle();
    EXPECT_EQ(hero->subtitle(), QStringLiteral("Your adjustments · Smart starting point"));
    EXPECT_EQ(hero->actionTitles().front(), QStringLiteral("Revert to Smart"));

    model->setIsAnalyzing(true);
    settle();
    for (auto* intent : hero->intentButtons()) {
        EXPECT_FALSE(intent->isEnabled());
        EXPECT_EQ(kit::TipModifier::of(intent)->text(), QStringLiteral("Intent is locked while Smart Analysis is running."));
    }
    EXPECT_FALSE(hero->analyseChip()->isEnabled());
    EXPECT_EQ(hero->analyseChip()->disabledReason(), QStringLiteral("Smart Analysis is still running."));
    EXPECT_TRUE(hero->boundariesChip()->isEnabled());
    hero->boundariesChip()->click();
    EXPECT_TRUE(state().showingSmartAnalysisBoundaries());
    ASSERT_NE(hero->boundariesPopover(), nullptr);
    EXPECT_TRUE(hero->boundariesPopover()->isOpen());
    hero->boundariesChip()->click();
    EXPECT_EQ(hero->boundariesPopover(), nullptr);
    model->setIsAnalyzing(false);
    settle();
    EXPECT_TRUE(hero->intentButtons().front()->isEnabled());

    // Only an Uncompress applied after the analysis finished makes the settings stale.
    EXPECT_FALSE(hero->uncompressBannerShown()) << "no completion time yet";
    model->setAnalysisCompletedAt(model::Date{1000.0});
    const auto entry = [](model::RepairTool tool, double at) {
        model::RepairHistoryEntry e;
        e.tool = tool;
        e.date = model::Date{at};
        return e;
    };
    const struct {
        model::RepairTool tool;
        double at;
        bool shown;
    } cases[] = {
        {model::RepairTool::unCompress, 999.0, false},
        {model::RepairTool::unCompress, 1000.0, false},
        {model::RepairTool::unCompress, 1000.5, true},
        {model::RepairTool::deClick, 2000.0, false},
    };
    for (const auto& c : cases) {
        model->setRepairHistory({entry(model::RepairTool::deHum, 3000.0), entry(c.tool, c.at)});
        settle();
        EXPECT_EQ(hero->uncompressBannerShown(), c.shown) << c.at;
        EXPECT_EQ(model->smartAnalysisPredatesUncompress(), c.shown) << c.at;
    }
    model->settings().setAnalysis(std::nullopt);
    settle();
    EXPECT_FALSE(hero->uncompressBannerShown()) << "no analysis, nothing measured to be stale";

    // The banner fades with the soft spring (response 0.32 s, damping 0.86): five display frames
    // in, 1 − e^(−ζωt)(cos ω_d t + ζω/ω_d sin ω_d t) ≈ 0.530 with ω = 2π/0.32, ω_d = ω√(1 − ζ²);
    // settled within 0.45 s. A flip mid-way turns back from the opacity drawn.
    forceAnimations(true);
    auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) scheduler().advanceMs(1000.0 / 60.0);
    };
    const auto stale = [&](bool on) {
        if (on) model->setRepairHistory({entry(model::RepairTool::unCompress, 1000.5)});
        else model->setRepairHistory({});
        settle();
    };
    model->settings().setAnalysis(analysedSong());
    model->setAnalysisCompletedAt(model::Date{1000.0});
    stale(true);
    EXPECT_TRUE(hero->uncompressBannerShown());
    EXPECT_EQ(hero->uncompressBannerOpacity(), 0.0);
    frames(5);
    EXPECT_NEAR(hero->uncompressBannerOpacity(), 0.530, 0.005);
    frames(30);
    EXPECT_EQ(hero->uncompressBannerOpacity(), 1.0);
    stale(false);
    EXPECT_FALSE(hero->uncompressBannerShown()) << "on its way out";
    frames(5);
    const double leaving = hero->uncompressBannerOpacity();
    EXPECT_NEAR(leaving, 0.470, 0.005);
    stale(true);
    EXPECT_EQ(hero->uncompressBannerOpacity(), leaving) << "no jump when it turns";
    frames(1);
    EXPECT_GT(hero->uncompressBannerOpacity(), leaving);
    frames(30);
    EXPECT_EQ(hero->uncompressBannerOpacity(), 1.0);
    stale(false);
    frames(30);
    EXPECT_EQ(hero->uncompressBannerOpacity(), 0.0);
    EXPECT_TRUE(card()->findChild<QWidget*>(QStringLiteral("uncompressStaleBanner"))->isHidden());
}

// The hero's actions and the card's action row wrap as words do: left to right at their ideal
// sizes 8 apart, a new row 10 below the tallest of the row when the next would pass the edge, every
// row starting at the left and top-aligned, and a chip wider than the row narrowed to it on a row of
// its own. Each row is resized directly: its own layout places the chips in the new width.
TEST_F(DirectionCardTest, TheActionRowsWrapEightApartWithRowsTenApartAndNarrowAChipWiderThanTheRow) {
    DirectionHero* hero = card()->hero();
    ASSERT_EQ(hero->actionTitles(), (QStringList{"Perform Smart Analysis", "Boundaries", "Context"}));
    QWidget* heroRow = hero->analyseChip()->parentWidget();
    auto* heroLayout = qobject_cast<kit::StudioWrapLayout*>(heroRow->layout());
    ASSERT_NE(heroLayout, nullptr);
    EXPECT_EQ(heroLayout->horizontalGap(), 8);
    EXPECT_EQ(heroLayout->rowSpacing(), 10);
    QWidget* analyse = hero->analyseChip();
    QWidget* boundaries = hero->boundariesChip();
    QWidget* context = hero->contextButton();
    const QSize a = analyse->sizeHint(), b = boundaries->sizeHint(), c = context->sizeHint();
    ASSERT_GT(a.width(), c.width() + 1);  // so Context fits beside Boundaries in the third width
    const auto resize = [](QWidget* row, int width) { row->resize(width, row->layout()->heightForWidth(width)); };

    // One pixel narrower than the analyse chip: it is narrowed to the row, at the left, and
    // Boundaries starts the next row 10 below it.
    const int narrow = a.width() - 1;
    resize(heroRow, narrow);
    EXPECT_EQ(analyse->geometry(), QRect(0, 0, narrow, a.height()));
    EXPECT_EQ(boundaries->geometry(), QRect(0, a.height() + 10, b.width(), b.height()));
    // Exactly room for two: Boundaries stays beside, 8 after; Context opens the second row.
    const int two = a.width() + 8 + b.width();
    resize(heroRow, two);
    EXPECT_EQ(analyse->geometry(), QRect(0, 0, a.width(), a.height()));
    EXPECT_EQ(boundaries->geometry(), QRect(a.width() + 8, 0, b.width(), b.height()));
    EXPECT_EQ(context->geometry(), QRect(0, std::max(a.height(), b.height()) + 10, c.width(), c.height()));
    // One short of that: Boundaries wraps and Context follows it on the same row.
    resize(heroRow, two - 1);
    EXPECT_EQ(boundaries->geometry().topLeft(), QPoint(0, a.height() + 10));
    EXPECT_EQ(context->geometry(), QRect(b.width() + 8, a.height() + 10, c.width(), c.height()));

    // The card's action row: the two buttons and the preset controls, whose heights differ from the
    // buttons', all top-aligned on one row when there is room.
    QWidget* compare = card()->compareButton();
    QWidget* review = card()->reviewButton();
    QWidget* presets = card()->presetControls();
    QWidget* cardRow = compare->parentWidget();
    auto* cardLayout = qobject_cast<kit::StudioWrapLayout*>(cardRow->layout());
    ASSERT_NE(cardLayout, nullptr);
    EXPECT_EQ(cardLayout->horizontalGap(), 8);
    EXPECT_EQ(cardLayout->rowSpacing(), 10);
    const QSize cs = compare->sizeHint(), rs = review->sizeHint(), ps = presets->sizeHint();
    const int all = cs.width() + 8 + rs.width() + 8 + ps.width();
    resize(cardRow, all);
    EXPECT_EQ(compare->geometry(), QRect(0, 0, cs.width(), cs.height()));
    EXPECT_EQ(review->geometry(), QRect(cs.width() + 8, 0, rs.width(), rs.height()));
    EXPECT_EQ(presets->geometry(), QRect(cs.width() + 8 + rs.width() + 8, 0, ps.width(), ps.height()));
    EXPECT_EQ(cardRow->height(), std::max({cs.height(), rs.height(), ps.height()}));
    resize(cardRow, all - 1);
    EXPECT_EQ(presets->geometry(), QRect(0, std::max(cs.height(), rs.height()) + 10, ps.width(), ps.height()));
}

TEST_F(DirectionCardTest, TheWhyListOpensOnThreeInsightsAndTheTierDecidesTheGrid) {
    model->settings().setAnalysis(analysedSong());
    settle();
    ASSERT_TRUE(card()->whySectionShown());
    EXPECT_TRUE(card()->whyRows().isEmpty());  // collapsed on a new installation
    static_cast<QAbstractButton*>(card()->whyToggle())->click();
    settle();
    EXPECT_TRUE(state().directionWhyExpanded());
    EXPECT_EQ(card()->whyRows().size(), 3);

    kit::EnvScope::set(card(), kit::EnvKey::velmarWidthTier, static_cast<int>(kit::Theme::Layout::WidthTier::wide));
    settle();
    EXPECT_EQ(card()->tileColumns(), 2);
    EXPECT_TRUE(card()->tilesShowFacts());
    kit::EnvScope::set(card(), kit::EnvKey::velmarWidthTier, static_cast<int>(kit::Theme::Layout::WidthTier::compact));
    settle();
    EXPECT_EQ(card()->tileColumns(), 4);
    EXPECT_FALSE(card()->tilesShowFacts());
}

TEST_F(DirectionCardTest, BoundariesStoreEveryFlipAndAllowAllSetsTheHiddenFields) {
    SmartBoundariesPopover popover(*model);
    EXPECT_FALSE(popover.allowAll()->isEnabled());
    auto permissions = model::SmartAnalysisPermissions::all();
    permissions.stems = false;
    model->setSmartAnalysisPermissions(permissions);
    EXPECT_TRUE(popover.allowAll()->isEnabled());
    popover.allowAll()->click();
    EXPECT_EQ(model->smartAnalysisPermissions(), model::SmartAnalysisPermissions::all());
    EXPECT_FALSE(popover.allowAll()->isEnabled());

    const std::string saved = "Smart Analysis boundaries saved. Reanalyze to apply them.";
    for (int flip = 0; flip < 2; ++flip) {
        model->setStatus("");
        popover.switches().at(3)->click();  // Color
        EXPECT_EQ(model->smartAnalysisPermissions().color, flip == 1);
        EXPECT_EQ(popover.switches().at(3)->isOn(), flip == 1);
        EXPECT_EQ(model->status(), saved);
    }
}

TEST_F(DirectionCardTest, SoundContextKeepsTwoInfluencesAndItsBlendInRange) {
    bool closed = false;
    SoundContextPopover popover(*model, [&closed] { closed = true; });
    const auto index = [](MusicGenreFamily f) {
        const auto cases = smart::selectableCases();
        return std::size_t(std::find(cases.begin(), cases.end(), f) - cases.begin());
    };
    const auto A = MusicGenreFamily::jazz, B = MusicGenreFamily::rockMetal, C = MusicGenreFamily::vocalPop;
    // Auto Detect again changes nothing and says nothing.
    model->setStatus("");
    popover.autoDetect()->click();
    EXPECT_EQ(model->status(), "");
    EXPECT_EQ(model->smartGenreGuidance(), model::SmartGenreGuidance{});

    popover.families().at(index(A))->click();
    popover.families().at(index(B))->click();
    EXPECT_EQ(model->smartGenreGuidance().primary, A);
    EXPECT_EQ(model->smartGenreGuidance().secondary, B);
    EXPECT_DOUBLE_EQ(model->smartGenreGuidance().primaryWeight, 0.5);
    EXPECT_TRUE(popover.blendShown());
    // The slider's ends are the weight's bounds.
    Q_EMIT popover.blend()->valueEdited(1.0);
    EXPECT_DOUBLE_EQ(model->smartGenreGuidance().primaryWeight, 0.8);
    Q_EMIT popover.blend()->valueEdited(0.0);
    EXPECT_DOUBLE_EQ(model->smartGenreGuidance().primaryWeight, 0.2);
    popover.families().at(index(C))->click();
    EXPECT_EQ(model->smartGenreGuidance().secondary, C);
    EXPECT_DOUBLE_EQ(model->smartGenreGuidance().primaryWeight, 0.2);
    popover.families().at(index(A))->click();
    EXPECT_EQ(model->smartGenreGuidance().primary, C);
    EXPECT_EQ(model->smartGenreGuidance().secondary, std::nullopt);
    EXPECT_DOUBLE_EQ(model->smartGenreGuidance().primaryWeight, 0.5);
    EXPECT_FALSE(popover.blendShown());
    EXPECT_TRUE(popover.families().at(index(C))->isOn());
    EXPECT_FALSE(popover.autoDetect()->isOn());

    // A document but no analysis: analyse with context; without a file: disabled with the reason.
    EXPECT_EQ(popover.apply()->title(), QStringLiteral("Analyze with Context"));
    EXPECT_TRUE(popover.apply()->isEnabled());
    EXPECT_FALSE(popover.profileShown());
    model->setInputURL(std::nullopt);
    EXPECT_FALSE(popover.apply()->isEnabled());
    EXPECT_EQ(popover.apply()->disabledReason(), QStringLiteral("Load an audio file before analyzing."));
    EXPECT_FALSE(closed);
}

TEST_F(DirectionCardTest, TheProfileBoxShowsTheMeasuredFamilies) {
    model->settings().setAnalysis(analysedSong());
    SoundContextPopover popover(*model, [] {});
    ASSERT_TRUE(popover.profileShown());
    EXPECT_EQ(popover.apply()->title(), QStringLiteral("Apply & Recheck"));
    ASSERT_FALSE(popover.profileRows().isEmpty());
    const auto bars = popover.profileBars();
    ASSERT_EQ(bars.size(), std::size_t(popover.profileRows().size()));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // The row's percent is the bar's share, as a whole number.
        EXPECT_TRUE(popover.profileRows().at(int(i)).endsWith(QString::number(probabilityPercent(bars[i])) + "%"));
    }
}

TEST_F(DirectionCardTest, PresetControlsProposeANameSaveThroughTheSheetAndFollowTheActivePreset) {
    CustomPresetControls* controls = card()->presetControls();
    QMenu* menu = controls->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("No presets yet"));
    EXPECT_FALSE(menu->actions().front()->isEnabled());

    controls->saveButton()->click();
    EXPECT_TRUE(state().showingSaveCustomPreset());
    const QString proposal = state().customPresetName();
    const auto presets = model->presets();
    const auto selected = std::find_if(presets.begin(), presets.end(),
                                       [&](const auto& p) { return p.id == model->selectedPresetID(); });
    EXPECT_EQ(proposal, selected == presets.end() ? QStringLiteral("Mastering Preset")
                                                  : QString::fromStdString(selected->label) + " Preset");
    // The main window's save sheet commits the edited name through the model.
    auto* sheet = qobject_cast<kit::CustomPresetNameSheet*>(view->sheets()->dialog());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text(), proposal);
    retype(sheet, QStringLiteral("Loud Night"));
    sheet->commit();
    settle();
    EXPECT_FALSE(state().showingSaveCustomPreset());
    ASSERT_EQ(model->customPresets().size(), 1u);
    menu = controls->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Loud Night"));
    EXPECT_TRUE(card()->activeChip()->isVisibleTo(card()));
    EXPECT_EQ(card()->activeChip()->name(), QStringLiteral("Loud Night"));
    EXPECT_FALSE(card()->activeChip()->showsModified());

    // With an active preset the proposal is its exact name; saving adds a second one.
    controls->saveButton()->click();
    EXPECT_EQ(state().customPresetName(), QStringLiteral("Loud Night"));
    sheet = qobject_cast<kit::CustomPresetNameSheet*>(view->sheets()->dialog());
    ASSERT_NE(sheet, nullptr);
    sheet->commit();
    settle();
    EXPECT_EQ(model->customPresets().size(), 2u);
    EXPECT_EQ(controls->menu()->actions().size(), 2);

    // Rename raises its sheet with the preset's name.
    menu = controls->menu();
    QMenu* first = menu->actions().front()->menu();
    ASSERT_NE(first, nullptr);
    first->actions().at(1)->trigger();
    EXPECT_EQ(state().customPresetRenameName(), QStringLiteral("Loud Night"));
    ASSERT_TRUE(state().customPresetBeingRenamed().has_value());
    sheet = qobject_cast<kit::CustomPresetNameSheet*>(view->sheets()->dialog());
    ASSERT_NE(sheet, nullptr);
    retype(sheet, QStringLiteral("Early Night"));
    sheet->commit();
    settle();
    EXPECT_EQ(model->customPresets().front().name, "Early Night");

    // Deleting the active preset removes the chip.
    const auto active = model->activeCustomPreset();
    ASSERT_TRUE(active.has_value());
    model->deleteCustomPreset(*active);
    settle();
    EXPECT_FALSE(card()->activeChip()->isVisibleTo(card()));
}

}  // namespace
}  // namespace velmar::ui::studio::direction
