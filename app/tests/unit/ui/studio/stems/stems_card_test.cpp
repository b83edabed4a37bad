// The Stems tab in the real main window over a real model without an engine: the header's chips
// and pills against the stem limit, the trims and the monitor marks; the recheck pill on the manual
// clock; the row's trim with its one undo step, reset, dimming and remove item; the rename commit
// rules; the footer's tiles and warnings; an open editor that follows its row; the file panels'
// messages through a fake panel.
#include "stems_card_fixture.h"

namespace velmar::ui::studio::stems {
namespace stems_card_test {

TEST_F(StemsCardTest, HeaderFollowsTheLimitTheTrimsAndTheMonitorMarks) {
    StemsCard& c = card();
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.rows().size(), 3u);
    EXPECT_TRUE(c.footer() != nullptr);

    model->setStems(stems(11));
    settle();
    EXPECT_TRUE(c.addChip()->isEnabled());
    EXPECT_EQ(c.addChip()->accessibleDescription(), "Add more stems to this session, up to 12.");
    c.addChip()->click();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].message, "Add up to 1 more stem to this session");
    EXPECT_EQ(panels[0].prompt, "Add");
    EXPECT_TRUE(panels[0].multiple);
    EXPECT_EQ(model->stems().size(), 11u) << "a cancelled panel adds nothing";
    model->setStems(stems(12));
    settle();
    EXPECT_FALSE(c.addChip()->isEnabled());
    EXPECT_EQ(c.addChip()->disabledReason(), std::optional<QString>("A session holds up to 12 stems."));
    model->setStems(stems(9));
    settle();
    c.addChip()->click();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[1].message, "Add up to 3 more stems to this session");

    model->setStems(stems(5));
    setGains({0.001, -0.001});
    EXPECT_FALSE(c.resetChip()->isVisibleTo(&c));
    setGains({0.002});
    ASSERT_TRUE(c.resetChip()->isVisibleTo(&c));
    c.resetChip()->click();
    settle();
    EXPECT_EQ(state().pendingAppReset(), std::optional<main::AppResetTarget>(main::AppResetTarget::stemTrims));
    QMessageBox* alert = view->resetAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Reset All Stem Trims?");
    const size_t before = undoSteps();
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == "Reset") {
            button->click();
            break;
        }
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(hasAdjustedStemTrims(model->stems()));
    EXPECT_FALSE(c.resetChip()->isVisibleTo(&c));

    EXPECT_FALSE(c.monitorPill()->isVisibleTo(&c));
    model->toggleSolo(model->stems()[1]);
    settle();
    ASSERT_TRUE(c.monitorPill()->isVisibleTo(&c));
    EXPECT_EQ(c.monitorPillText(), "Soloing 1/5");
    model->toggleSolo(model->stems()[1]);
    model->toggleMute(model->stems()[0]);
    model->toggleMute(model->stems()[2]);
    settle();
    EXPECT_EQ(c.monitorPillText(), "Monitoring 3/5");
    c.monitorPill()->click();
    settle();
    EXPECT_FALSE(model->isMonitorAltered());
    EXPECT_FALSE(c.monitorPill()->isVisibleTo(&c));
}

TEST_F(StemsCardTest, RecheckPillWaitsSevenTenthsOfASecondAndUndoCancelsIt) {
    StemsCard& c = card();
    model->setAnalyzedStemSignature(model->stemAnalysisSignature());
    settle();
    EXPECT_FALSE(c.recheckPill()->isVisibleTo(&c));
    model->checkpoint();
    setGains({2.0});
    scheduler().advanceMs(690);
    settle();
    EXPECT_FALSE(c.recheckPill()->isVisibleTo(&c));
    scheduler().advanceMs(20);
    settle();
    EXPECT_TRUE(c.recheckPill()->isVisibleTo(&c));
    c.recheckDismiss()->click();
    settle();
    EXPECT_FALSE(c.recheckPill()->isVisibleTo(&c));
    // A trim undone before the wait ends shows nothing.
    model->checkpoint();
    setGains({4.0});
    scheduler().advanceMs(300);
    model->undo();
    scheduler().advanceMs(1000);
    settle();
    EXPECT_FALSE(c.recheckPill()->isVisibleTo(&c));
}

TEST_F(StemsCardTest, RowTrimResetDimmingAndRemove) {
    StemRow& r = row(0);
    // No stem mix plays: the meter reads silence and draws no fill.
    EXPECT_DOUBLE_EQ(r.meter()->levelDB(), -96.0);
    EXPECT_DOUBLE_EQ(r.meter()->fillWidth(), 0.0);
    QSlider* slider = r.trimSlider();
    const size_t before = undoSteps();
    slider->setSliderDown(true);
    for (int v = 0; v <= 600; v += 7) slider->setValue(v);
    slider->setValue(600);
    slider->setSliderDown(false);
    settle();
    EXPECT_EQ(undoSteps(), before + 1) << "one drag, one undo step";
    EXPECT_DOUBLE_EQ(model->stems()[0].gainDB, 6.0);
    slider->setSliderDown(true);
    slider->setValue(246);
    slider->setSliderDown(false);
    settle();
    EXPECT_DOUBLE_EQ(model->stems()[0].gainDB, 2.5);
    EXPECT_EQ(row(0).readoutText(), "+2.5 dB");
    EXPECT_TRUE(row(0).readoutAccent());
    ASSERT_TRUE(row(0).resetButton()->isEnabled());
    row(0).resetButton()->click();
    settle();
    EXPECT_DOUBLE_EQ(model->stems()[0].gainDB, 0.0);
    EXPECT_EQ(row(0).readoutText(), "+0.0 dB");
    EXPECT_FALSE(row(0).readoutAccent());
    EXPECT_FALSE(row(0).resetButton()->isEnabled());
    model->undo();
    settle();
    EXPECT_DOUBLE_EQ(model->stems()[0].gainDB, 2.5);

    // Soloing another stem dims this one; soloing it as well, even muted, brings it back.
    model->toggleSolo(model->stems()[1]);
    settle();
    EXPECT_DOUBLE_EQ(row(0).drawnOpacity(), 0.45);
    EXPECT_DOUBLE_EQ(row(1).drawnOpacity(), 1.0);
    model->toggleMute(model->stems()[0]);
    model->toggleSolo(model->stems()[0]);
    settle();
    EXPECT_DOUBLE_EQ(row(0).drawnOpacity(), 1.0);
    model->clearMonitorOverrides();
    settle();

    // Three stems: remove offered; two: disabled with the reason.
    QAction* remove = row(2).menuAction("Remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Remove Stem 3");
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    settle();
    ASSERT_EQ(model->stems().size(), 2u);
    EXPECT_FALSE(row(1).menuAction("Remove")->isEnabled());
    EXPECT_EQ(row(1).menuButton()->accessibleDescription(),
              "Rename or replace Stem 2. A session needs at least 2 stems, so this one cannot be removed.");

    row(1).menuAction("Replace audio")->trigger();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].message, "Choose the audio to use for Stem 2");
    EXPECT_EQ(panels[0].prompt, "Replace");
    EXPECT_FALSE(panels[0].multiple);
}

TEST_F(StemsCardTest, RenameCommitsOnReturnAndFocusLeavingAndEscapeAbandons) {
    row(0).beginRename();
    settle();
    QLineEdit* field = row(0).renameField();
    ASSERT_TRUE(field->isVisibleTo(&card()));
    EXPECT_EQ(field->text(), "Stem 1");
    field->selectAll();
    QTest::keyClicks(field, "Kick");
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(model->stems()[0].name, "Stem 1");
    EXPECT_FALSE(row(0).renameField()->isVisibleTo(&card()));

    // Entering rename and pressing Return without typing renames nothing.
    row(0).beginRename();
    settle();
    QTest::keyClick(row(0).renameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->stems()[0].name, "Stem 1");
    EXPECT_FALSE(state().renamingStem().has_value());

    row(0).beginRename();
    settle();
    row(0).renameField()->selectAll();
    QTest::keyClicks(row(0).renameField(), "Kick");
    QTest::keyClick(row(0).renameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->stems()[0].name, "Kick");

    // Focus leaving the field keeps what was typed.
    row(1).beginRename();
    settle();
    row(1).renameField()->selectAll();
    QTest::keyClicks(row(1).renameField(), "Bass");
    state().setFocusedStemName(std::nullopt);
    settle();
    EXPECT_EQ(model->stems()[1].name, "Bass");
    EXPECT_FALSE(state().renamingStem().has_value());

    // Moving into another stem's field commits the first and starts the second from its name.
    row(0).beginRename();
    settle();
    row(0).renameField()->selectAll();
    QTest::keyClicks(row(0).renameField(), "Drums");
    row(2).beginRename();
    settle();
    EXPECT_EQ(model->stems()[0].name, "Drums");
    EXPECT_EQ(state().renamingStem(), std::optional<model::Uuid>(model->stems()[2].id));
    EXPECT_EQ(row(2).renameField()->text(), "Stem 3");
}

TEST_F(StemsCardTest, FooterTilesWarningsAndAnEditorThatFollowsItsRow) {
    model::StemReport report;
    report.count = 3;
    report.sampleRate = 44100;
    report.durationSec = 59.5;
    report.summedPeakDB = -0.04;
    using Band = model::StemReport::BandContribution;
    using Share = model::StemReport::BandShare;
    report.bandContributions = std::vector<Band>{Band{"low", {Share{"Stem 1", 61.5}}}, Band{"mid", {Share{"Stem 2", 40.0}}}};
    report.padded = {{"Stem 2", 0.5}, {"Stem 3", 1.25}};
    model->setStemReport(report);
    settle();
    StemsFooter* footer = card().footer();
    ASSERT_TRUE(footer->isVisibleTo(&card()));
    const std::vector<std::array<QString, 3>> tiles{{"Sample rate", "44 kHz", ""},
                                                    {"Length", "1:00", ""},
                                                    {"Summed peak", "-0.0 dBFS", ""},
                                                    {"low end", "Stem 1", "62% of band"}};
    EXPECT_EQ(footer->tiles(), tiles);
    ASSERT_EQ(footer->warningsShown().size(), 2);
    EXPECT_EQ(footer->warningsHeaderText(), "2 things to check");
    ASSERT_NE(footer->dismissAllButton(), nullptr);
    footer->dismissAllButton()->click();
    settle();
    EXPECT_TRUE(footer->warningsShown().isEmpty());
    // The same texts again stay away; a new one comes back alone, without the header line.
    report.padded = {{"Stem 2", 0.5}, {"Stem 3", 1.25}, {"Stem 1", 2.0}};
    model->setStemReport(report);
    settle();
    ASSERT_EQ(footer->warningsShown().size(), 1);
    EXPECT_TRUE(footer->warningsHeaderText().isEmpty());
    footer->dismissButton(0)->click();
    settle();
    EXPECT_TRUE(footer->warningsShown().isEmpty());
    // The row's second line reads the report's peak for its stem.
    report.stems = {{"Stem 1", 0.0, -6.26, std::nullopt}};
    model->setStemReport(report);
    settle();
    EXPECT_EQ(row(0).secondLineText(), "peak -6.3 dBFS");
    EXPECT_EQ(row(1).secondLineText(), "Stem 2.wav");

    // An open editor stays under its own row when the order changes.
    const model::Uuid second = model->stems()[1].id;
    state().setExpandedStems({second});
    settle();
    ASSERT_NE(card().editorFor(second), nullptr);
    auto order = card().listOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[2], card().editorFor(second));
    auto reordered = model->stems();
    std::swap(reordered[0], reordered[1]);
    std::swap(reordered[1], reordered[2]);
    model->setStems(reordered);
    settle();
    order = card().listOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(static_cast<StemRow*>(order[0])->stemID(), second);
    EXPECT_EQ(order[1], card().editorFor(second));
    // Its tabs: choosing Repair is remembered for the stem and retitles the section.
    card().editorFor(second)->tabButton(main::StemEditorTab::repair)->click();
    settle();
    EXPECT_EQ(card().editorFor(second)->selectedTab(), main::StemEditorTab::repair);
}


}  // namespace stems_card_test
}  // namespace velmar::ui::studio::stems
