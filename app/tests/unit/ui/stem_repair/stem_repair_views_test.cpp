// The stem repair views on their own over a model holding a stem session without an engine: the
// rules as tables (grid columns, dial texts and steps, entry, option readouts, the history
// editor's words and checks, the finding line, the spectrogram area's map, the resonance label),
// then the tool grid and its dials, the advanced options over the draft, the history row and its
// editor on a private copy, the workbench card and the spectral selection drag.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/stem_repair/stem_editor_pieces.h"
#include "ui/stem_repair/stem_repair_advanced_controls.h"
#include "ui/stem_repair/stem_repair_history.h"
#include "ui/stem_repair/stem_repair_rules.h"
#include "ui/stem_repair/stem_repair_tool_grid.h"
#include "ui/stem_repair/stem_repair_workbench_view.h"
#include "ui/stem_repair/stem_spectral_selection_overlay.h"
#include "ui/viz/repair_spectrogram_view.h"
#include "view_test.h"

namespace velmar::ui::stems {
namespace stem_repair_views_test {

using model::StemRepair;
using model::StemRepairTool;

// The default locale for one scope.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

const QLocale US(QLocale::English, QLocale::UnitedStates);
const QLocale GERMAN(QLocale::German, QLocale::Germany);

TEST(StemRepairRulesTest, TheGridTakesFiveColumnsFrom650AndTwoFrom280) {
    const std::vector<std::pair<double, int>> table{{0, 1}, {279, 1}, {280, 2}, {649, 2}, {650, 5}, {700, 5}, {1400, 5}};
    for (const auto& [width, columns] : table) EXPECT_EQ(stemRepairGridColumns(width), columns) << width;
    EXPECT_EQ(stemRepairGridColumns(STEM_REPAIR_GRID_START_WIDTH), 5);
}

TEST(StemRepairRulesTest, TheKnobShowsOffUpToTheEngagedLawAndRoundedPercentsAbove) {
    const std::vector<std::pair<double, const char*>> table{
        {0.0, "OFF"}, {0.005, "OFF"}, {0.006, "1%"}, {0.37, "37%"}, {0.5, "50%"}, {1.0, "100%"}};
    for (const auto& [amount, text] : table) EXPECT_EQ(stemRepairKnobText(amount), QString::fromUtf8(text)) << amount;
    EXPECT_EQ(stemRepairKnobTitle(StemRepairTool::spectral), QStringLiteral("SPECTRAL REPAIR"));
    EXPECT_EQ(stemRepairKnobTitle(StemRepairTool::deClick), QStringLiteral("DE-CLICK"));
    EXPECT_EQ(stemRepairAmountAccessibleName(StemRepairTool::deClick), QStringLiteral("De-Click amount"));
    EXPECT_EQ(stemRepairOptionsAccessibleName(StemRepairTool::deClick), QStringLiteral("De-Click options"));
}

TEST(StemRepairRulesTest, AKnobPositionIsStoredInHundredthsHalvesUp) {
    const std::vector<std::pair<double, double>> table{{0.374, 0.37}, {0.375, 0.38}, {0.37, 0.37}, {0.004, 0.0},
                                                       {0.005, 0.01}, {1.0, 1.0},   {0.0, 0.0}};
    for (const auto& [position, stored] : table) EXPECT_DOUBLE_EQ(stemRepairStoredAmount(position), stored) << position;
}

TEST(StemRepairRulesTest, TypedPercentsAreReadWithAPointInAnyLocale) {
    for (const QLocale& locale : {US, GERMAN}) {
        const DefaultLocale scope(locale);
        const auto scale = stemRepairEntryScale();
        ASSERT_TRUE(scale.normalized("45").has_value());
        EXPECT_DOUBLE_EQ(*scale.normalized("45"), 0.45);
        ASSERT_TRUE(scale.normalized("45%").has_value());
        EXPECT_DOUBLE_EQ(*scale.normalized("45%"), 0.45);
        EXPECT_DOUBLE_EQ(scale.normalized("12.5").value_or(-1), 0.125);
        EXPECT_FALSE(scale.normalized("12,5").has_value());
        EXPECT_FALSE(scale.normalized("101").has_value());
    }
}

TEST(StemRepairRulesTest, OptionReadoutsHaveOneFractionDigitInTheLocale) {
    EXPECT_EQ(stemRepairOptionValueText(0.5, US), QStringLiteral("0.5"));
    EXPECT_EQ(stemRepairOptionValueText(5200, US), QStringLiteral("5,200.0"));
    EXPECT_EQ(stemRepairOptionValueText(-0.13, US), QStringLiteral("-0.1"));
    EXPECT_EQ(stemRepairOptionValueText(0.5, GERMAN), QStringLiteral("0,5"));
    EXPECT_EQ(stemRepairHarmonicsLabel(8), QStringLiteral("Harmonics: 8"));
}

TEST(StemRepairRulesTest, TheResonanceLabelTurnsToKilohertzAt1000) {
    const DefaultLocale scope(GERMAN);
    const std::vector<std::pair<double, const char*>> table{
        {999.4, "999 Hz"}, {999.6, "1000 Hz"}, {1000, "1.0 kHz"}, {12345, "12.3 kHz"}, {40, "40 Hz"}};
    for (const auto& [hz, text] : table) EXPECT_EQ(resonanceHzLabel(hz), QString::fromUtf8(text)) << hz;
}

TEST(StemRepairRulesTest, TheEditorTruncatesItsPercentWhereTheDialRounds) {
    // 0.29 × 100 is just below 29 in double arithmetic.
    EXPECT_EQ(stemRepairEditorPercentText(0.29), QStringLiteral("28%"));
    EXPECT_EQ(stemRepairKnobText(0.29), QStringLiteral("29%"));
    EXPECT_EQ(stemRepairEditorPercentText(0.0), QStringLiteral("0%"));
    EXPECT_EQ(stemRepairEditorPercentText(0.999), QStringLiteral("99%"));
    EXPECT_EQ(stemRepairEditorPercentText(1.0), QStringLiteral("100%"));
}

TEST(StemRepairRulesTest, BypassAndEnableFollowTheRecordsEnabledFlag) {
    model::StemRepairRecord record;
    EXPECT_EQ(stemRepairBypassTitle(record), QStringLiteral("Bypass"));
    const auto off = stemRepairToggledRecord(record);
    EXPECT_EQ(off.enabled, std::optional<bool>(false));
    EXPECT_EQ(stemRepairBypassTitle(off), QStringLiteral("Enable"));
    const auto on = stemRepairToggledRecord(off);
    EXPECT_EQ(on.enabled, std::optional<bool>(true));
    EXPECT_EQ(stemRepairBypassTitle(on), QStringLiteral("Bypass"));
}

TEST(StemRepairRulesTest, TheEditorOpensOnTheFirstEngagedTool) {
    StemRepair noise;
    noise.deNoise = 0.4;
    EXPECT_EQ(stemRepairEditorStartTool(noise), StemRepairTool::deNoise);
    StemRepair idle;
    idle.deClick = 0.005;
    idle.deEss = 0.004;
    EXPECT_EQ(stemRepairEditorStartTool(idle), StemRepairTool::deClick);
    StemRepair two;
    two.deEss = 0.3;
    two.deHum = 0.2;
    EXPECT_EQ(stemRepairEditorStartTool(two), StemRepairTool::deHum);
    StemRepair dropout;
    dropout.setAmount(StemRepairTool::dropout, 0.2);
    EXPECT_EQ(stemRepairEditorStartTool(dropout), StemRepairTool::dropout);
}

TEST(StemRepairRulesTest, WholeStemOffGivesTheFirstSecondOrTheShorterStem) {
    StemRepair repair;
    EXPECT_TRUE(stemRepairWholeStem(repair));
    setStemRepairWholeStem(repair, false, 0.5);
    EXPECT_EQ(repair.regionStart, std::optional<double>(0.0));
    EXPECT_EQ(repair.regionEnd, std::optional<double>(0.5));
    setStemRepairWholeStem(repair, false, 12.0);
    EXPECT_EQ(repair.regionEnd, std::optional<double>(1.0));
    setStemRepairWholeStem(repair, true, 12.0);
    EXPECT_FALSE(repair.regionStart.has_value());
    EXPECT_FALSE(repair.regionEnd.has_value());
    StemRepair endOnly;
    endOnly.regionEnd = 2.0;
    EXPECT_FALSE(stemRepairWholeStem(endOnly));
}

TEST(StemRepairRulesTest, UpdateNeedsSettingsThatValidateAndAStemThatIsFree) {
    struct Case {
        const char* name;
        std::optional<double> start, end;
        double duration;
        bool busy;
        bool allowed;
    };
    const std::vector<Case> table{
        {"whole stem", std::nullopt, std::nullopt, 10, false, true},
        {"15 ms stem, whole stem off", 0.0, 0.015, 0.015, false, false},
        {"start 3, end 2: ordered to 2…3", 3.0, 2.0, 10, false, true},
        {"2.00 to 2.01 is not a passage", 2.0, 2.01, 10, false, false},
        {"2.00 to 2.03 is", 2.0, 2.03, 10, false, true},
        {"only an end", std::nullopt, 2.0, 10, false, false},
        {"beyond the stem", 9.0, 11.0, 10, false, false},
        {"busy stem", std::nullopt, std::nullopt, 10, true, false},
    };
    for (const Case& c : table) {
        StemRepair repair;
        repair.deClick = 0.5;
        repair.regionStart = c.start;
        repair.regionEnd = c.end;
        EXPECT_EQ(stemRepairUpdateAllowed(repair, c.duration, c.busy), c.allowed) << c.name;
    }
    StemRepair ordered;
    ordered.deClick = 0.5;
    ordered.regionStart = 3.0;
    ordered.regionEnd = 2.0;
    const auto validated = ordered.validated(10);
    ASSERT_TRUE(validated.has_value());
    EXPECT_EQ(validated->regionStart, std::optional<double>(2.0));
    EXPECT_EQ(validated->regionEnd, std::optional<double>(3.0));
}

TEST(StemRepairRulesTest, PassageFieldsReadTheLocalesDecimals) {
    EXPECT_EQ(stemRepairSecondsEntry(QStringLiteral("2,5"), GERMAN), std::optional<double>(2.5));
    EXPECT_EQ(stemRepairSecondsEntry(QStringLiteral("2.5"), US), std::optional<double>(2.5));
    EXPECT_FALSE(stemRepairSecondsEntry(QStringLiteral("two"), US).has_value());
    EXPECT_FALSE(stemRepairSecondsEntry(QStringLiteral("inf"), US).has_value());
    EXPECT_EQ(stemRepairSecondsText(2.5, GERMAN), QStringLiteral("2,5"));
    EXPECT_EQ(stemRepairEditorTitle(QStringLiteral("Vocals")), QStringLiteral("Edit Repair · Vocals"));
}

TEST(StemRepairRulesTest, AFindingShowsTwoDecimalsAndATruncatedConfidence) {
    model::RepairFinding finding;
    finding.tool = model::RepairTool::deClick;
    finding.start = 3.1;
    finding.confidence = 0.876;
    EXPECT_EQ(stemFindingLine(finding, US), QStringLiteral("DE-CLICK · 3.10 s · 87% confidence"));
    EXPECT_EQ(stemFindingLine(finding, GERMAN), QStringLiteral("DE-CLICK · 3,10 s · 87% confidence"));
    EXPECT_EQ(stemFindingsTitle(3), QStringLiteral("Repair candidates · 3"));
    EXPECT_EQ(stemSpectrumToggleTitle(false), QStringLiteral("Spectral Selection"));
    EXPECT_EQ(stemSpectrumToggleTitle(true), QStringLiteral("Hide Spectrum"));
}

model::RepairSpectrogram spectrogram(double fMin, double fMax, double start, double end) {
    model::RepairSpectrogram s;
    s.fMin = fMin;
    s.fMax = fMax;
    s.regionStart = start;
    s.regionEnd = end;
    return s;
}

TEST(StemSpectralMapTest, ADragSetsThePassageAndTheBandInEitherDirection) {
    const auto map = StemSpectralMap::of(spectrogram(30, 16000, 10, 20), 400, 160);
    StemRepair draft;
    for (const auto& [from, to] : {std::pair{QPointF(100, 40), QPointF(300, 120)}, std::pair{QPointF(300, 120), QPointF(100, 40)}}) {
        const auto dragged = stemSpectralDragged(draft, map, from, to);
        ASSERT_TRUE(dragged.has_value());
        EXPECT_DOUBLE_EQ(dragged->regionStart.value_or(-1), 12.5);
        EXPECT_DOUBLE_EQ(dragged->regionEnd.value_or(-1), 17.5);
        ASSERT_TRUE(dragged->options.has_value());
        // 30 · (16000/30)^0.75 = 3329.43 and 30 · (16000/30)^0.25 = 144.169.
        EXPECT_NEAR(dragged->options->tuning.spectralHigh, 3329.43, 0.01);
        EXPECT_NEAR(dragged->options->tuning.spectralLow, 144.169, 0.001);
        // A draft without options gets the full default set and Spectral Repair at 0.5.
        EXPECT_DOUBLE_EQ(dragged->options->tuning.spectralAmount, 0.5);
        EXPECT_DOUBLE_EQ(dragged->options->essHz, 5200.0);
        EXPECT_DOUBLE_EQ(dragged->options->clipThresholdDB, -0.13);
    }
}

TEST(StemSpectralMapTest, ADragOutsideTheAreaIsClampedToTheSpectrogram) {
    const auto map = StemSpectralMap::of(spectrogram(30, 16000, 10, 20), 400, 160);
    const auto dragged = stemSpectralDragged(StemRepair{}, map, QPointF(-50, -30), QPointF(520, 400));
    ASSERT_TRUE(dragged.has_value());
    EXPECT_DOUBLE_EQ(*dragged->regionStart, 10.0);
    EXPECT_DOUBLE_EQ(*dragged->regionEnd, 20.0);
    EXPECT_NEAR(dragged->options->tuning.spectralLow, 30.0, 1e-9);
    EXPECT_NEAR(dragged->options->tuning.spectralHigh, 16000.0, 1e-6);
    const auto vertical = stemSpectralDragged(StemRepair{}, map, QPointF(200, 10), QPointF(200, 150));
    ASSERT_TRUE(vertical.has_value());
    EXPECT_DOUBLE_EQ(*vertical->regionStart, 15.0);
    EXPECT_DOUBLE_EQ(*vertical->regionEnd, 15.0);
    EXPECT_FALSE(stemSpectralDragged(StemRepair{}, StemSpectralMap::of(spectrogram(30, 16000, 10, 20), 0, 160),
                                     QPointF(0, 0), QPointF(10, 10)).has_value());
}

TEST(StemSpectralMapTest, DegenerateSpectrogramsKeepTheirEdgesApart) {
    const auto zero = StemSpectralMap::of(spectrogram(0, 8000, 4, 4), 100, 100);
    EXPECT_DOUBLE_EQ(zero.frequencyAt(100), 1.0);
    EXPECT_DOUBLE_EQ(zero.span, 0.001);
    EXPECT_DOUBLE_EQ(zero.timeAt(100), 4.001);
    const auto flat = StemSpectralMap::of(spectrogram(50, 40, 0, 1), 100, 100);
    EXPECT_DOUBLE_EQ(flat.frequencyAt(0), 51.0);
    EXPECT_DOUBLE_EQ(flat.frequencyAt(100), 50.0);
}

TEST(StemSpectralMapTest, AnEngagedSpectralAmountStaysAndTheRectangleFollowsTheDraft) {
    const auto map = StemSpectralMap::of(spectrogram(30, 16000, 10, 20), 400, 160);
    StemRepair engaged;
    engaged.setAmount(StemRepairTool::spectral, 0.3);
    const auto dragged = stemSpectralDragged(engaged, map, QPointF(100, 40), QPointF(300, 120));
    EXPECT_DOUBLE_EQ(dragged->options->tuning.spectralAmount, 0.3);

    EXPECT_FALSE(stemSpectralSelectionRect(StemRepair{}, map).has_value());
    const auto rect = stemSpectralSelectionRect(*dragged, map);
    ASSERT_TRUE(rect.has_value());
    EXPECT_NEAR(rect->left(), 100, 1e-6);
    EXPECT_NEAR(rect->right(), 300, 1e-6);
    EXPECT_NEAR(rect->top(), 40, 1e-6);
    EXPECT_NEAR(rect->bottom(), 120, 1e-6);
    StemRepair inverted = *dragged;
    inverted.options->tuning.spectralLow = 5000;
    inverted.options->tuning.spectralHigh = 200;
    EXPECT_DOUBLE_EQ(stemSpectralSelectionRect(inverted, map)->height(), 1.0);
    // Without options the band is 100 Hz to 10 kHz.
    StemRepair plain;
    plain.regionStart = 12.5;
    plain.regionEnd = 12.5;
    const auto thin = stemSpectralSelectionRect(plain, map);
    EXPECT_DOUBLE_EQ(thin->width(), 1.0);
    EXPECT_NEAR(thin->top(), map.yOf(10000), 1e-9);
    EXPECT_NEAR(thin->bottom(), map.yOf(100), 1e-9);
}

model::Stem stem(const std::string& name) {
    model::Stem s;
    s.id = model::Uuid::random();
    s.name = name;
    s.url = QUrl::fromLocalFile(QStringLiteral("/tmp/velmar-stem-repair-views-%1.wav").arg(QString::fromStdString(name)));
    s.sourceURL = s.url;
    s.eq = model::Stem::defaultEQ(s.id);
    return s;
}

class StemRepairViewsTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        QLocale::setDefault(US);
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        model->setStems({stem("Drums"), stem("Vocals"), stem("Bass")});
        model->setStemDurations({{vocals().id, 10.0}});
    }
    void TearDown() override {
        widgets.clear();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        QLocale::setDefault(QLocale::c());
        ViewTest::TearDown();
    }
    model::Stem vocals() const { return model->stems()[1]; }
    StemRepair draft() const { return model->stemRepair(vocals()); }
    void setDraft(const StemRepair& repair) {
        model->modifyStemRepairDraft([&](auto& table) { table[vocals().id] = repair; });
    }
    template <class W>
    W& own(W* widget) {
        widgets.emplace_back(widget);
        return *widget;
    }
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            scheduler().advanceMs(60);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::vector<std::unique_ptr<QWidget>> widgets;
};

TEST_F(StemRepairViewsTest, TheGridFollowsItsWidthAcrossBothColumnLaws) {
    auto& grid = own(new StemRepairToolGrid(*model, vocals()));
    EXPECT_DOUBLE_EQ(grid.measuredWidth(), 700.0);
    EXPECT_EQ(grid.columns(), 5);
    ASSERT_EQ(grid.dials().size(), 10u);
    EXPECT_EQ(grid.dials().front()->tool(), StemRepairTool::deClick);
    EXPECT_EQ(grid.dials().back()->tool(), StemRepairTool::dropout);
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{649, 2}, {650, 5}, {279, 1}, {280, 2}}) {
        show(grid, QSize(width, 900));
        EXPECT_EQ(grid.measuredWidth(), width);
        EXPECT_EQ(grid.columns(), columns) << width;
    }
    // With five columns De-Noise starts the second row, below De-Click.
    show(grid, QSize(900, 600));
    EXPECT_EQ(grid.dial(StemRepairTool::deNoise)->x(), grid.dial(StemRepairTool::deClick)->x());
    EXPECT_GT(grid.dial(StemRepairTool::deNoise)->y(), grid.dial(StemRepairTool::deClick)->y());
    for (auto* dial : grid.dials()) EXPECT_EQ(dial->knob()->display(), QStringLiteral("OFF")) << int(dial->tool());
}

TEST_F(StemRepairViewsTest, TheKnobStoresHundredthsAndTypedPercents) {
    auto& grid = own(new StemRepairToolGrid(*model, vocals()));
    show(grid, QSize(800, 600));
    kit::Knob* knob = grid.dial(StemRepairTool::deClick)->knob();
    EXPECT_EQ(knob->accessibleName(), QStringLiteral("De-Click amount"));
    Q_EMIT knob->valueEdited(0.374);
    EXPECT_DOUBLE_EQ(draft().deClick, 0.37);
    EXPECT_EQ(knob->display(), QStringLiteral("37%"));
    Q_EMIT knob->valueEdited(0.375);
    EXPECT_DOUBLE_EQ(draft().deClick, 0.38);
    EXPECT_TRUE(knob->commitEntry(QStringLiteral("45%")));
    EXPECT_DOUBLE_EQ(draft().deClick, 0.45);
    EXPECT_EQ(knob->display(), QStringLiteral("45%"));
    EXPECT_TRUE(knob->commitEntry(QStringLiteral("12")));
    EXPECT_DOUBLE_EQ(draft().deClick, 0.12);
    knob->resetToDefault(true);
    EXPECT_DOUBLE_EQ(draft().deClick, 0.0);
    EXPECT_EQ(knob->display(), QStringLiteral("OFF"));
    // Spectral Repair reads the option set's tuning; a change made elsewhere shows on refresh.
    StemRepair spectral;
    spectral.setAmount(StemRepairTool::spectral, 0.4);
    setDraft(spectral);
    grid.flush();
    EXPECT_EQ(grid.dial(StemRepairTool::spectral)->knob()->display(), QStringLiteral("40%"));
    EXPECT_EQ(grid.dial(StemRepairTool::dropout)->knob()->display(), QStringLiteral("OFF"));
}

TEST_F(StemRepairViewsTest, OptionsOpensThePopoverOverTheDraftAndAMeasurementClosesItFirst) {
    auto& grid = own(new StemRepairToolGrid(*model, vocals()));
    show(grid, QSize(800, 600));
    StemRepairDial* dial = grid.dial(StemRepairTool::deNoise);
    EXPECT_EQ(dial->optionsButton()->accessibleName(), QStringLiteral("De-Noise options"));
    EXPECT_EQ(dial->blurb()->text(), QStringLiteral("Steady broadband hiss"));
    EXPECT_FALSE(dial->advanced());
    dial->optionsButton()->click();
    ASSERT_TRUE(dial->advanced());
    StemRepairAdvancedControls* controls = dial->advancedControls();
    ASSERT_NE(controls, nullptr);
    Q_EMIT controls->slider(QStringLiteral("Maximum reduction (dB)"))->valueEdited(0.5);
    EXPECT_DOUBLE_EQ(draft().options->tuning.noiseMaxDB, 18.0);
    // Learning needs a passage the model checks; the popover is closed before it starts.
    controls->actionButton()->click();
    EXPECT_FALSE(dial->advanced());
    EXPECT_EQ(dial->advancedControls(), nullptr);
    settle();
}

TEST_F(StemRepairViewsTest, DeHumsChoiceWritesTheBaseWithoutCreatingOptions) {
    // A draft as a pass saved before options existed (the fresh draft has them).
    EXPECT_TRUE(draft().options.has_value());
    setDraft(StemRepair{});
    StemRepairAdvancedControls& controls =
        own(new StemRepairAdvancedControls(StemRepairTool::deHum, model->stemRepairBinding(vocals()), {}, {}));
    ASSERT_NE(controls.choice(), nullptr);
    EXPECT_EQ(controls.choice()->accessibleName(), QStringLiteral("Mains frequency"));
    EXPECT_TRUE(controls.upgradeNote()->isVisibleTo(&controls));
    controls.choice()->pill(2)->click();
    EXPECT_DOUBLE_EQ(draft().humBaseHz, 60.0);
    EXPECT_FALSE(draft().options.has_value());
    // The stepper writes the complete, sanitized option set.
    controls.harmonics()->setValue(11);
    ASSERT_TRUE(draft().options.has_value());
    EXPECT_EQ(draft().options->humHarmonics, 11);
    EXPECT_DOUBLE_EQ(draft().options->essHz, 5200.0);
    EXPECT_TRUE(draft().options->tuning.humDynamic);
    EXPECT_FALSE(controls.upgradeNote()->isVisibleTo(&controls));
}

TEST_F(StemRepairViewsTest, TheClipThresholdShowsOneDigitButKeepsItsValueUntilMoved) {
    StemRepairAdvancedControls& controls =
        own(new StemRepairAdvancedControls(StemRepairTool::deClip, model->stemRepairBinding(vocals()), {}, [] {}));
    EXPECT_EQ(controls.sliderValueText(QStringLiteral("Threshold (dBFS)")), QStringLiteral("-0.1"));
    ASSERT_NE(controls.actionButton(), nullptr);
    EXPECT_EQ(controls.actionButton()->title(), QStringLiteral("Detect Clipping Threshold"));
    controls.toggle(QStringLiteral("Tonal reconstruction"))->click();
    ASSERT_TRUE(draft().options.has_value());
    EXPECT_TRUE(draft().options->tuning.clipIterative);
    EXPECT_DOUBLE_EQ(draft().options->clipThresholdDB, -0.13);
    // Half way along −12…0.
    Q_EMIT controls.slider(QStringLiteral("Threshold (dBFS)"))->valueEdited(0.5);
    EXPECT_DOUBLE_EQ(draft().options->clipThresholdDB, -6.0);
    EXPECT_EQ(controls.sliderValueText(QStringLiteral("Threshold (dBFS)")), QStringLiteral("-6.0"));
}

TEST_F(StemRepairViewsTest, ClearRemovesOnlyTheLearnedProfile) {
    StemRepair repair;
    repair.options = model::StemRepairOptions{};
    repair.options->tuning.noiseMaxDB = 12;
    repair.options->noiseProfile = QByteArray(R"({"floors":[[0.1,0.2,0.3]],"sample_rate":48000})");
    ASSERT_TRUE(model::StemRepairOptions::validProfile(*repair.options->noiseProfile));
    setDraft(repair);
    int learned = 0;
    StemRepairAdvancedControls& controls = own(new StemRepairAdvancedControls(
        StemRepairTool::deNoise, model->stemRepairBinding(vocals()), [&learned] { ++learned; }, {}));
    ASSERT_NE(controls.learnedProfileLine(), nullptr);
    EXPECT_TRUE(controls.learnedProfileLine()->isVisibleTo(&controls));
    EXPECT_EQ(controls.actionButton()->title(), QStringLiteral("Learn Noise from Selection"));
    controls.actionButton()->click();
    EXPECT_EQ(learned, 1);
    controls.clearProfileButton()->click();
    ASSERT_TRUE(draft().options.has_value());
    EXPECT_FALSE(draft().options->noiseProfile.has_value());
    EXPECT_DOUBLE_EQ(draft().options->tuning.noiseMaxDB, 12.0);
    EXPECT_FALSE(controls.learnedProfileLine()->isVisibleTo(&controls));
}

model::StemRepairRecord record(const StemRepair& repair, std::optional<bool> enabled = std::nullopt) {
    model::StemRepairRecord r;
    r.id = model::Uuid::random();
    r.repair = repair;
    r.enabled = enabled;
    return r;
}

TEST_F(StemRepairViewsTest, TheEditorOpensOnTheUsedToolAndTruncatesItsAmount) {
    StemRepair noise;
    noise.deNoise = 0.4;
    StemRepairHistoryEditor& onNoise = own(new StemRepairHistoryEditor(*model, vocals(), record(noise)));
    EXPECT_EQ(onNoise.tool(), StemRepairTool::deNoise);
    EXPECT_EQ(onNoise.toolPicker()->currentText(), QStringLiteral("De-Noise"));
    EXPECT_EQ(onNoise.advancedControls()->tool(), StemRepairTool::deNoise);
    // Neither measurement exists on a pass already applied.
    EXPECT_EQ(onNoise.advancedControls()->actionButton(), nullptr);
    StemRepair dial;
    dial.deClick = stemRepairStoredAmount(0.29);
    StemRepairHistoryEditor& onClick = own(new StemRepairHistoryEditor(*model, vocals(), record(dial)));
    EXPECT_EQ(onClick.tool(), StemRepairTool::deClick);
    EXPECT_EQ(onClick.amountText()->text(), QStringLiteral("28%"));
    EXPECT_EQ(stemRepairKnobText(dial.deClick), QStringLiteral("29%"));
    EXPECT_EQ(onClick.windowModality(), Qt::WindowModal);
}

TEST_F(StemRepairViewsTest, TheEditorsPassageChecksGateUpdateRepair) {
    model->setStemDurations({{vocals().id, 0.015}});
    StemRepair click;
    click.deClick = 0.5;
    StemRepairHistoryEditor& editor = own(new StemRepairHistoryEditor(*model, vocals(), record(click)));
    EXPECT_TRUE(editor.wholeStemToggle()->isChecked());
    EXPECT_TRUE(editor.updateButton()->isEnabled());
    EXPECT_FALSE(editor.passageFields()->isVisibleTo(&editor));
    editor.wholeStemToggle()->click();
    EXPECT_EQ(editor.record().repair.regionEnd, std::optional<double>(0.015));
    EXPECT_FALSE(editor.updateButton()->isEnabled());
    EXPECT_TRUE(editor.passageFields()->isVisibleTo(&editor));
    editor.wholeStemToggle()->click();
    EXPECT_TRUE(editor.updateButton()->isEnabled());
    // A job on the stem holds the update back while it runs.
    model->modifyStemRepairBusy([&](auto& busy) { busy.insert(vocals().id); });
    EXPECT_FALSE(editor.updateButton()->isEnabled());
    model->modifyStemRepairBusy([&](auto& busy) { busy.clear(); });
    EXPECT_TRUE(editor.updateButton()->isEnabled());

    model->setStemDurations({{vocals().id, 10.0}});
    StemRepairHistoryEditor& typed = own(new StemRepairHistoryEditor(*model, vocals(), record(click)));
    typed.wholeStemToggle()->click();
    for (const auto& [start, end, allowed] : std::vector<std::tuple<QString, QString, bool>>{
             {"3", "2", true}, {"2.00", "2.01", false}, {"2", "2.5", true}}) {
        typed.startField()->setText(start);
        Q_EMIT typed.startField()->editingFinished();
        typed.endField()->setText(end);
        Q_EMIT typed.endField()->editingFinished();
        EXPECT_EQ(typed.updateButton()->isEnabled(), allowed) << start.toStdString() << " " << end.toStdString();
    }
    StemRepair endOnly = click;
    endOnly.regionEnd = 2.0;
    StemRepairHistoryEditor& half = own(new StemRepairHistoryEditor(*model, vocals(), record(endOnly)));
    EXPECT_FALSE(half.passageFields()->isVisibleTo(&half));
    EXPECT_FALSE(half.wholeStemToggle()->isChecked());
    EXPECT_FALSE(half.updateButton()->isEnabled());
}

TEST_F(StemRepairViewsTest, CancelAfterOptionEditsLeavesTheStoredRecord) {
    StemRepair click;
    click.deClick = 0.5;
    const auto stored = record(click);
    auto withHistory = model->stems();
    withHistory[1].repairHistory = {stored};
    model->setStems(withHistory);
    auto& row = own(new StemRepairHistoryActions(*model, vocals(), stored));
    row.edit();
    ASSERT_NE(row.editor(), nullptr);
    StemRepairHistoryEditor* editor = row.editor();
    Q_EMIT editor->advancedControls()->slider(QStringLiteral("Sensitivity"))->valueEdited(0.9);
    editor->enabledToggle()->click();
    ASSERT_TRUE(editor->record().repair.options.has_value());
    EXPECT_EQ(editor->record().enabled, std::optional<bool>(false));
    editor->cancelButton()->click();
    settle();
    EXPECT_FALSE(row.editing());
    EXPECT_EQ(vocals().repairHistory, std::vector<model::StemRepairRecord>{stored});
    EXPECT_TRUE(model->stemRepairBusy().empty());
}

TEST_F(StemRepairViewsTest, RemoveAsksFirstAndItsCancelChangesNothing) {
    StemRepair click;
    click.deClick = 0.5;
    const auto stored = record(click);
    auto withHistory = model->stems();
    withHistory[1].repairHistory = {stored};
    model->setStems(withHistory);
    auto& row = own(new StemRepairHistoryActions(*model, vocals(), stored));
    EXPECT_EQ(row.bypassButton()->title(), QStringLiteral("Bypass"));
    EXPECT_EQ(row.removeButton()->accessibleName(), QStringLiteral("Remove repair"));
    row.removeButton()->click();
    ASSERT_TRUE(row.removing());
    QMessageBox* question = row.removeQuestion();
    EXPECT_EQ(question->text(), QStringLiteral("Remove This Repair?"));
    EXPECT_EQ(question->informativeText(), QStringLiteral("Later repairs will be rebuilt. You can undo the change."));
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QStringLiteral("Cancel")) cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    settle();
    EXPECT_FALSE(row.removing());
    EXPECT_EQ(vocals().repairHistory, std::vector<model::StemRepairRecord>{stored});
    EXPECT_TRUE(model->stemRepairBusy().empty());
    // The row's title follows the record the host hands in.
    row.setRecord(stemRepairToggledRecord(stored));
    EXPECT_EQ(row.bypassButton()->title(), QStringLiteral("Enable"));
}

TEST_F(StemRepairViewsTest, TheWorkbenchShowsOnlyAScanOfTheCurrentFile) {
    auto& bench = own(new StemRepairWorkbenchView(*model, vocals()));
    show(bench, QSize(700, 500));
    EXPECT_FALSE(bench.findingsSection()->isVisibleTo(&bench));
    EXPECT_FALSE(bench.spectrumSection()->isVisibleTo(&bench));
    EXPECT_EQ(bench.spectrumButton()->title(), QStringLiteral("Spectral Selection"));
    const std::string file = vocals().url.toLocalFile().toStdString();
    model->modifyStemRepairScanSources([&](auto& t) { t[vocals().id] = file; });
    model->modifyStemRepairFindings([&](auto& t) { t[vocals().id] = {}; });
    bench.flush();
    EXPECT_TRUE(bench.findingsSection()->isVisibleTo(&bench));
    EXPECT_TRUE(bench.noFindingsCaption()->isVisibleTo(&bench));
    EXPECT_EQ(bench.noFindingsCaption()->text(), QStringLiteral("No confident repair candidates found."));

    model::RepairFinding finding;
    finding.tool = model::RepairTool::deClick;
    finding.start = 3.1;
    finding.end = 3.2;
    finding.confidence = 0.876;
    finding.detail = "Isolated click";
    model->modifyStemRepairFindings([&](auto& t) { t[vocals().id] = {finding}; });
    bench.flush();
    EXPECT_FALSE(bench.noFindingsCaption()->isVisibleTo(&bench));
    EXPECT_EQ(bench.findingsHeader()->title(), QStringLiteral("Repair candidates · 1"));
    EXPECT_TRUE(bench.findingRows().empty());
    EXPECT_EQ(bench.findingsHeader()->systemImage(), std::optional<QString>(QStringLiteral("chevron.right")));
    bench.setFindingsExpanded(true);
    EXPECT_EQ(bench.findingsHeader()->systemImage(), std::optional<QString>(QStringLiteral("chevron.down")));
    EXPECT_EQ(bench.findingsHeader()->title(), QStringLiteral("Repair candidates · 1"));
    ASSERT_EQ(bench.findingRows().size(), 1u);
    EXPECT_EQ(bench.findingRows()[0]->line()->text(), QStringLiteral("DE-CLICK · 3.10 s · 87% confidence"));

    // A scan of a file the stem no longer plays is not shown at all.
    model->modifyStemRepairScanSources([&](auto& t) { t[vocals().id] = file + ".old"; });
    bench.flush();
    EXPECT_FALSE(bench.findingsSection()->isVisibleTo(&bench));
    // A job on the stem disables the action row.
    model->modifyStemRepairBusy([&](auto& busy) { busy.insert(vocals().id); });
    bench.flush();
    EXPECT_FALSE(bench.actionRow()->isEnabled());
}

void drag(QWidget& widget, QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

TEST_F(StemRepairViewsTest, DraggingTheOverlayTargetsSpectralRepairOnTheDraft) {
    auto& overlay = own(new StemSpectralSelectionOverlay(*model, vocals(), spectrogram(30, 16000, 10, 20)));
    show(overlay, QSize(400, 160));
    EXPECT_EQ(overlay.accessibleName(), QStringLiteral("Drag to select a time and frequency repair patch"));
    EXPECT_FALSE(overlay.selectionRect().has_value());
    drag(overlay, QPointF(300, 120), QPointF(100, 40));
    const StemRepair dragged = draft();
    EXPECT_DOUBLE_EQ(dragged.regionStart.value_or(-1), 12.5);
    EXPECT_DOUBLE_EQ(dragged.regionEnd.value_or(-1), 17.5);
    ASSERT_TRUE(dragged.options.has_value());
    EXPECT_NEAR(dragged.options->tuning.spectralLow, 144.169, 0.001);
    EXPECT_NEAR(dragged.options->tuning.spectralHigh, 3329.43, 0.01);
    EXPECT_DOUBLE_EQ(dragged.amount(StemRepairTool::spectral), 0.5);
    ASSERT_TRUE(overlay.selectionRect().has_value());
    EXPECT_NEAR(overlay.selectionRect()->left(), 100, 1e-6);
    // A move shorter than 2 points is not a drag.
    setDraft(StemRepair{});
    drag(overlay, QPointF(50, 50), QPointF(51, 51));
    EXPECT_FALSE(draft().regionStart.has_value());
}

TEST_F(StemRepairViewsTest, TheSpectrumSectionLaysTheOverlayOnTheStemsSpectrogram) {
    model->modifyStemRepairSpectrograms([&](auto& t) { t[vocals().id] = spectrogram(30, 16000, 10, 20); });
    auto& bench = own(new StemRepairWorkbenchView(*model, vocals()));
    show(bench, QSize(700, 500));
    EXPECT_FALSE(bench.refreshSpectrumButton()->isVisibleTo(&bench));
    bench.toggleSpectrum();
    settle();
    bench.flush();
    EXPECT_TRUE(bench.spectrumShown());
    EXPECT_EQ(bench.spectrumButton()->title(), QStringLiteral("Hide Spectrum"));
    EXPECT_TRUE(bench.refreshSpectrumButton()->isVisibleTo(&bench));
    EXPECT_EQ(bench.spectrogramView()->height(), 160);
    ASSERT_NE(bench.overlay(), nullptr);
    EXPECT_EQ(bench.overlay()->size(), bench.spectrogramView()->size());
    EXPECT_TRUE(bench.overlay()->isEnabled());
    bench.toggleSpectrum();
    EXPECT_EQ(bench.spectrumButton()->title(), QStringLiteral("Spectral Selection"));
    EXPECT_FALSE(bench.spectrumSection()->isVisibleTo(&bench));
}

TEST_F(StemRepairViewsTest, TheCapsuleButtonKeepsItsPaddings) {
    auto& revert = own(new StemCapsuleButton(QStringLiteral("Revert All"), 14, 7));
    auto& reset = own(new StemCapsuleButton(QStringLiteral("Reset"), 11, 5));
    EXPECT_GT(revert.sizeHint().width(), reset.sizeHint().width());
    EXPECT_EQ(revert.sizeHint().height() - reset.sizeHint().height(), 4);
    EXPECT_EQ(revert.accessibleName(), QStringLiteral("Revert All"));
}

}  // namespace stem_repair_views_test
}  // namespace velmar::ui::stems
