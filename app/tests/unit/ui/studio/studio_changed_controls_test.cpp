// The changed-controls list and its rows over a real model without an engine: the header and the
// empty state, the Tone note, typed values (units, kHz, the typographic minus, out-of-range
// refusals), one undo step a drag or reset, and the toolbar's differences popover.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/studio_changed_controls.h"
#include "ui/studio/studio_comparison_differences_view.h"
#include "ui/studio/studio_processor_toolbar.h"
#include "view_test.h"

namespace velmar::ui::studio {
namespace {

using model::StudioABSlot;
using model::StudioProcessor;

class StudioChangedControlsTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        list = std::make_unique<StudioChangedControls>(*model, [this] { ++showAll; });
        show(*list, QSize(700, 500));
    }
    void TearDown() override {
        list.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    settings::SettingsStore& s() { return model->settings(); }
    void settle() {
        list->flush();
        QCoreApplication::processEvents();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    static QStringList texts(QWidget* root) {
        QStringList out;
        for (auto* label : root->findChildren<kit::TextLabel*>())
            if (label->isVisibleTo(root)) out << label->text();
        return out;
    }
    // A moved Tone band: the first bell-type band at the given gain.
    std::string moveBand(double gain) {
        auto bands = s().eqBands();
        for (auto& band : bands)
            if (!band.isFilter()) {
                band.enabled = true;
                band.gain = gain;
                s().setEqBands(bands);
                return "eq-" + band.id;
            }
        return {};
    }
    std::string lowPass() {
        auto bands = s().eqBands();
        for (auto& band : bands)
            if (band.type == model::EQBandType::lowpass) {
                band.enabled = true;
                band.freq = 18000.0;
                s().setEqBands(bands);
                return "eq-" + band.id;
            }
        return {};
    }
    StudioChangedControlRow* typeInto(const std::string& id, const QString& text) {
        StudioChangedControlRow* row = list->row(id);
        if (!row) return nullptr;
        row->beginEditing();
        row->valueField()->setText(text);
        row->commit();
        settle();
        return list->row(id);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<StudioChangedControls> list;
    int showAll = 0;
};

TEST_F(StudioChangedControlsTest, ABypassedSectionShowsTheHeaderTheEmptyStateAndForToneItsNote) {
    list->setProcessor(StudioProcessor::dynamics);
    settle();
    ASSERT_FALSE(list->rows().empty());
    s().setDynamicsEnabled(false);
    settle();
    EXPECT_TRUE(list->rows().empty());
    const QStringList shown = texts(list.get());
    for (const QString& text : {QStringLiteral("Changed controls"),
                                QString::fromUtf8("Non-neutral moves \u00b7 Bypassed tools hidden"),
                                QStringLiteral("No non-neutral moves"),
                                QStringLiteral("This section is neutral or bypassed. Open All controls to make an "
                                               "adjustment.")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join('|').toStdString();
    EXPECT_FALSE(list->toneNote()->isVisibleTo(list.get()));
    EXPECT_EQ(list->allControlsChip()->title(), "All controls");
    QTest::mouseClick(list->allControlsChip(), Qt::LeftButton);
    EXPECT_EQ(showAll, 1);
    list->setProcessor(StudioProcessor::tone);
    settle();
    EXPECT_TRUE(texts(list.get()).contains(
        QStringLiteral("Mix EQ controls. Prepared Stem EQ edits remain in the Stem EQ editor.")));
}

TEST_F(StudioChangedControlsTest, MovingTwoToneControlsListsBothRows) {
    list->setProcessor(StudioProcessor::tone);
    const std::string band = moveBand(2.0);
    const std::string filter = lowPass();
    settle();
    ASSERT_EQ(list->rows().size(), 2u);
    EXPECT_NE(list->row(band), nullptr);
    EXPECT_NE(list->row(filter), nullptr);
    EXPECT_FALSE(list->emptyState()->isVisibleTo(list.get()));
    EXPECT_TRUE(list->toneNote()->isVisibleTo(list.get()));
}

TEST_F(StudioChangedControlsTest, AHiddenListCatchesUpWhenShownAgain) {
    list->setProcessor(StudioProcessor::stereo);
    settle();
    ASSERT_EQ(list->row("width"), nullptr);
    list->hide();
    s().setWidthPct(130.0);
    settle();
    list->show();
    QCoreApplication::processEvents();
    EXPECT_NE(list->row("width"), nullptr);
}

TEST_F(StudioChangedControlsTest, TypedFrequenciesTakeKilohertzAndRefuseAShortUnit) {
    list->setProcessor(StudioProcessor::tone);
    const std::string filter = lowPass();
    settle();
    const auto frequency = [&] {
        for (const auto& band : s().eqBands())
            if (band.type == model::EQBandType::lowpass) return band.freq;
        return 0.0;
    };
    StudioChangedControlRow* row = typeInto(filter, QStringLiteral("1.5khz"));
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(frequency(), 1500.0, 1e-6);
    EXPECT_EQ(row->editor(), nullptr);

    row->beginEditing();
    row->valueField()->setText(QStringLiteral("1.5k"));
    const size_t before = undoSteps();
    EXPECT_FALSE(row->commit());
    EXPECT_EQ(undoSteps(), before);
    EXPECT_NEAR(frequency(), 1500.0, 1e-6);
    ASSERT_NE(row->editor(), nullptr);
    EXPECT_TRUE(row->hint().startsWith(QStringLiteral("Enter a value within ")));
    EXPECT_EQ(row->valueField()->text(), "1.5k");
    // A valid entry then closes it, and the next opening shows the plain range hint.
    row->valueField()->setText(QStringLiteral("2000 Hz"));
    EXPECT_TRUE(row->commit());
    QCoreApplication::processEvents();
    EXPECT_NEAR(frequency(), 2000.0, 1e-6);
    settle();
    row = list->row(filter);
    row->beginEditing();
    EXPECT_TRUE(row->hint().startsWith(QStringLiteral("Range: ")));
}

TEST_F(StudioChangedControlsTest, PercentEntriesAndTheTypographicMinus) {
    list->setProcessor(StudioProcessor::dynamics);
    s().setImpactLowAttack(0.2);
    settle();
    ASSERT_NE(typeInto("impact-0", QStringLiteral("50%")), nullptr);
    EXPECT_NEAR(s().impactLowAttack(), 0.5, 1e-9);
    s().setImpactLowAttack(0.2);
    settle();
    ASSERT_NE(typeInto("impact-0", QStringLiteral("50")), nullptr);
    EXPECT_NEAR(s().impactLowAttack(), 0.5, 1e-9);
    ASSERT_NE(typeInto("impact-0", QString::fromUtf8("\u221230")), nullptr);
    EXPECT_NEAR(s().impactLowAttack(), -0.3, 1e-9);

    // A 0…100 % row refuses 120 rather than clamping it.
    s().setBassControlMaxReductionDB(6.0);
    s().setBassControlAmount(0.4);
    settle();
    StudioChangedControlRow* leveler = list->row("leveler");
    ASSERT_NE(leveler, nullptr);
    leveler->beginEditing();
    leveler->valueField()->setText(QStringLiteral("120"));
    EXPECT_FALSE(leveler->commit());
    EXPECT_DOUBLE_EQ(s().bassControlAmount(), 0.4);
    // A squared amount takes its percentage: 25 stores a quarter.
    s().setCompression(0.5);
    settle();
    ASSERT_NE(typeInto("compression", QStringLiteral("25")), nullptr);
    EXPECT_NEAR(s().compression(), 0.25, 1e-9);
}

TEST_F(StudioChangedControlsTest, ADragIsOneUndoStepAndAResetIsOneAndRemovesTheRow) {
    list->setProcessor(StudioProcessor::stereo);
    s().setWidthPct(150.0);
    settle();
    StudioChangedControlRow* row = list->row("width");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->slider(), nullptr);
    const size_t before = undoSteps();
    Q_EMIT row->slider()->editStarted();
    for (double p : {0.6, 0.65, 0.7}) Q_EMIT row->slider()->valueEdited(p);
    Q_EMIT row->slider()->editFinished();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(s().widthPct(), 140.0);
    settle();
    row = list->row("width");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->resetButton(), Qt::LeftButton);
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_DOUBLE_EQ(s().widthPct(), 100.0);
    settle();
    EXPECT_EQ(list->row("width"), nullptr);
}

TEST_F(StudioChangedControlsTest, OnOffRowsHaveNoSliderAndADisabledValueButton) {
    list->setProcessor(StudioProcessor::loudness);
    settle();
    StudioChangedControlRow* row = list->row("delivery");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slider(), nullptr);
    EXPECT_FALSE(row->valueButton()->isEnabled());
    EXPECT_EQ(row->valueButton()->text(), QString::fromStdString(s().target().label));
    EXPECT_EQ(row->resetButton()->accessibleName(), "Bypass Delivery loudness");
}

TEST_F(StudioChangedControlsTest, TheDifferencesViewListsLinesOrTheSameSentence) {
    StudioComparisonDifferencesView same(StudioProcessor::tone, {});
    EXPECT_TRUE(texts(&same).contains(
        QStringLiteral("A and B have the same control values. Select B and make an adjustment to compare.")));
    EXPECT_TRUE(texts(&same).contains(QStringLiteral("Tone comparison")));
    StudioComparisonDifferencesView listed(StudioProcessor::stereo,
                                           {{"Global Width", "Global Width", "100%", "125%"}});
    const QStringList shown = texts(&listed);
    for (const char* text : {"Stereo comparison", "CONTROL", "Stereo A", "Stereo B", "Global Width", "125%"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(shown.contains(
        QStringLiteral("A and B have the same control values. Select B and make an adjustment to compare.")));
}

TEST_F(StudioChangedControlsTest, TheToolbarsDifferencesButtonOpensTheRealDifferences) {
    main::MainWindowState state(*prefs, false);
    StudioProcessorToolbar toolbar(*model, state, [] {});
    show(toolbar, QSize(1100, 60));
    toolbar.setProcessor(StudioProcessor::stereo);
    QTest::mouseClick(toolbar.slotButton(StudioABSlot::b), Qt::LeftButton);
    s().setWidthPct(125.0);
    toolbar.flush();
    EXPECT_EQ(toolbar.differencesButton()->title(), "1 difference");
    QTest::mouseClick(toolbar.differencesButton(), Qt::LeftButton);
    ASSERT_NE(toolbar.differencesPopover(), nullptr);
    auto* view = toolbar.differencesPopover()->findChild<StudioComparisonDifferencesView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->differences(),
              (std::vector<model::StudioComparisonDifference>{{"Global Width", "Global Width", "100%", "125%"}}));
    toolbar.differencesPopover()->dismiss();
}

}  // namespace
}  // namespace velmar::ui::studio
