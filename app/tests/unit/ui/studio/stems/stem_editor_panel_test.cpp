// A stem's editor under its row in the real Stems card: the tabs with their activity dots and the
// Reset of the visible tab after its confirmation; Compression, Saturation and EQ writing the stem
// with one undo step an edit; the analyzers per stem and the no-signal banner; and the opening,
// tab and analyzer motions on the manual clock.
#include <QAccessible>

#include "stems_card_fixture.h"

namespace velmar::ui::studio::stems {
namespace stems_card_test {

class StemEditorTest : public StemsCardTest {
protected:
    // Opens the editor of the stem at `i`, on `tab` when given.
    StemEditorPanel& open(int i, std::optional<main::StemEditorTab> tab = std::nullopt) {
        const model::Uuid id = model->stems()[size_t(i)].id;
        auto expanded = state().expandedStems();
        expanded.insert(id);
        state().setExpandedStems(expanded);
        settle();
        StemEditorPanel* panel = card().editorFor(id);
        EXPECT_NE(panel, nullptr);
        if (tab) {
            panel->tabButton(*tab)->click();
            settle();
        }
        return *panel;
    }
    void edit(int i, const std::function<void(model::Stem&)>& change) {
        auto all = model->stems();
        change(all[size_t(i)]);
        model->setStems(all);
        settle();
    }
    // Clicks the alert's button named `text`.
    static void answer(QMessageBox* alert, const QString& text) {
        ASSERT_NE(alert, nullptr);
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == text) return button->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }
};

TEST_F(StemEditorTest, TabsDotsAndTheResetOfTheVisibleTabAfterItsConfirmation) {
    edit(0, [](model::Stem& s) { s.name = "Vox"; });
    StemEditorPanel& panel = open(0);
    EXPECT_EQ(panel.selectedTab(), main::StemEditorTab::eq) << "no stored tab opens on EQ";
    EXPECT_EQ(panel.titleText(), "VOX");
    // The selected tab reads as selected to assistive technology, the others not.
    QAccessibleInterface* eqAccess = QAccessible::queryAccessibleInterface(panel.tabButton(main::StemEditorTab::eq));
    QAccessibleInterface* repairAccess =
        QAccessible::queryAccessibleInterface(panel.tabButton(main::StemEditorTab::repair));
    ASSERT_TRUE(eqAccess && repairAccess);
    EXPECT_TRUE(eqAccess->state().selected);
    EXPECT_FALSE(repairAccess->state().selected);
    EXPECT_EQ(repairAccess->text(QAccessible::Name), "Repair");
    EXPECT_FALSE(panel.resetOffered()) << "every control at its default";
    EXPECT_TRUE(panel.eqSection()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.compressionSection()->isVisibleTo(&panel));

    // Compression 0.008: Reset offered, no dot.
    edit(0, [](model::Stem& s) { s.compression = 0.008; });
    panel.tabButton(main::StemEditorTab::compression)->click();
    settle();
    EXPECT_EQ(panel.selectedTab(), main::StemEditorTab::compression);
    EXPECT_EQ(card().editorFor(model->stems()[1].id), nullptr);
    EXPECT_TRUE(panel.compressionSection()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.tabEngaged(main::StemEditorTab::compression));
    ASSERT_TRUE(panel.resetOffered());
    const size_t before = undoSteps();
    panel.resetChip()->click();
    settle();
    ASSERT_NE(panel.resetAlert(), nullptr);
    EXPECT_EQ(panel.resetAlert()->text(), "Reset Compression?");
    EXPECT_EQ(model->stems()[0].compression, 0.008) << "nothing changes before the confirmation";
    answer(panel.resetAlert(), "Reset Compression");
    settle();
    EXPECT_EQ(model->stems()[0].compression, 0.0);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(state().pendingStemReset().has_value());
    EXPECT_FALSE(panel.resetOffered());

    // Saturation: the reset brings Auto Gain back on and 2x drive back off; Cancel changes nothing.
    edit(0, [](model::Stem& s) {
        s.saturation = 0.3;
        s.saturationAutoGain = false;
        s.saturationDrive2x = true;
    });
    panel.tabButton(main::StemEditorTab::saturation)->click();
    settle();
    EXPECT_TRUE(panel.tabEngaged(main::StemEditorTab::saturation));
    panel.resetChip()->click();
    settle();
    answer(panel.resetAlert(), "Cancel");
    settle();
    EXPECT_EQ(model->stems()[0].saturation, 0.3);
    EXPECT_FALSE(state().pendingStemReset().has_value());
    panel.resetChip()->click();
    settle();
    answer(panel.resetAlert(), "Reset Saturation");
    settle();
    EXPECT_EQ(model->stems()[0].saturation, 0.0);
    EXPECT_TRUE(model->stems()[0].saturationAutoGain);
    EXPECT_FALSE(model->stems()[0].saturationDrive2x);

    // Resonance at its defaults offers Reset only while listening; the reset stops the listening.
    panel.tabButton(main::StemEditorTab::resonance)->click();
    settle();
    EXPECT_FALSE(panel.resetOffered());
    model->toggleResonanceListen(model->stems()[0]);
    settle();
    ASSERT_TRUE(panel.resetOffered());
    panel.resetChip()->click();
    settle();
    answer(panel.resetAlert(), "Reset Resonance");
    settle();
    EXPECT_EQ(model->listeningStems().count(model->stems()[0].id), 0u);
    EXPECT_FALSE(panel.resetOffered());

    // Repair: a reset clears the draft and keeps the applied repair (and its dot).
    edit(0, [](model::Stem& s) { s.bakedRepair = model::StemRepair{}; });
    model->setStemRepair(0.4, model::StemRepairTool::deClick, model->stems()[0]);
    panel.tabButton(main::StemEditorTab::repair)->click();
    settle();
    EXPECT_TRUE(panel.tabEngaged(main::StemEditorTab::repair));
    ASSERT_TRUE(panel.resetOffered());
    panel.resetChip()->click();
    settle();
    EXPECT_TRUE(panel.resetAlert()->informativeText().contains("Applied repair history and the repaired audio are preserved"));
    answer(panel.resetAlert(), "Reset Repair");
    settle();
    EXPECT_EQ(model->stemRepair(model->stems()[0]), document::AppModel::freshStemRepair());
    EXPECT_TRUE(model->stems()[0].bakedRepair.has_value());
    EXPECT_TRUE(panel.tabEngaged(main::StemEditorTab::repair));
    EXPECT_FALSE(panel.resetOffered());

    // "Revert All" only asks; the question is the panel's.
    state().setPendingStemRepairRevert(model->stems()[0].id);
    settle();
    ASSERT_NE(panel.revertAlert(), nullptr);
    EXPECT_EQ(panel.revertAlert()->text(), "Revert All Repairs?");
    answer(panel.revertAlert(), "Cancel");
    settle();
    EXPECT_FALSE(state().pendingStemRepairRevert().has_value());
    EXPECT_TRUE(model->stems()[0].bakedRepair.has_value());

    // A reset whose stem position no longer exists records its undo step and writes nothing; the
    // Resonance reset still ends the stem's listening.
    edit(0, [](model::Stem& s) {
        s.resonance = 0.4;
        s.saturation = 0.3;
    });
    model->toggleResonanceListen(model->stems()[0]);
    settle();
    ASSERT_EQ(model->listeningStems().count(model->stems()[0].id), 1u);
    const auto kept = model->stems();
    const size_t beforeGone = undoSteps();
    panel.resetVisibleSection(int(kept.size()), main::StemEditorTab::resonance);
    panel.resetVisibleSection(-1, main::StemEditorTab::saturation);
    settle();
    EXPECT_EQ(model->stems()[0].resonance, 0.4);
    EXPECT_EQ(model->stems()[0].saturation, 0.3);
    EXPECT_EQ(model->stems().size(), kept.size());
    EXPECT_EQ(undoSteps(), beforeGone + 1) << "the state before is recorded; the second, equal, adds none";
    EXPECT_EQ(model->listeningStems().count(kept[0].id), 0u);
}

TEST_F(StemEditorTest, CompressionControlsWriteTheStemAndTheMeterExplainsItself) {
    StemEditorPanel& panel = open(0, main::StemEditorTab::compression);
    StemCompressionSection& section = *panel.compressionSection();
    EXPECT_EQ(section.amountKnob()->display(), "OFF");
    EXPECT_EQ(section.meter()->reading().kind(), kit::MeterState::Kind::off);
    EXPECT_EQ(section.meter()->caption(), "Raise Amount above zero to compress this stem.");

    // Punchy to Glue: the caption follows at once, one undo step brings it back.
    const size_t before = undoSteps();
    section.modeSelector()->pill(1)->click();
    settle();
    EXPECT_EQ(model->stems()[0].compressionMode, "glue");
    EXPECT_EQ(section.modeCaption()->text(), "RMS detection, 9 dB knee. Levels without drawing attention.");
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    settle();
    EXPECT_EQ(model->stems()[0].compressionMode, "punchy");

    // A typed 2 %: written in hundredths, shown, and the meter turns active (stopped: no reading yet).
    ASSERT_TRUE(section.amountKnob()->commitEntry("2"));
    settle();
    EXPECT_DOUBLE_EQ(model->stems()[0].compression, 0.02);
    EXPECT_EQ(section.amountKnob()->display(), "2%");
    EXPECT_EQ(section.meter()->reading().kind(), kit::MeterState::Kind::none);
    EXPECT_EQ(section.meter()->barOpacity(), 1.0);
    EXPECT_EQ(section.meter()->caption(), "Live reduction on Stem 1 only. Play to see it move.");

    // Amount 0.5 with Mix 0: 50 %, the meter off and dimmed, the caption asks for Mix.
    edit(0, [](model::Stem& s) {
        s.compression = 0.5;
        s.compressionMix = 0.0;
    });
    EXPECT_EQ(section.amountKnob()->display(), "50%");
    EXPECT_EQ(section.mixKnob()->display(), "0%");
    EXPECT_EQ(section.meter()->reading().kind(), kit::MeterState::Kind::off);
    EXPECT_DOUBLE_EQ(section.meter()->barOpacity(), 0.35);
    EXPECT_EQ(section.meter()->caption(), "Raise Mix above zero to blend in the compressed signal.");
    // Double-clicking Mix's reset: 100 % with one undo step.
    const size_t beforeReset = undoSteps();
    section.mixKnob()->resetToDefault(false);
    settle();
    EXPECT_EQ(model->stems()[0].compressionMix, 1.0);
    EXPECT_EQ(undoSteps(), beforeReset + 1);
    // And Amount's: off, one more step.
    section.amountKnob()->resetToDefault(false);
    settle();
    EXPECT_EQ(model->stems()[0].compression, 0.0);
    EXPECT_EQ(section.amountKnob()->display(), "OFF");
    EXPECT_EQ(undoSteps(), beforeReset + 2);

    // A drag is one undo step, and its writes stay with the stem it began on: once another stem
    // takes its place, the rest of the drag writes nothing.
    edit(0, [](model::Stem& s) { s.compression = 0.0; });
    const model::Uuid dragged = model->stems()[0].id;
    kit::Knob* amount = section.amountKnob();
    const QPointF centre = amount->dialCenter();
    const auto mouse = [amount](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, amount->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(amount, &event);
    };
    const size_t beforeDrag = undoSteps();
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(QEvent::MouseMove, centre - QPointF(0, 16), Qt::LeftButton);
    mouse(QEvent::MouseMove, centre - QPointF(0, 32), Qt::LeftButton);
    const double early = model->stems()[0].compression;
    EXPECT_GT(early, 0.05);
    EXPECT_EQ(undoSteps(), beforeDrag + 1);
    auto swapped = model->stems();
    std::swap(swapped[0], swapped[1]);
    model->setStems(swapped);
    mouse(QEvent::MouseMove, centre - QPointF(0, 80), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre - QPointF(0, 80), Qt::NoButton);
    settle();
    EXPECT_EQ(model->stems()[0].compression, 0.0) << "the stem now at the position is left alone";
    EXPECT_EQ(model->stems()[1].id, dragged);
    EXPECT_EQ(model->stems()[1].compression, early);
}

TEST_F(StemEditorTest, SaturationControlsQuantiseTrimAndToggle) {
    StemEditorPanel& panel = open(1, main::StemEditorTab::saturation);
    StemSaturationSection& section = *panel.saturationSection();
    EXPECT_EQ(section.badge()->look().label, "OFF");
    EXPECT_EQ(section.trimKnob()->display(), "+0.0 dB");

    // A drive ending at 0.257 of the travel stores 0.26.
    ASSERT_TRUE(section.driveKnob()->commitEntry("25.7"));
    settle();
    EXPECT_DOUBLE_EQ(model->stems()[1].saturation, 0.26);
    EXPECT_EQ(section.driveKnob()->display(), "26%");
    EXPECT_EQ(section.badge()->look().label, "ACTIVE");
    EXPECT_TRUE(panel.tabEngaged(main::StemEditorTab::saturation));

    ASSERT_TRUE(section.trimKnob()->commitEntry("-12"));
    settle();
    EXPECT_DOUBLE_EQ(model->stems()[1].saturationTrimDB, -12.0);
    EXPECT_EQ(section.trimKnob()->display(), "-12.0 dB");
    EXPECT_DOUBLE_EQ(section.trimKnob()->value(), 0.0);
    ASSERT_TRUE(section.trimKnob()->commitEntry("12"));
    settle();
    EXPECT_EQ(section.trimKnob()->display(), "+12.0 dB");

    // Toggling 2x drive at zero drive still changes it, with one undo step.
    edit(1, [](model::Stem& s) { s.saturation = 0.0; });
    const size_t before = undoSteps();
    section.drive2xChip()->click();
    settle();
    EXPECT_TRUE(model->stems()[1].saturationDrive2x);
    EXPECT_EQ(undoSteps(), before + 1);
    section.autoGainChip()->click();
    settle();
    EXPECT_FALSE(model->stems()[1].saturationAutoGain);
    EXPECT_EQ(section.autoGainChip()->look().label, "Auto Gain Off");

    section.characterSelector()->pill(4)->click();
    settle();
    EXPECT_EQ(model->stems()[1].saturationCharacter, "hot");
    EXPECT_EQ(section.summaryLine()->text(), "Aggressive · obvious grit");
    // A hand-edited character matches no option and reads as Tape.
    edit(1, [](model::Stem& s) { s.saturationCharacter = "fuzz"; });
    EXPECT_EQ(section.characterSelector()->selectedIndex(), -1);
    EXPECT_EQ(section.summaryLine()->text(), "Broad and warm · safe on any source");
}

TEST_F(StemEditorTest, EqRowsAnalyzersPerStemAndTheNoSignalBanner) {
    // Stem 1 without its high-pass band: only the low-pass row.
    edit(0, [](model::Stem& s) { s.eq.erase(s.eq.begin()); });
    StemEditorPanel& first = open(0);
    StemEditorPanel& second = open(1);
    StemEQSection& a = *first.eqSection();
    StemEQSection& b = *second.eqSection();
    EXPECT_FALSE(a.highPassRow()->isVisibleTo(&a));
    EXPECT_TRUE(a.lowPassRow()->isVisibleTo(&a));
    EXPECT_TRUE(b.highPassRow()->isVisibleTo(&b));
    EXPECT_FALSE(first.tabEngaged(main::StemEditorTab::eq)) << "flat bands, pass filters off";

    // Each open editor draws its own stem's spectrum; one switched off leaves the other.
    EXPECT_EQ(a.curve()->inputs().analyzerStemIndex, std::optional<int>(0));
    EXPECT_EQ(b.curve()->inputs().analyzerStemIndex, std::optional<int>(1));
    EXPECT_TRUE(a.curve()->inputs().analyzerActive);
    EXPECT_TRUE(b.curve()->inputs().analyzerActive);
    auto& engine = model->realtimePlayer().monitoring();
    EXPECT_EQ(engine.stemTraceSinkBox().size(), 2u);
    EXPECT_TRUE(engine.stemTraceSinkBox().count(0) && engine.stemTraceSinkBox().count(1));
    const auto eqBefore = model->stems()[0].eq;
    const size_t before = undoSteps();
    QAccessibleInterface* chipAccess = QAccessible::queryAccessibleInterface(a.analyzerChip());
    ASSERT_NE(chipAccess, nullptr);
    EXPECT_EQ(chipAccess->text(QAccessible::Name), "Stem 1 spectrum analyzer");
    EXPECT_EQ(chipAccess->text(QAccessible::Value), "On");
    a.analyzerChip()->click();
    settle();
    EXPECT_FALSE(a.analyzerOn());
    EXPECT_EQ(a.analyzerChip()->look().trailing, "Off");
    EXPECT_EQ(chipAccess->text(QAccessible::Value), "Off");
    EXPECT_FALSE(a.curve()->inputs().analyzerActive);
    EXPECT_TRUE(b.curve()->inputs().analyzerActive);
    a.analyzerChip()->click();
    settle();
    EXPECT_TRUE(a.curve()->inputs().analyzerActive);
    EXPECT_EQ(model->stems()[0].eq, eqBefore);
    EXPECT_EQ(undoSteps(), before) << "the analyzer switch is view state";

    // A low-pass edit through its row lands on the stem's low-pass band.
    model::EQBandParam lowPass = a.lowPassRow()->band();
    lowPass.enabled = true;
    lowPass.freq = 12000;
    a.lowPassRow()->setBandValue(lowPass);
    settle();
    EXPECT_EQ(model->stems()[0].eq.back().freq, 12000);
    EXPECT_TRUE(model->stems()[0].eq.back().enabled);

    // Muted: "No signal yet", with the stem's name; un-muted: gone.
    model->toggleMute(model->stems()[0]);
    settle();
    ASSERT_TRUE(a.noSignalBanner()->isVisibleTo(&a));
    EXPECT_EQ(a.noSignalBanner()->shownTitle(), "No signal yet");
    EXPECT_EQ(a.noSignalBanner()->shownExplanation(),
              "Stem 1 is silenced in the monitor, so there is nothing for the analyzer to read.");
    EXPECT_FALSE(b.noSignalBanner()->isVisibleTo(&b));
    model->toggleMute(model->stems()[0]);
    settle();
    EXPECT_FALSE(a.noSignalBanner()->isVisibleTo(&a));

    // A bell dragged up on the curve: written to the stem, one undo step for the drag, undone at once.
    const model::EQBandParam bell = model->stems()[0].eq[2];
    ASSERT_EQ(bell.type, model::EQBandType::bell);
    tone::BandHandle* node = a.curve()->handle(bell.id);
    ASSERT_NE(node, nullptr);
    const size_t beforeDrag = undoSteps();
    const QPointF from(node->width() / 2.0, node->height() / 2.0);
    const auto mouse = [node](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, node->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(node, &event);
    };
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from - QPointF(0, 30), Qt::LeftButton);
    mouse(QEvent::MouseMove, from - QPointF(0, 60), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from - QPointF(0, 60), Qt::NoButton);
    settle();
    EXPECT_GT(model->stems()[0].eq[2].gain, 1.0);
    EXPECT_EQ(undoSteps(), beforeDrag + 1);
    EXPECT_TRUE(first.tabEngaged(main::StemEditorTab::eq));
    EXPECT_TRUE(first.tabButton(main::StemEditorTab::eq)->look().dot);
    EXPECT_TRUE(first.resetOffered());
    EXPECT_EQ(second.eqSection()->curve()->inputs().selectedBandID, std::nullopt) << "selection is per stem";
    model->undo();
    settle();
    EXPECT_EQ(model->stems()[0].eq[2].gain, 0.0);

    // A tab chosen on one stem leaves the other's where it was.
    first.tabButton(main::StemEditorTab::saturation)->click();
    settle();
    EXPECT_EQ(first.selectedTab(), main::StemEditorTab::saturation);
    EXPECT_EQ(second.selectedTab(), main::StemEditorTab::eq);
    EXPECT_FALSE(a.curve()->inputs().analyzerActive) << "off the EQ tab, its analysis stops";
    EXPECT_TRUE(b.curve()->inputs().analyzerActive);
    first.tabButton(main::StemEditorTab::eq)->click();
    settle();

    // A confirmed EQ reset glides the bands back to the stem's default list, one undo step.
    edit(0, [](model::Stem& s) { s.eq[3].gain = -4.0; });
    ASSERT_TRUE(first.resetOffered());
    const size_t beforeReset = undoSteps();
    first.resetChip()->click();
    settle();
    ASSERT_NE(first.resetAlert(), nullptr);
    EXPECT_EQ(first.resetAlert()->text(), "Reset EQ?");
    answer(first.resetAlert(), "Reset EQ");
    scheduler().advanceMs(400);
    settle();
    EXPECT_EQ(model->stems()[0].eq, model::Stem::defaultEQ(model->stems()[0].id));
    EXPECT_EQ(undoSteps(), beforeReset + 1);
    EXPECT_FALSE(first.resetOffered());
}

TEST_F(StemEditorTest, AnOpenedEditorAndATabClickEaseInAndTheAnalyzerChipMovesAlongTheMicroMotion) {
    const auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) scheduler().advanceMs(1000.0 / 60.0);
    };
    // An editor opened under its row fades in along the spring of response 0.28 s, damping 0.86:
    // three frames in, 1 − e^(−ζωt)(cos ω_d t + ζω/ω_d sin ω_d t) ≈ 0.332 with ω = 2π/0.28,
    // ω_d = ω√(1 − ζ²), t = 0.05 s; settled within 0.4 s.
    forceAnimations(true);
    StemEditorPanel& panel = open(0);
    EXPECT_EQ(panel.opacity(), 0.0);
    frames(3);
    EXPECT_NEAR(panel.opacity(), 0.332, 0.005);
    EXPECT_FALSE(grab(panel, QStringLiteral("opening")).isNull());
    frames(27);
    EXPECT_EQ(panel.opacity(), 1.0);
    forceAnimations(false);
    StemEditorChip* eqTab = panel.tabButton(main::StemEditorTab::eq);
    StemEditorChip* compressionTab = panel.tabButton(main::StemEditorTab::compression);
    // The ease-in-out curve (0.42, 0, 0.58, 1) over 0.16 s, three display frames in: x = 0.3125,
    // solved on the Bézier's x(s) by hand, s ≈ 0.290, y ≈ 0.204; done after ten frames (0.167 s).
    forceAnimations(true);
    compressionTab->click();
    EXPECT_TRUE(panel.compressionSection()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.eqSection()->isVisibleTo(&panel)) << "the old section goes at once";
    EXPECT_EQ(panel.sectionOpacity(), 0.0);
    EXPECT_EQ(compressionTab->blend(), 0.0);
    EXPECT_EQ(eqTab->blend(), 0.0);
    EXPECT_EQ(panel.tabButton(main::StemEditorTab::saturation)->blend(), 1.0) << "a tab whose look stays keeps still";
    frames(3);
    EXPECT_NEAR(panel.sectionOpacity(), 0.204, 0.005);
    EXPECT_NEAR(compressionTab->blend(), 0.204, 0.005);
    EXPECT_NEAR(eqTab->blend(), 0.204, 0.005);
    // Halfway drawn: the new tab's gradient partly over the bar's fill (taken while it changes).
    const QImage midway = grab(*compressionTab, QStringLiteral("midway"));
    const QColor centre = testing::probe(midway, midway.width() / 2, 2);
    frames(7);
    EXPECT_EQ(panel.sectionOpacity(), 1.0);
    EXPECT_EQ(compressionTab->blend(), 1.0);
    EXPECT_EQ(model->stems()[0].compression, 0.0) << "a tab is view state";
    const QImage settled = grab(*compressionTab, QStringLiteral("settled"));
    EXPECT_LT(centre.alpha(), testing::probe(settled, settled.width() / 2, 2).alpha()) << "the gradient was still fading in";

    // A tab set without a click (the notification's way) shows at once.
    auto tabs = state().stemEditorTab();
    tabs[model->stems()[0].id] = main::StemEditorTab::saturation;
    state().setStemEditorTab(tabs);
    EXPECT_EQ(panel.sectionOpacity(), 1.0);
    EXPECT_EQ(panel.tabButton(main::StemEditorTab::saturation)->blend(), 1.0);

    // Reduce motion: the 0.12 s ease-out fade, (0, 0, 0.58, 1): three frames, x = 0.4167, s ≈ 0.561,
    // y ≈ 0.591; done after eight frames (0.133 s).
    forceReduceMotion(true);
    eqTab->click();
    frames(3);
    EXPECT_NEAR(panel.sectionOpacity(), 0.591, 0.005);
    EXPECT_NEAR(eqTab->blend(), 0.591, 0.005);
    frames(5);
    EXPECT_EQ(panel.sectionOpacity(), 1.0);
    forceReduceMotion(false);

    // The Analyzer chip along the micro motion, ease-out over 0.14 s: three frames, x = 0.3571,
    // s ≈ 0.512, y ≈ 0.518; done after nine frames (0.15 s).
    StemEditorChip* chip = panel.eqSection()->analyzerChip();
    chip->click();
    EXPECT_EQ(chip->look().trailing, "Off") << "the words change at once";
    EXPECT_EQ(chip->blend(), 0.0);
    frames(3);
    EXPECT_NEAR(chip->blend(), 0.518, 0.005);
    frames(6);
    EXPECT_EQ(chip->blend(), 1.0);

    // Animations off: a click shows the tab at once.
    forceAnimations(false);
    compressionTab->click();
    EXPECT_EQ(panel.sectionOpacity(), 1.0);
    EXPECT_EQ(compressionTab->blend(), 1.0);
}

}  // namespace stems_card_test
}  // namespace velmar::ui::studio::stems
