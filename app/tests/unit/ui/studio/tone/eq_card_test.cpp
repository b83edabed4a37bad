// The EQ card: the texts and knob positions of the band editor and the cut filter rows against
// hand-derived values, the editor and the rows as widgets (what they show, what one click or
// knob gesture writes, one undo step each), the plot toolbar's menus, switch and track, the
// card's header, overlays, layout and selection, and a refresh with unchanged values repainting
// nothing, over a monitoring face without an engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "playback/monitoring/monitoring_controls.h"
#include "tone_view_fixture.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/state_panel.h"
#include "ui/studio/tone/dynamic_eq_rules.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_card_rules.h"
#include "ui/studio/tone/live_eq_analyzer.h"

namespace velmar::ui::tone {
namespace eq_card_test {

using model::EQBandParam;
using model::EQBandType;

TEST(EQCardTexts, FrequencyGainAndWidthReadouts) {
    struct Case {
        double value;
        const char* freq;
    };
    for (const Case& c : {Case{999.6, "1000 Hz"}, Case{1000.0, "1.0 kHz"}, Case{1500.0, "1.5 kHz"}, Case{300.0, "300 Hz"},
                          Case{20000.0, "20.0 kHz"}, Case{10.0, "10 Hz"}}) {
        EXPECT_EQ(formatFreq(c.value), QString::fromUtf8(c.freq)) << c.value;
    }
    EXPECT_EQ(formatQ(9.996), QStringLiteral("10.00"));
    EXPECT_EQ(formatQ(10.0), QStringLiteral("10"));
    EXPECT_EQ(formatQ(1.41421356237), QStringLiteral("1.41"));
    EXPECT_EQ(formatGain(0.0), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(formatGain(-3.26), QStringLiteral("-3.3 dB"));
}

TEST(EQCardTexts, KnobPositionsOfTheEditor) {
    // Bell range 60 … 16000 Hz: the ends and the geometric middle (√(60·16000) ≈ 979.80 Hz).
    EXPECT_NEAR(tonalFreqPosition(EQBandType::bell, 60.0), 0.0, 1e-12);
    EXPECT_NEAR(tonalFreqPosition(EQBandType::bell, 16000.0), 1.0, 1e-12);
    EXPECT_NEAR(tonalFreqPosition(EQBandType::bell, 979.7958971), 0.5, 1e-9);
    EXPECT_EQ(tonalFreqPosition(EQBandType::bell, 20.0), 0.0);
    EXPECT_EQ(tonalFreqPosition(EQBandType::highShelf, 30000.0), 1.0);
    EXPECT_NEAR(tonalFreqFromPosition(EQBandType::lowShelf, 0.5), std::sqrt(30.0 * 1000.0), 1e-9);
    EXPECT_NEAR(tonalFreqFromPosition(EQBandType::bell, 1.7), 16000.0, 1e-9);
    // Gain: linear over ±24 dB, not clamped.
    EXPECT_EQ(tonalGainPosition(0.0), 0.5);
    EXPECT_EQ(tonalGainPosition(30.0), 1.125);
    EXPECT_EQ(tonalGainFromPosition(0.75), 12.0);
    // Width: 0.3 … 100 logarithmic; the default widths' positions.
    EXPECT_NEAR(tonalQPosition(0.3), 0.0, 1e-12);
    EXPECT_NEAR(tonalQPosition(100.0), 1.0, 1e-12);
    EXPECT_NEAR(tonalQResetPosition(EQBandType::bell), 0.2669148267117973, 1e-12);
    EXPECT_NEAR(tonalQResetPosition(EQBandType::highShelf), 0.14759478557616898, 1e-12);
    EXPECT_NEAR(tonalQFromPosition(0.5), std::sqrt(0.3 * 100.0), 1e-9);
}

TEST(EQCardTexts, FreqResetKnowsOnlyTheFactoryIds) {
    const EQBandParam mid = test_support::eqBand("m", EQBandType::bell, 2000.0, 0.0);
    const EQBandParam other = test_support::eqBand("b2", EQBandType::bell, 2000.0, 0.0);
    EXPECT_NEAR(tonalFreqResetPosition(mid), tonalFreqPosition(EQBandType::bell, 1500.0), 1e-12);
    EXPECT_NEAR(tonalFreqResetPosition(other), tonalFreqPosition(EQBandType::bell, 2000.0), 1e-12);
}

TEST(EQCardTexts, SmartMarkers) {
    const EQBandParam band = test_support::eqBand("m", EQBandType::bell, 1500.0, 0.0);
    std::vector<EQBandParam> smart = {test_support::eqBand("m", EQBandType::bell, 20.0, 30.0),
                                      test_support::eqBand("m", EQBandType::bell, 1000.0, 6.0)};
    // The first band of the id counts: +30 dB lies outside the dial, 20 Hz marks the low end.
    EXPECT_FALSE(tonalGainMarker(band, smart).has_value());
    EXPECT_EQ(tonalFreqMarker(band, smart), 0.0);
    EXPECT_NEAR(*tonalQMarker(band, smart), 0.2669148267117973, 1e-12);
    smart[0].gain = 24.0;
    EXPECT_EQ(tonalGainMarker(band, smart), 1.0);
    EXPECT_FALSE(tonalGainMarker(band, std::nullopt).has_value());
    EXPECT_FALSE(tonalGainMarker(test_support::eqBand("pr", EQBandType::bell, 3000, 0), smart).has_value());
}

TEST(EQCardTexts, WhichBandTheEditorAndTheRowsEdit) {
    std::vector<EQBandParam> bands = model::defaultEQBands();
    EXPECT_EQ(tonalEditorIndex(bands, "m"), std::optional<std::size_t>(3));
    EXPECT_FALSE(tonalEditorIndex(bands, "hp").has_value());
    EXPECT_FALSE(tonalEditorIndex(bands, "lp").has_value());
    EXPECT_FALSE(tonalEditorIndex(bands, "zz").has_value());
    bands.push_back(test_support::eqBand("m", EQBandType::bell, 700.0, 3.0));
    EXPECT_EQ(tonalEditorIndex(bands, "m"), std::optional<std::size_t>(3));
    EXPECT_EQ(firstBandIndex(bands, "lp"), std::optional<std::size_t>(7));
    EXPECT_EQ(dynEqIndex("pr"), 3);
    EXPECT_EQ(dynEqIndex("ls"), 0);
    EXPECT_EQ(dynEqIndex("hs"), 5);
    EXPECT_EQ(dynEqIndex("hp"), 0);
}

TEST(EQCardTexts, FilterSliderAndScope) {
    // The middles of the two rows: √(20·600) ≈ 109.5 Hz and √(1000·22000) ≈ 4690 Hz.
    EXPECT_NEAR(filterFreqFromPosition(0.5, 20, 600), 109.5445115, 1e-6);
    EXPECT_NEAR(filterFreqFromPosition(0.5, 1000, 22000), 4690.4157598, 1e-6);
    EXPECT_EQ(filterSliderPosition(10.0, 20, 600), 0.0);
    EXPECT_EQ(filterSliderPosition(30000.0, 1000, 22000), 1.0);
    EXPECT_NEAR(filterSliderPosition(600.0, 20, 600), 1.0, 1e-12);
    EXPECT_EQ(nextFilterScope(std::nullopt), model::EQScopeMode::mid);
    EXPECT_EQ(nextFilterScope(model::EQScopeMode::mid), model::EQScopeMode::side);
    EXPECT_EQ(nextFilterScope(model::EQScopeMode::side), model::EQScopeMode::stereo);
    EXPECT_EQ(filterScopeBadge(std::nullopt), QStringLiteral("ST"));
    EXPECT_EQ(filterScopeBadge(model::EQScopeMode::mid), QStringLiteral("M"));
    EXPECT_EQ(filterScopeBadge(model::EQScopeMode::side), QStringLiteral("S"));
    EXPECT_EQ(filterScopeTooltip(model::EQScopeMode::side),
              QStringLiteral("Scope for this filter: Side. Click to cycle Stereo, Mid, Side."));
}

class EQCardViewTest : public testing::ViewTest {
protected:
    void TearDown() override {
        card.reset();
        editor.reset();
        row.reset();
        ViewTest::TearDown();
    }
    void makeCard() {
        card = std::make_unique<EQCard>(player, [] { return 48000.0; }, nullptr,
                                        std::make_shared<test_support::StillClock>());
        card->resize(900, 700);
        EQCardActions actions;
        actions.setBands = [this](std::vector<EQBandParam> bands) {
            written = bands;
            inputs.bands = std::move(bands);
        };
        actions.setGlobalScope = [this](model::EQScopeRoutingMode mode) { scopes.push_back(mode); };
        actions.setPhaseMode = [this](model::EQPhaseMode mode) { phases.push_back(mode); };
        actions.setAnalyzerEnabled = [this](bool on) {
            inputs.analyzerEnabled = on;
            card->setInputs(inputs);
        };
        actions.onBeginEdit = [this] { ++checkpoints; };
        if (withReference) actions.onMatchReference = [this] { ++referenceClicks; };
        card->setActions(std::move(actions));
        card->setInputs(inputs);
    }
    playback::MonitoringControls player{playback::MonitoringHost{}};
    EQCardInputs inputs = defaultInputs();
    static EQCardInputs defaultInputs() {
        EQCardInputs in;
        in.bands = model::defaultEQBands();
        return in;
    }
    std::unique_ptr<EQCard> card;
    std::unique_ptr<TonalBandEditor> editor;
    std::unique_ptr<FilterControlRow> row;
    std::vector<EQBandParam> written;
    std::vector<model::EQScopeRoutingMode> scopes;
    std::vector<model::EQPhaseMode> phases;
    int checkpoints = 0;
    int referenceClicks = 0;
    bool withReference = false;
};

TEST_F(EQCardViewTest, EditorShowsTheMidBandOfTheDefaults) {
    makeCard();
    TonalBandEditor* e = card->bandEditor();
    ASSERT_EQ(e->index(), std::optional<std::size_t>(3));
    EXPECT_FALSE(e->isHidden());
    EXPECT_EQ(e->labelText(), QStringLiteral("MID"));
    EXPECT_EQ(e->typeText(), QStringLiteral("Bell"));
    EXPECT_EQ(e->freqKnob()->display(), QStringLiteral("1.5 kHz"));
    EXPECT_EQ(e->gainKnob()->display(), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(e->qKnob()->display(), QStringLiteral("1.41"));
    EXPECT_EQ(e->powerText(), QStringLiteral("On"));
    EXPECT_EQ(e->chainText(), QStringLiteral("Pre"));
    for (const char* id : {"hp", "lp", "nothing"}) {
        card->selectBand(id);
        EXPECT_TRUE(e->isHidden()) << id;
    }
}

TEST_F(EQCardViewTest, EditorWritesOneBandAndOneUndoStepPerGesture) {
    editor = std::make_unique<TonalBandEditor>();
    std::vector<EQBandParam> bands = model::defaultEQBands();
    bands[3].gain = 4.0;
    editor->setBands = [&](std::vector<EQBandParam> next) {
        written = next;
        bands = std::move(next);
        editor->setBand(bands, 3, std::nullopt);
    };
    editor->onBeginEdit = [&] { ++checkpoints; };
    editor->setBand(bands, 3, std::nullopt);
    ASSERT_FALSE(bands[3].q.has_value());

    // A typed width stores an explicit Q, one step.
    ASSERT_TRUE(editor->qKnob()->commitEntry(QStringLiteral("2.5")));
    EXPECT_EQ(checkpoints, 1);
    ASSERT_TRUE(bands[3].q.has_value());
    EXPECT_NEAR(*bands[3].q, 2.5, 1e-9);
    // A decimal comma is refused with the range, nothing written.
    EXPECT_FALSE(editor->freqKnob()->commitEntry(QStringLiteral("1,5")));
    EXPECT_EQ(checkpoints, 1);
    EXPECT_NEAR(bands[3].freq, 1500.0, 1e-9);

    // CHAIN: unset placement shows Pre; one click stores post.
    editor->toggleChain();
    EXPECT_EQ(checkpoints, 2);
    EXPECT_EQ(bands[3].placement, model::EQBandPlacement::post);
    EXPECT_EQ(editor->chainText(), QStringLiteral("Post"));

    // Bypass and back: the same frequency, gain, width and placement.
    const EQBandParam before = bands[3];
    editor->togglePower();
    EXPECT_FALSE(bands[3].enabled);
    EXPECT_EQ(editor->powerText(), QStringLiteral("Bypassed"));
    editor->togglePower();
    EXPECT_EQ(bands[3], before);
    EXPECT_EQ(checkpoints, 4);
    // Only the edited band changed.
    EXPECT_EQ(bands[2], model::defaultEQBands()[2]);
}

TEST_F(EQCardViewTest, FreqDoubleClickOnAnUnknownIdKeepsTheFrequency) {
    editor = std::make_unique<TonalBandEditor>();
    std::vector<EQBandParam> bands = {test_support::eqBand("b2", EQBandType::bell, 2345.0, 0.0)};
    editor->setBands = [&](std::vector<EQBandParam> next) { bands = std::move(next); };
    editor->setBand(bands, 0, std::nullopt);
    editor->freqKnob()->resetToDefault(true);
    EXPECT_NEAR(bands[0].freq, 2345.0, 1e-6);
}

TEST_F(EQCardViewTest, FilterRowSliderReadoutPowerAndScope) {
    row = std::make_unique<FilterControlRow>(QStringLiteral("HIGH PASS"), 20, 600);
    EQBandParam band = test_support::eqBand("hp", EQBandType::highpass, 10.0, 0.0);
    row->setBandValue = [&](EQBandParam next) { band = next; };
    row->onBeginEdit = [&] { ++checkpoints; };
    row->setBand(band, false);
    // Below the range: the slider at its end, the readout the stored value.
    EXPECT_EQ(row->slider()->value(), 0.0);
    EXPECT_EQ(row->readout(), QStringLiteral("10 Hz"));
    row->moveSlider(0.5);
    EXPECT_NEAR(band.freq, 109.5445115, 1e-6);
    EXPECT_EQ(checkpoints, 1);
    // No badge while the routing is not per band; the scope is left alone.
    EXPECT_TRUE(row->scopeBadge()->isHidden());
    EXPECT_FALSE(band.scope.has_value());
    // Off: slider disabled and faded, frequency kept.
    const double corner = band.freq;
    row->togglePower();
    EXPECT_FALSE(band.enabled);
    EXPECT_FALSE(row->slider()->isEnabled());
    EXPECT_DOUBLE_EQ(row->sliderOpacity(), 0.3);
    EXPECT_EQ(band.freq, corner);
    row->togglePower();
    EXPECT_TRUE(row->slider()->isEnabled());
    EXPECT_EQ(band.freq, corner);
    // Per band: "ST" for an unset scope, one click stores mid.
    row->setBand(band, true);
    EXPECT_FALSE(row->scopeBadge()->isHidden());
    EXPECT_EQ(row->scopeBadge()->accessibleValue(), QStringLiteral("ST"));
    row->cycleScope();
    EXPECT_EQ(band.scope, model::EQScopeMode::mid);
    EXPECT_EQ(row->scopeBadge()->accessibleValue(), QStringLiteral("M"));
    EXPECT_EQ(checkpoints, 4);
}

TEST_F(EQCardViewTest, AnalyzerOffShowsTheOverlayAndDisablesTheTrackKeepingTheMode) {
    makeCard();
    EQPlotToolbar* bar = card->toolbar();
    EXPECT_TRUE(card->analyzerOffPanel()->isHidden());
    card->chooseAnalyzerMode(playback::EQAnalyzerMode::both);
    EXPECT_EQ(player.requestedSpectrumMode(), playback::EQAnalyzerMode::both);
    EXPECT_EQ(checkpoints, 0);
    bar->analyzerToggle()->click();
    EXPECT_FALSE(inputs.analyzerEnabled);
    EXPECT_FALSE(card->analyzerOffPanel()->isHidden());
    EXPECT_EQ(bar->analyzerToggle()->accessibleValue(), QStringLiteral("Off"));
    EXPECT_EQ(bar->analyzerToggle()->property("velmarSymbol").toString(), QStringLiteral("waveform.slash"));
    EXPECT_FALSE(bar->modeGroup()->isEnabled());
    EXPECT_DOUBLE_EQ(bar->modeGroupOpacity(), 0.38);
    EXPECT_EQ(bar->modeTrack()->chip(0)->disabledReason(), ANALYZER_MODE_DISABLED_REASON);
    // The curve still follows edits while the analyzer is off.
    inputs.bands[3].gain = 6.0;
    card->setInputs(inputs);
    EXPECT_EQ(card->plot()->curve()->inputs().bands[3].gain, 6.0);
    bar->analyzerToggle()->click();
    EXPECT_TRUE(card->analyzerOffPanel()->isHidden());
    EXPECT_TRUE(bar->modeGroup()->isEnabled());
    EXPECT_EQ(bar->modeTrack()->current(), 2);
    EXPECT_EQ(card->analyzerMode(), playback::EQAnalyzerMode::both);
    EXPECT_EQ(checkpoints, 0);
}

TEST_F(EQCardViewTest, MenusShowTheCurrentValueAndHandTheChoiceToTheSetters) {
    inputs.phaseMode = model::EQPhaseMode::mixed;
    makeCard();
    EQPlotChooser* routing = card->toolbar()->routingMenu();
    EQPlotChooser* phase = card->toolbar()->phaseMenu();
    EXPECT_EQ(routing->currentLabel(), QStringLiteral("Stereo"));
    EXPECT_EQ(phase->currentLabel(), QStringLiteral("Mixed"));
    std::unique_ptr<QMenu> menu(routing->buildMenu());
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[3]->text(), QStringLiteral("Per Band"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[0]->font().bold());
    EXPECT_FALSE(items[3]->isChecked());
    items[3]->trigger();
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0], model::EQScopeRoutingMode::perBand);
    std::unique_ptr<QMenu> phaseMenu(phase->buildMenu());
    phaseMenu->actions()[1]->trigger();
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0], model::EQPhaseMode::linear);
    EXPECT_EQ(checkpoints, 0);
}

TEST_F(EQCardViewTest, PerBandRoutingShowsScopesOnTheRowsAndThePlot) {
    makeCard();
    for (const auto routing : {model::EQScopeRoutingMode::perBand, model::EQScopeRoutingMode::mid,
                               model::EQScopeRoutingMode::stereo}) {
        inputs.globalScope = routing;
        card->setInputs(inputs);
        const bool perBand = routing == model::EQScopeRoutingMode::perBand;
        EXPECT_EQ(card->highPassRow()->showsScope(), perBand);
        EXPECT_EQ(card->lowPassRow()->showsScope(), perBand);
        EXPECT_EQ(card->plot()->curve()->inputs().perBandScope, perBand);
    }
}

TEST_F(EQCardViewTest, CompactTierStacksTheRowsAndMissingBandsHaveNoRow) {
    makeCard();
    EXPECT_FALSE(card->filterRowsStacked());
    kit::EnvScope::set(card.get(), kit::EnvKey::velmarWidthTier, static_cast<int>(kit::Theme::Layout::WidthTier::compact));
    EXPECT_TRUE(card->filterRowsStacked());
    kit::EnvScope::set(card.get(), kit::EnvKey::velmarWidthTier, static_cast<int>(kit::Theme::Layout::WidthTier::wide));
    EXPECT_FALSE(card->filterRowsStacked());
    inputs.bands.erase(inputs.bands.begin());  // no "hp"
    card->setInputs(inputs);
    EXPECT_TRUE(card->highPassRow()->isHidden());
    EXPECT_FALSE(card->lowPassRow()->isHidden());
}

TEST_F(EQCardViewTest, ClickingPresenceSelectsItForTheEditorAndTheDynamicEQ) {
    makeCard();
    EXPECT_EQ(card->selectedDynEqBand(), 0);
    card->selectBand("pr");
    EXPECT_EQ(card->selectedTonalBand(), "pr");
    EXPECT_EQ(card->selectedDynEqBand(), 3);
    EXPECT_EQ(card->bandEditor()->labelText(), QStringLiteral("PRESENCE"));
    EXPECT_EQ(card->plot()->curve()->inputs().selectedBandID, std::optional<std::string>("pr"));
}

TEST_F(EQCardViewTest, ReferenceControlStates) {
    makeCard();
    EXPECT_TRUE(card->referenceButton()->isHidden());  // no action: not analysed yet
    EXPECT_TRUE(card->analyzingReferencePanel()->isHidden());
    inputs.isMatchReferenceAnalyzing = true;
    card->setInputs(inputs);
    EXPECT_FALSE(card->analyzingReferencePanel()->isHidden());
    card.reset();
    withReference = true;
    inputs.isMatchReferenceAnalyzing = false;
    makeCard();
    EXPECT_FALSE(card->referenceButton()->isHidden());
    EXPECT_EQ(card->referenceText(), QStringLiteral("Match Reference"));
    inputs.isMatchReferenceOn = true;
    card->setInputs(inputs);
    EXPECT_EQ(card->referenceText(), QStringLiteral("Reference Matched"));
    card->referenceButton()->click();
    EXPECT_EQ(referenceClicks, 1);
    inputs.isMatchReferenceAnalyzing = true;
    card->setInputs(inputs);
    EXPECT_TRUE(card->referenceButton()->isHidden());
}

TEST_F(EQCardViewTest, ARowEditReachesTheBandList) {
    makeCard();
    card->highPassRow()->togglePower();
    ASSERT_EQ(written.size(), inputs.bands.size());
    EXPECT_TRUE(written[0].enabled);
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(written[3], model::defaultEQBands()[3]);
}

// The paint events the widgets of a tree receive.
class TreePaints final : public QObject {
public:
    explicit TreePaints(QWidget* root) : root_(root) { QApplication::instance()->installEventFilter(this); }
    ~TreePaints() override { QApplication::instance()->removeEventFilter(this); }
    std::vector<QString> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == root_ || root_->isAncestorOf(widget))
            painted.push_back(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName());
        return false;
    }

private:
    QWidget* root_;
};

TEST_F(EQCardViewTest, TheHostsRefreshWithUnchangedValuesRepaintsNothing) {
    // The host hands the card its inputs again after every edit (its own echo among them): the
    // header button, the toolbar's choosers and switch, the editor's buttons, the rows and the plot
    // keep what they show, so a drag repaints only what it moves.
    makeCard();
    show(*card, QSize(900, 700));
    QApplication::processEvents();
    TreePaints paints(card.get());
    card->setInputs(inputs);
    QApplication::processEvents();
    EXPECT_TRUE(paints.painted.empty()) << paints.painted.size() << " paints, the first " << qPrintable(paints.painted.front());
    // A changed value still shows.
    inputs.analyzerEnabled = !inputs.analyzerEnabled;
    card->setInputs(inputs);
    QApplication::processEvents();
    EXPECT_FALSE(paints.painted.empty());
}

}  // namespace eq_card_test
}  // namespace velmar::ui::tone
