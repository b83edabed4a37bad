// The Stems tab in the real main window over a real model without an engine: the header's chips
// and pills against the stem limit, the trims and the monitor marks; the recheck pill on the manual
// clock; the row's trim with its one undo step, reset, dimming and remove item; the rename commit
// rules; the footer's tiles and warnings; an open editor that follows its row; the file panels'
// messages through a fake panel.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "settings/history_controller.h"
#include "settings/settings_store.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/studio/stems/stem_compression_section.h"
#include "ui/studio/stems/stem_editor_chips.h"
#include "ui/studio/stems/stem_editor_panel.h"
#include "ui/studio/stems/stem_eq_section.h"
#include "ui/studio/stems/stem_saturation_section.h"
#include "ui/studio/stems/stems_card.h"
#include "ui/studio/tone/band_handle.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_curve_view.h"
#include "ui/studio/stems/stems_rules.h"
#include "view_test.h"

namespace velmar::ui::studio::stems {
namespace stems_card_test {

// A quarter second of a quiet tone: the song the window shows while the stems are set directly.
void writeSong(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 11025));
    for (size_t i = 0; i < frames.size() / 2; ++i) frames[2 * i] = frames[2 * i + 1] = 0.2f * float(std::sin(double(i) * 0.0157));
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

model::Stem stem(const std::string& name, double gain = 0.0) {
    model::Stem s;
    s.id = model::Uuid::random();
    s.name = name;
    s.gainDB = gain;
    s.url = QUrl::fromLocalFile(QStringLiteral("/tmp/%1.wav").arg(QString::fromStdString(name)));
    s.sourceURL = s.url;
    s.eq = model::Stem::defaultEQ(s.id);
    return s;
}

std::vector<model::Stem> stems(int count) {
    std::vector<model::Stem> out;
    for (int i = 0; i < count; ++i) out.push_back(stem("Stem " + std::to_string(i + 1)));
    return out;
}

class StemsCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories([this](const StemFilePanel& panel) {
            panels.push_back(panel);
            return std::vector<std::string>{};
        });
        auto made = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{},
                                                        std::move(hooks));
        view = made.get();
        widget = std::move(made);
        show(*view, QSize(1280, 900));
        const QString path = dir.filePath("Song.wav");
        writeSong(path);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        model->setStems(stems(3));
        view->state().setSelectedProcessingTab(main::ProcessingTab::stems);
        settle();
    }
    void TearDown() override {
        widget.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            view->flush();
            view->mainScreen()->flush();
            if (auto* c = view->mainScreen()->findChild<StemsCard*>()) c->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    StemsCard& card() const {
        auto* found = view->mainScreen()->findChild<StemsCard*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    StemRow& row(int i) const { return *card().rows().at(size_t(i)); }
    main::MainWindowState& state() const { return view->state(); }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    void setGains(const std::vector<double>& gains) {
        auto all = model->stems();
        for (size_t i = 0; i < gains.size(); ++i) all[i].gainDB = gains[i];
        model->setStems(all);
        settle();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<QWidget> widget;
    main::ContentView* view = nullptr;
    std::vector<StemFilePanel> panels;
};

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


// ---- The stem editor ----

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
    a.analyzerChip()->click();
    settle();
    EXPECT_FALSE(a.analyzerOn());
    EXPECT_EQ(a.analyzerChip()->look().trailing, "Off");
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

}  // namespace stems_card_test
}  // namespace velmar::ui::studio::stems
