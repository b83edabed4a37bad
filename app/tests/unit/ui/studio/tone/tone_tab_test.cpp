// The Studio Tone tab in the main window over a real model without an engine: the switch between
// the mix EQ and the Stem EQ, the detached notice, the plot height, the reference open panel; the
// Spectrum Match panel's chips, knobs and captures and its graph; the Stem EQ card before and
// after a preparation (the state set as a preparation leaves it, its audio never installed) and
// in the Stem EQ window.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "model/processing/analyzer_space.h"
#include "shell/studio_views.h"
#include "shell/tool_window_controller.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/text.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/window_header.h"
#include "ui/studio/studio_workspace.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_curve_view.h"
#include "ui/studio/tone/spectrum_match_panel.h"
#include "ui/studio/tone/stereo_stem_eq_card.h"
#include "ui/studio/tone/tone_processing_content.h"
#include "ui/studio/tone/tone_tab.h"
#include "ui/tools/tool_window_store.h"
#include "view_test.h"

namespace velmar::ui::tone {
namespace {

using main::ContentView;
using main::ProcessingTab;
using model::StereoStemTarget;
using Control = SpectrumMatchPanel::Control;

// A stereo sine of `seconds` at `rate` and `amplitude`.
void writeSine(const QString& path, double seconds, int rate = 44100, float amplitude = 0.2f) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * rate * seconds));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = amplitude * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
        frames[2 * i] = v;
        frames[2 * i + 1] = v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

// The model with the stem EQ's audio never loaded: a state set here stays as set.
class ToneTabModel final : public document::AppModel {
public:
    using AppModel::AppModel;

protected:
    void installStereoStemEQAudio() override {}
};

// Four flat targets as a preparation leaves them.
model::StereoStemEQState preparedState() {
    model::StereoStemEQState state;
    state.model = "htdemucs";
    state.enabled = true;
    for (const char* name : {"Vocals", "Drums", "Bass", "Other"}) {
        model::Stem source;
        source.id = model::Uuid::random();
        source.name = name;
        source.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + QString::fromLatin1(name) + QStringLiteral(".wav"));
        source.sourceURL = source.url;
        source.eq = model::Stem::defaultEQ(source.id);
        state.sources.push_back(source);
    }
    return state;
}

class ToneTabTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<ToneTabModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        store = std::make_unique<tools::ToolWindowStore>(*model);
        // A window that goes when closed, as the real ones leave the registry.
        store->setWindowFactory([](tools::ToolWindow, tools::ToolWindowStore&) {
            auto* window = new QWidget;
            window->setAttribute(Qt::WA_DeleteOnClose);
            return window;
        });
    }
    void TearDown() override {
        view.reset();
        store.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void open(bool withSong = true) {
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories([this](const studio::stems::StemFilePanel& panel) {
            prompts.push_back(panel.prompt);
            return chosen;
        });
        view = std::make_unique<ContentView>(*model, store.get(), false, main::ContentController::Actions{}, std::move(hooks));
        show(*view, QSize(1280, 880));
        if (withSong) {
            const QString path = dir.filePath("Song.wav");
            writeSine(path, 3.0);
            model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        }
        view->state().setSelectedProcessingTab(ProcessingTab::tone);
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            view->flush();
            view->mainScreen()->flush();
            if (tab()) tab()->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    void finishCapture() {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        settle();
    }
    studio::StudioWorkspace* workspace() const {
        return qobject_cast<studio::StudioWorkspace*>(view->mainScreen()->studioWorkspace());
    }
    ToneTab* tab() const { return workspace() ? workspace()->toneTab() : nullptr; }
    SpectrumMatchPanel* panel() const { return tab()->spectrumMatch(); }
    const model::SpectrumMatchSettings& match() const { return model->settings().precision().match; }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<ToneTabModel> model;
    std::unique_ptr<tools::ToolWindowStore> store;
    std::unique_ptr<ContentView> view;
    std::vector<std::string> chosen;
    std::vector<QString> prompts;
};

TEST(ToneTabPlotHeight, TheStandardHeightFollowsTheViewportWithinItsBounds) {
    struct Case {
        double viewport;
        bool focus;
        double standard;
    };
    // Focus: viewport - 285 within 230..460; otherwise viewport - 390 within 230..340.
    const Case cases[] = {
        {900, true, 460}, {900, false, 340}, {500, true, 230}, {500, false, 230},
        {700, true, 415}, {700, false, 310}, {745, true, 460}, {744, true, 459},
        {730, false, 340}, {729, false, 339}, {515, true, 230}, {516, true, 231},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(toneStandardPlotHeight(c.viewport, c.focus), c.standard) << c.viewport << " " << c.focus;
    }
}

TEST_F(ToneTabTest, TheHostSwitchesEditorsSizesThePlotAndLoadsAReferenceThroughThePanel) {
    open();
    ASSERT_NE(tab(), nullptr);
    // The Tone layer is the tab: the mix EQ (card, then Spectrum Match) under the switch.
    EXPECT_EQ(tab()->editor(), ToneTab::Editor::mixEQ);
    EXPECT_TRUE(tab()->switcher()->isVisible());
    EXPECT_TRUE(tab()->mixEQ()->isVisible());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(workspace()->toneContent(), tab()->mixEQ());
    EXPECT_TRUE(tab()->mixEQ()->inputs().analyzerActive);
    // The changed-controls filter stops the mix EQ's analyzer.
    view->state().setStudioChangedOnly(true);
    settle();
    EXPECT_FALSE(tab()->mixEQ()->inputs().analyzerActive);
    view->state().setStudioChangedOnly(false);

    // The plot: Focus on a 900-point viewport gives 460 before the size scaling, 340 without.
    const model::AnalyzerSpace size = model::AnalyzerPreferences::shared().size(QStringLiteral("Tone"));
    view->state().setWorkspaceViewportHeight(900);
    view->state().setProcessorFocused(true);
    settle();
    EXPECT_DOUBLE_EQ(tab()->mixEQ()->plotHeight(), model::height(size, 460, 900, 180));
    view->state().setProcessorFocused(false);
    settle();
    EXPECT_DOUBLE_EQ(tab()->mixEQ()->plotHeight(), model::height(size, 340, 900, 180));
    EXPECT_DOUBLE_EQ(tab()->mixEQ()->inputs().plotHeight, tab()->mixEQ()->plotHeight());

    // Stem EQ: the card with the same plot height, the mix EQ's analyzer stopped; no undo step.
    const QSize switchSize = tab()->switchButton(true)->sizeHint();
    const bool couldUndo = model->canUndo();
    tab()->switchButton(true)->click();
    settle();
    EXPECT_TRUE(view->state().showStereoStemEQ());
    EXPECT_EQ(tab()->editor(), ToneTab::Editor::stemEQ);
    EXPECT_TRUE(tab()->stemEQCard()->isVisible());
    EXPECT_FALSE(tab()->mixEQ()->isVisible());
    EXPECT_FALSE(tab()->mixEQ()->inputs().analyzerActive);
    EXPECT_DOUBLE_EQ(tab()->stemEQCard()->plotHeight(), tab()->mixEQ()->plotHeight());
    EXPECT_TRUE(tab()->stemEQCard()->analyzerActive());
    EXPECT_EQ(model->canUndo(), couldUndo);
    // Its window open: the notice instead of a second editor; "Return here" closes the window.
    store->show(tools::ToolWindow::stemEQ);
    settle();
    ASSERT_TRUE(store->openTools().contains(tools::ToolWindow::stemEQ));
    EXPECT_EQ(tab()->editor(), ToneTab::Editor::detachedNotice);
    EXPECT_TRUE(tab()->detachedNoticeCard()->isVisible());
    EXPECT_FALSE(tab()->stemEQCard()->isVisible());
    EXPECT_EQ(tab()->detachedNotice()->text(), QStringLiteral("Stem EQ is open in a separate window"));
    tab()->detachedNotice()->returnChip()->click();
    settle();
    EXPECT_EQ(tab()->editor(), ToneTab::Editor::stemEQ);
    tab()->switchButton(false)->click();
    settle();
    EXPECT_EQ(tab()->editor(), ToneTab::Editor::mixEQ);
    // Repainting a choice keeps the buttons' size.
    EXPECT_EQ(tab()->switchButton(true)->sizeHint(), switchSize);

    // "Load": a cancelled panel loads nothing; a chosen file becomes the reference ("Replace").
    ASSERT_NE(panel()->loadChip(), nullptr);
    EXPECT_EQ(panel()->loadChip()->title(), QStringLiteral("Load"));
    panel()->loadChip()->click();
    settle();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], QStringLiteral("Load Reference"));
    EXPECT_FALSE(model->referenceURL());
    const QString reference = dir.filePath("Reference.wav");
    writeSine(reference, 3.0);
    chosen = {reference.toStdString()};
    panel()->loadChip()->click();
    settle();
    EXPECT_EQ(model->referenceURL(), reference.toStdString());
    EXPECT_EQ(panel()->loadChip()->title(), QStringLiteral("Replace"));
}

TEST_F(ToneTabTest, WithoutASongTheAnalyzerRestsAndNoPassageCanBeCaptured) {
    open(false);
    ASSERT_NE(tab(), nullptr);
    EXPECT_FALSE(tab()->mixEQ()->inputs().analyzerActive);
    EXPECT_FALSE(panel()->captureChip(0)->isEnabled());
    EXPECT_FALSE(panel()->captureChip(1)->isEnabled());
    EXPECT_EQ(panel()->loadChip()->title(), QStringLiteral("Load"));
    EXPECT_FALSE(panel()->expanded());
    EXPECT_TRUE(panel()->body()->isHidden());
    // The Stem EQ without a song: Prepare shown and disabled.
    tab()->switchButton(true)->click();
    settle();
    EXPECT_FALSE(tab()->stemEQCard()->prepareButton()->isEnabled());
}

TEST_F(ToneTabTest, SpectrumMatchKnobsCapturesOnOffAndClear) {
    open();
    SpectrumMatchPanel* p = panel();
    EXPECT_FALSE(p->expanded());
    p->showChip()->click();
    settle();
    EXPECT_TRUE(p->expanded());
    EXPECT_EQ(p->showChip()->title(), QStringLiteral("Hide"));
    EXPECT_EQ(p->message()->text(), SpectrumMatchPanel::EXPLANATION);
    EXPECT_TRUE(p->captureChip(0)->isEnabled());
    EXPECT_FALSE(p->captureChip(1)->isEnabled()) << "no reference";
    EXPECT_FALSE(p->onOffChip()->isEnabled());
    EXPECT_TRUE(p->graph()->scene().showsHint);

    // Typed entries, each one undo step; the bounds keep an octave apart.
    ASSERT_TRUE(p->knob(Control::amount)->commitEntry(QStringLiteral("25")));
    EXPECT_DOUBLE_EQ(match().amount, 0.25);
    ASSERT_TRUE(p->knob(Control::maxChange)->commitEntry(QStringLiteral("4.5")));
    EXPECT_DOUBLE_EQ(match().limitDB, 4.5);
    ASSERT_TRUE(p->knob(Control::highBound)->commitEntry(QStringLiteral("5000")));
    ASSERT_TRUE(p->knob(Control::lowBound)->commitEntry(QStringLiteral("3000")));
    settle();
    EXPECT_DOUBLE_EQ(match().lowHz, 3000.0);
    EXPECT_DOUBLE_EQ(match().highHz, 6000.0);
    EXPECT_EQ(p->knob(Control::highBound)->display(), QStringLiteral("6.0 kHz"));
    ASSERT_TRUE(p->knob(Control::lowBound)->commitEntry(QStringLiteral("80")));
    EXPECT_DOUBLE_EQ(match().lowHz, 80.0);
    model->undo();
    settle();
    EXPECT_DOUBLE_EQ(match().lowHz, 3000.0);
    p->knob(Control::maxChange)->resetToDefault(false);
    p->knob(Control::highBound)->resetToDefault(false);
    settle();
    EXPECT_EQ(p->knob(Control::maxChange)->display(), QStringLiteral("\u00b13.0 dB"));
    EXPECT_EQ(p->knob(Control::highBound)->display(), QStringLiteral("16.0 kHz"));
    EXPECT_DOUBLE_EQ(match().highHz, 16000.0);

    // A start past the end of the 3 s song: captured from 2 s before the end.
    p->startField(0)->setText(QStringLiteral("10"));
    Q_EMIT p->startField(0)->textEdited(QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(p->sourceStart(), 10.0);
    p->captureChip(0)->click();
    EXPECT_EQ(p->message()->text(), QStringLiteral("Capturing source passage\u2026"));
    EXPECT_FALSE(p->captureChip(0)->isEnabled());
    EXPECT_FALSE(p->clearChip()->isEnabled());
    finishCapture();
    EXPECT_EQ(p->message()->text(), QStringLiteral("Source captured \u00b7 2.0 seconds"));
    EXPECT_EQ(p->status(0)->text(), QStringLiteral("2.0 s captured"));
    EXPECT_EQ(p->status(1)->text(), QStringLiteral("Not captured"));
    EXPECT_FALSE(p->onOffChip()->isEnabled()) << "one snapshot";
    EXPECT_FALSE(p->graph()->scene().showsHint);
    EXPECT_FALSE(p->graph()->scene().source.empty());
    EXPECT_TRUE(p->graph()->scene().curve.empty());

    // A reference at 4000 Hz cannot be captured; nothing changes.
    const QString low = dir.filePath("Low.wav");
    writeSine(low, 1.0, 4000);
    model->loadReference(low.toStdString());
    settle();
    const model::SpectrumMatchSettings before = match();
    p->captureChip(1)->click();
    finishCapture();
    EXPECT_EQ(p->message()->text(), QStringLiteral("Capture failed: This audio cannot be captured."));
    EXPECT_EQ(match(), before);

    // A quieter reference of the same tone: both captured, the switch offered; on expands.
    const QString reference = dir.filePath("Reference.wav");
    writeSine(reference, 3.0, 44100, 0.05f);
    model->loadReference(reference.toStdString());
    settle();
    p->captureChip(1)->click();
    finishCapture();
    ASSERT_TRUE(match().reference);
    EXPECT_EQ(p->message()->text(), QStringLiteral("Reference captured \u00b7 3.0 seconds"));
    ASSERT_TRUE(p->onOffChip()->isEnabled());
    p->setExpanded(false);
    p->onOffChip()->click();
    settle();
    EXPECT_TRUE(match().enabled);
    EXPECT_TRUE(p->expanded());
    EXPECT_EQ(p->graph()->scene().curve.size(), 64u);

    // Clear: off, the five defaults, no snapshots, the message kept.
    const QString message = p->message()->text();
    p->clearChip()->click();
    settle();
    EXPECT_EQ(match(), model::SpectrumMatchSettings{});
    EXPECT_EQ(p->message()->text(), message);
    EXPECT_EQ(p->knob(Control::amount)->display(), QStringLiteral("40%"));
    EXPECT_EQ(p->knob(Control::smoothing)->display(), QStringLiteral("65%"));
    EXPECT_EQ(p->knob(Control::lowBound)->display(), QStringLiteral("40 Hz"));
    EXPECT_FALSE(p->onOffChip()->isEnabled());
    model->undo();
    settle();
    EXPECT_TRUE(match().enabled);
}

TEST_F(ToneTabTest, APanelOverAStoredSnapshotOpensExpanded) {
    model::PrecisionSettings precision = model->settings().precision();
    precision.match.source = model::SpectrumSnapshot{std::vector<double>(64, -30.0), 12.0};
    model->settings().setPrecision(precision);
    open(false);
    EXPECT_TRUE(panel()->expanded());
    EXPECT_EQ(panel()->status(0)->text(), QStringLiteral("12.0 s captured"));
}

TEST(CaptureStart, TypedStartsParseInTheCLocaleFiniteAndNotBelowZero) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12", 12.0}, {" 2.5 ", 2.5}, {"-3", 0.0}, {"0", 0.0}, {"1e1", 10.0},
        {"2,5", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"1e400", std::nullopt}, {"3s", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCaptureStart(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(captureStartText(0.0), QStringLiteral("0"));
    EXPECT_EQ(captureStartText(12.0), QStringLiteral("12"));
    EXPECT_EQ(captureStartText(2.54), QStringLiteral("2.5"));
}

// ---- The graph, probed ----

model::SpectrumSnapshot snapshot(std::vector<double> levels) { return model::SpectrumSnapshot{std::move(levels), 20.0}; }

// A tilted spectrum: -20 dB at the bottom band falling 0.5 dB a band.
std::vector<double> tilt(double offset) {
    std::vector<double> levels;
    for (int k = 0; k < 64; ++k) levels.push_back(-20.0 - 0.5 * k + offset);
    return levels;
}

TEST(SpectrumMatchGraph, LinesAreRelativeToTheirMedianAndTheCurveStaysWithinItsLimit) {
    const QSizeF size(630, 80);
    model::SpectrumMatchSettings s;
    SpectrumMatchScene scene = SpectrumMatchGraph::makeScene(s, size);
    EXPECT_TRUE(scene.showsHint);
    EXPECT_TRUE(scene.source.empty() && scene.reference.empty() && scene.curve.empty());
    const std::array<double, 5> grid{0, 20, 40, 60, 80};
    EXPECT_EQ(scene.gridY, grid);

    // One snapshot: its line only. The median of the tilt (index 32 of the sorted levels) is
    // -20 - 0.5 * 31 = -35.5 dB, so band k sits (k - 31) * 0.5 dB below the middle: 80 dB span.
    s.source = snapshot(tilt(0));
    scene = SpectrumMatchGraph::makeScene(s, size);
    EXPECT_FALSE(scene.showsHint);
    ASSERT_EQ(scene.source.size(), 64u);
    EXPECT_TRUE(scene.reference.empty() && scene.curve.empty());
    EXPECT_DOUBLE_EQ(scene.source[0].x(), 0.0);
    EXPECT_DOUBLE_EQ(scene.source[63].x(), 630.0);
    EXPECT_DOUBLE_EQ(scene.source[31].y(), 40.0);
    EXPECT_DOUBLE_EQ(scene.source[0].y(), 80.0 * (0.5 - 15.5 / 80.0));
    EXPECT_DOUBLE_EQ(scene.source[63].y(), 80.0 * (0.5 + 16.0 / 80.0));

    // Both, matching off: a flat middle line; a level offset draws identical lines.
    s.reference = snapshot(tilt(-17.0));
    scene = SpectrumMatchGraph::makeScene(s, size);
    ASSERT_EQ(scene.curve.size(), 64u);
    for (const QPointF& point : scene.curve) EXPECT_DOUBLE_EQ(point.y(), 40.0);
    EXPECT_EQ(scene.source, scene.reference);

    // On, amount 0.4, at most 3 dB: within the middle half of the height.
    std::vector<double> bright = tilt(0);
    for (int k = 32; k < 64; ++k) bright[k] += 12.0;
    s.reference = snapshot(bright);
    s.enabled = true;
    s.amount = 0.4;
    s.limitDB = 3.0;
    scene = SpectrumMatchGraph::makeScene(s, size);
    bool moved = false;
    for (const QPointF& point : scene.curve) {
        EXPECT_GE(point.y(), 20.0 - 1e-9);
        EXPECT_LE(point.y(), 60.0 + 1e-9);
        moved = moved || std::abs(point.y() - 40.0) > 1.0;
    }
    EXPECT_TRUE(moved);

    // A silent passage: a flat line, and the curve 64 zeros.
    s.source = snapshot(std::vector<double>(64, -200.0));
    scene = SpectrumMatchGraph::makeScene(s, size);
    for (const QPointF& point : scene.source) EXPECT_DOUBLE_EQ(point.y(), 40.0);
    const auto curve = s.curve();
    for (float c : curve) EXPECT_EQ(c, 0.0f);
    // Beyond the range: the edges; not a number: the bottom; no levels: no line.
    std::vector<double> odd(64, 0.0);
    odd[0] = 100.0;
    odd[1] = -100.0;
    odd[2] = std::nan("");
    const std::vector<QPointF> points = SpectrumMatchGraph::passagePoints(odd, size);
    EXPECT_DOUBLE_EQ(points[0].y(), 0.0);
    EXPECT_DOUBLE_EQ(points[1].y(), 80.0);
    EXPECT_DOUBLE_EQ(points[2].y(), 80.0);
    EXPECT_TRUE(SpectrumMatchGraph::passagePoints({}, size).empty());
}

// ---- The graph, shown ----

class SpectrumMatchGraphView : public testing::ViewTest {
protected:
    // Both passages, matching on at amount 0.4 and at most 3 dB: the curve of the bright reference
    // keeps to the middle half of the plot (+-3 dB of the +-6 dB height).
    static model::SpectrumMatchSettings matched() {
        model::SpectrumMatchSettings s;
        s.source = snapshot(tilt(0));
        std::vector<double> bright = tilt(0);
        for (int k = 32; k < 64; ++k) bright[k] += 12.0;
        s.reference = snapshot(bright);
        s.enabled = true;
        s.amount = 0.4;
        s.limitDB = 3.0;
        return s;
    }
    // Whether column `x` of the plot holds the source's blue about row `y` (the line's pen is 1.6
    // points wide, so it covers the row either side of a line through a row boundary).
    static bool blueAt(const QImage& image, int x, int y) {
        for (int row = y - 1; row <= y; ++row) {
            const QColor c = testing::probe(image, x, row);
            if (c.blue() - c.red() > 60) return true;
        }
        return false;
    }
};

TEST_F(SpectrumMatchGraphView, TheLinesFollowThePlotWhenItIsResized) {
    SpectrumMatchGraph graph;
    model::SpectrumMatchSettings s;
    // A flat passage: every level at its median, so the whole line runs through the middle row.
    s.source = snapshot(std::vector<double>(64, -30.0));
    graph.setSettings(s);
    show(graph, QSize(300, 146));
    show(graph, QSize(600, 146));
    const QWidget* plot = graph.plot();
    ASSERT_GT(plot->width(), 500);
    const double w = plot->width();
    const double h = plot->height();
    ASSERT_EQ(graph.scene().source.size(), 64u);
    EXPECT_DOUBLE_EQ(graph.scene().source.back().x(), w) << "the last band sits at the right edge";
    EXPECT_DOUBLE_EQ(graph.scene().source[31].y(), h / 2);
    EXPECT_DOUBLE_EQ(graph.scene().gridY[4], h);
    const QImage image = grab(*graph.plot(), QStringLiteral("wide"));
    const int middle = int(std::lround(h / 2));
    EXPECT_TRUE(blueAt(image, 10, middle));
    EXPECT_TRUE(blueAt(image, int(w) - 12, middle)) << "the line reaches the widened plot's right end";
    EXPECT_FALSE(blueAt(image, int(w) - 12, middle - 20));
}

TEST_F(SpectrumMatchGraphView, AKnobRepaintsTheCurvesRowsAndNothingElseOfThePlot) {
    SpectrumMatchGraph graph;
    model::SpectrumMatchSettings s = matched();
    graph.setSettings(s);
    show(graph, QSize(630, 146));
    QWidget* plot = graph.plot();
    const int h = plot->height();
    struct Case {
        const char* what;
        void (*edit)(model::SpectrumMatchSettings&);
        bool repaints;
        bool wholePlot;
    };
    const Case cases[] = {
        {"amount 0.8", [](model::SpectrumMatchSettings& m) { m.amount = 0.8; }, true, false},
        {"smoothing 0", [](model::SpectrumMatchSettings& m) { m.smoothing = 0.0; }, true, false},
        {"the same amount again", [](model::SpectrumMatchSettings& m) { m.amount = 0.8; }, false, false},
        // Off, the curve is 64 zeros whatever its bounds: nothing of the plot changes.
        {"off", [](model::SpectrumMatchSettings& m) { m.enabled = false; }, true, false},
        {"a bound while off", [](model::SpectrumMatchSettings& m) { m.lowHz = 200.0; }, false, false},
        {"on again", [](model::SpectrumMatchSettings& m) { m.enabled = true; }, true, false},
        {"a new source passage", [](model::SpectrumMatchSettings& m) { m.source = snapshot(tilt(-6.0)); }, true, true},
        {"a source tilted the other way",
         [](model::SpectrumMatchSettings& m) {
             std::vector<double> levels = tilt(0);
             std::reverse(levels.begin(), levels.end());
             m.source = snapshot(levels);
         },
         true, true},
    };
    for (const Case& c : cases) {
        testing::PaintProbe paints(plot);
        c.edit(s);
        graph.setSettings(s);
        QCoreApplication::processEvents();
        if (!c.repaints) {
            EXPECT_TRUE(paints.rects.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(paints.rects.empty()) << c.what;
        QRect painted;
        for (const QRect& r : paints.rects) painted |= r;
        if (c.wholePlot) {
            EXPECT_EQ(painted, plot->rect()) << c.what;
        } else {
            // Within 3 dB: rows h/4 to 3h/4, and the pen's pixels about them.
            EXPECT_GE(painted.top(), h / 4 - 3) << c.what;
            EXPECT_LE(painted.bottom(), 3 * h / 4 + 3) << c.what;
            EXPECT_EQ(painted.width(), plot->width()) << c.what;
        }
        EXPECT_TRUE(testing::screenMatchesFullRepaint(graph)) << c.what << ": a stale pixel of the curve was left";
    }
}

// The plot as its drawing steps lay it down, one after the other over the window's background:
// the rounded fill (its corners blended with what lies beneath), the five grid lines, each
// passage about its own median, the curve.
QImage drawnInPlace(const model::SpectrumMatchSettings& s, QSize size, kit::ColorScheme scheme) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kit::Theme::bg.resolve(scheme));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), 10, 10);
    p.fillPath(shape, kit::Theme::moduleFill.resolve(scheme));
    p.setPen(QPen(kit::Theme::stroke.resolve(scheme), 1));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(0, h * i / 4), QPointF(w, h * i / 4));
    const auto line = [&](const std::vector<double>& values, double scale, const QColor& color) {
        std::vector<QPointF> points;
        for (std::size_t k = 0; k < values.size(); ++k)
            points.emplace_back(w * double(k) / 63.0, h * std::clamp(0.5 - values[k] / scale, 0.0, 1.0));
        QPen pen(color, 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(points.data(), int(points.size()));
    };
    const auto relative = [](std::vector<double> levels) {
        std::vector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (double& level : levels) level -= median;
        return levels;
    };
    line(relative(s.source->levels), 80.0, QColor::fromRgbF(0.04f, 0.52f, 1.0f, 0.65f));
    line(relative(s.reference->levels), 80.0, kit::Theme::accent.withAlpha(0.65).toQColor());
    const auto curve = s.curve();
    line(std::vector<double>(curve.begin(), curve.end()), 12.0, kit::Theme::textPrimary.resolve(scheme));
    p.end();
    return image;
}

TEST_F(SpectrumMatchGraphView, ThePictureIsTheDrawingStepsLaidDownInPlaceInEitherScheme) {
    SpectrumMatchGraph graph;
    model::SpectrumMatchSettings s = matched();
    graph.setSettings(s);
    show(graph, QSize(630, 146));
    QWidget* plot = graph.plot();
    // The passages change between the schemes and the knob between the passages: every picture
    // kept for the ones before would show.
    struct Step {
        const char* what;
        kit::ColorScheme scheme;
        void (*edit)(model::SpectrumMatchSettings&);
    };
    const Step steps[] = {
        {"dark", kit::ColorScheme::dark, [](model::SpectrumMatchSettings&) {}},
        {"light", kit::ColorScheme::light, [](model::SpectrumMatchSettings&) {}},
        {"light, amount 1", kit::ColorScheme::light, [](model::SpectrumMatchSettings& m) { m.amount = 1.0; }},
        {"light, a new source", kit::ColorScheme::light,
         [](model::SpectrumMatchSettings& m) {
             std::vector<double> levels = tilt(0);
             std::reverse(levels.begin(), levels.end());
             m.source = snapshot(levels);
         }},
        {"dark again", kit::ColorScheme::dark, [](model::SpectrumMatchSettings&) {}},
    };
    for (const Step& step : steps) {
        forceScheme(step.scheme);
        step.edit(s);
        graph.setSettings(s);
        QCoreApplication::processEvents();
        const QImage shown = grabOpaque(*plot, QStringLiteral("plot"));
        const QImage expected = drawnInPlace(s, plot->size(), step.scheme);
        ASSERT_EQ(shown.size(), expected.size()) << step.what;
        EXPECT_EQ(testing::pixelsApart(shown, expected, QRegion(plot->rect()), 0), 0) << step.what;
    }
}

// ---- The Stem EQ card ----

TEST_F(ToneTabTest, StemEQCardPreparesThenEditsEachTargetLive) {
    const std::string helper = dir.filePath("helper.py").toStdString();
    bool installed = false;
    model->setStereoStemEQPlaces({[&] {
                                      bridge::StemEqRuntimeLocator found;
                                      if (installed) found.runtime = helper;
                                      found.helper = helper;
                                      return found;
                                  },
                                  [&] { return dir.filePath("prep").toStdString(); }});
    open();
    view->state().setShowStereoStemEQ(true);
    settle();
    StereoStemEQCard* card = tab()->stemEQCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_TRUE(card->preparation()->isVisible());
    EXPECT_EQ(card->preparationText()->text(), QStringLiteral("Prepare once. Then audition and EQ each target in real time."));
    // The shipped build: no runtime, Prepare disabled, with the note.
    EXPECT_TRUE(card->prepareButton()->isVisible());
    EXPECT_FALSE(card->prepareButton()->isEnabled());
    EXPECT_TRUE(card->runtimeNote()->isVisible());
    EXPECT_EQ(card->runtimeNote()->text(), QStringLiteral("This preview needs the local separation runtime. It is not yet included in the public app."));
    EXPECT_FALSE(card->stemEQChip()->isVisible());
    installed = true;
    model->setErrorMessage("");  // any document change refreshes the card
    settle();
    EXPECT_TRUE(card->prepareButton()->isEnabled());
    EXPECT_FALSE(card->runtimeNote()->isVisible());
    // Preparing: the other sentence, Cancel with the spinner, no Prepare.
    model->setIsPreparingStereoStemEQ(true);
    settle();
    EXPECT_EQ(card->preparationText()->text(),
              QStringLiteral("Preparing the whole song locally. Your current master stays unchanged."));
    EXPECT_TRUE(card->cancelButton()->isVisible());
    EXPECT_FALSE(card->prepareButton()->isVisible());
    // Cancel is an action button (quiet, compact), not a chip.
    const auto* cancelStyle = std::get_if<kit::VelmarActionButtonStyle>(&card->cancelButton()->buttonStyle());
    ASSERT_NE(cancelStyle, nullptr);
    EXPECT_EQ(*cancelStyle, (kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, true}));
    EXPECT_EQ(card->cancelButton()->text(), QStringLiteral("Cancel"));
    // A failure: the text below in the warning colour, Prepare offered again.
    model->setIsPreparingStereoStemEQ(false);
    model->setStereoStemEQError(std::string("Could not prepare Stem EQ. Preparation stopped; your audio and settings are unchanged."));
    settle();
    EXPECT_TRUE(card->errorText()->isVisible());
    EXPECT_EQ(card->errorText()->text().toStdString(), *model->stereoStemEQError());
    EXPECT_TRUE(card->prepareButton()->isVisible());
    EXPECT_TRUE(card->prepareButton()->isEnabled());

    // Prepared: the targets, the row of the edited one, no activity on flat curves.
    model->settings().setStereoStemEQ(preparedState());
    model->setStereoStemEQTarget(StereoStemTarget::vocals);
    settle();
    EXPECT_TRUE(card->prepared()->isVisible());
    EXPECT_FALSE(card->preparation()->isVisible());
    EXPECT_TRUE(card->stemEQChip()->isVisible());
    EXPECT_EQ(card->targetTitle()->text(), QStringLiteral("VOCALS \u00b7 LIVE EQ"));
    EXPECT_EQ(card->soloText(), QStringLiteral("Solo Vocals"));
    // The bypass chips name their scope: the whole Stem EQ, and the edited target.
    EXPECT_EQ(card->stemEQChip()->text(), QStringLiteral("Stem EQ \u00b7 On"));
    EXPECT_EQ(card->targetBypassChip()->text(), QStringLiteral("Vocals \u00b7 On"));
    EXPECT_EQ(card->targetBypassChip()->accessibleName(), QStringLiteral("Vocals EQ"));
    for (StereoStemTarget t : {StereoStemTarget::vocals, StereoStemTarget::drums, StereoStemTarget::bass, StereoStemTarget::other}) {
        EXPECT_FALSE(card->showsActivity(t));
    }
    EXPECT_TRUE(card->highPassRow()->isVisibleTo(card));
    EXPECT_TRUE(card->lowPassRow()->isVisibleTo(card));
    EXPECT_EQ(card->curve()->inputs().analyzerStemIndex, std::optional<int>(0));
    const QSize chipSize = card->targetChip(StereoStemTarget::drums)->sizeHint();

    // Solo: on, off again, moved by a chip, and any press ends delta; none is an undo step.
    const bool couldUndo = model->canUndo();
    model->setStereoStemEQDelta(true);
    card->soloButton()->click();
    EXPECT_EQ(model->stereoStemEQSolo(), StereoStemTarget::vocals);
    EXPECT_FALSE(model->stereoStemEQDelta());
    EXPECT_EQ(card->soloText(), QStringLiteral("Soloing Vocals"));
    card->soloButton()->click();
    EXPECT_FALSE(model->stereoStemEQSolo());
    card->soloButton()->click();
    card->targetChip(StereoStemTarget::bass)->click();
    EXPECT_EQ(model->stereoStemEQTarget(), StereoStemTarget::bass);
    EXPECT_EQ(model->stereoStemEQSolo(), StereoStemTarget::bass);
    card->soloButton()->click();
    card->targetChip(StereoStemTarget::vocals)->click();
    EXPECT_FALSE(model->stereoStemEQSolo()) << "no solo: only the target changes";
    settle();
    EXPECT_EQ(card->targetChip(StereoStemTarget::drums)->sizeHint(), chipSize);
    EXPECT_EQ(model->canUndo(), couldUndo);

    // Activity: 0.01 dB is nothing, 0.02 dB acts; off or bypassed hides it.
    std::vector<model::EQBandParam> bands = model->stereoStemBands(StereoStemTarget::vocals).get();
    std::size_t bell = 0;
    while (bands[bell].isFilter()) ++bell;
    bands[bell].gain = 0.01;
    model->stereoStemBands(StereoStemTarget::vocals).set(bands);
    settle();
    EXPECT_FALSE(card->showsActivity(StereoStemTarget::vocals));
    bands[bell].gain = 0.02;
    model->stereoStemBands(StereoStemTarget::vocals).set(bands);
    settle();
    EXPECT_TRUE(card->showsActivity(StereoStemTarget::vocals));
    EXPECT_FALSE(card->showsActivity(StereoStemTarget::drums));
    EXPECT_DOUBLE_EQ(card->curveOpacity(), 1.0);
    card->targetBypassChip()->click();
    settle();
    EXPECT_TRUE(model->settings().stereoStemEQ()->bypassedTargets.contains(StereoStemTarget::vocals));
    EXPECT_FALSE(card->showsActivity(StereoStemTarget::vocals));
    EXPECT_DOUBLE_EQ(card->curveOpacity(), 0.55);
    EXPECT_EQ(card->targetBypassChip()->text(), QStringLiteral("Vocals \u00b7 Bypassed"));
    // Another target: its own name and state on the chip.
    card->targetChip(StereoStemTarget::drums)->click();
    settle();
    EXPECT_EQ(card->targetBypassChip()->text(), QStringLiteral("Drums \u00b7 On"));
    EXPECT_EQ(card->targetBypassChip()->accessibleName(), QStringLiteral("Drums EQ"));
    card->targetChip(StereoStemTarget::vocals)->click();
    settle();
    card->targetBypassChip()->click();
    card->stemEQChip()->click();
    settle();
    EXPECT_FALSE(model->settings().stereoStemEQ()->enabled);
    EXPECT_FALSE(card->showsActivity(StereoStemTarget::vocals));
    card->stemEQChip()->click();
    settle();
    EXPECT_TRUE(card->showsActivity(StereoStemTarget::vocals));

    // Reset flattens the curve and keeps the bypass; one undo brings the curve back.
    card->targetBypassChip()->click();
    settle();
    card->resetButton()->click();
    settle();
    const model::StereoStemEQState& reset = *model->settings().stereoStemEQ();
    EXPECT_EQ(reset.sources[0].eq, model::Stem::defaultEQ(reset.sources[0].id));
    EXPECT_TRUE(reset.bypassedTargets.contains(StereoStemTarget::vocals));
    model->undo();
    settle();
    EXPECT_DOUBLE_EQ(model->settings().stereoStemEQ()->sources[0].eq[bell].gain, 0.02);
}

// How far a painted choice has eased into its selected look.
double tintOf(QAbstractButton* button) { return static_cast<EQPaintedButton*>(button)->selectionTint(); }

TEST_F(ToneTabTest, TheEditorSwitchAndTheTargetChipsEaseAlongTheMicroMotion) {
    open(false);
    model->settings().setStereoStemEQ(preparedState());
    model->setStereoStemEQTarget(StereoStemTarget::vocals);
    settle();
    // At rest: the chosen look whole, the other none.
    EXPECT_EQ(tintOf(tab()->switchButton(false)), 1.0);
    EXPECT_EQ(tintOf(tab()->switchButton(true)), 0.0);
    forceAnimations(true);
    tab()->switchButton(true)->click();
    settle();
    ASSERT_EQ(tab()->editor(), ToneTab::Editor::stemEQ);
    // The micro motion lasts 0.14 s: partway at 0.07 s, over by 0.2 s.
    scheduler().advanceMs(70);
    const double rising = tintOf(tab()->switchButton(true));
    const double falling = tintOf(tab()->switchButton(false));
    EXPECT_GT(rising, 0.0);
    EXPECT_LT(rising, 1.0);
    EXPECT_GT(falling, 0.0);
    EXPECT_LT(falling, 1.0);
    scheduler().advanceMs(130);
    EXPECT_EQ(tintOf(tab()->switchButton(true)), 1.0);
    EXPECT_EQ(tintOf(tab()->switchButton(false)), 0.0);

    StereoStemEQCard* card = tab()->stemEQCard();
    EXPECT_EQ(tintOf(card->targetChip(StereoStemTarget::vocals)), 1.0);
    card->targetChip(StereoStemTarget::bass)->click();
    scheduler().advanceMs(70);
    const double bass = tintOf(card->targetChip(StereoStemTarget::bass));
    EXPECT_GT(bass, 0.0);
    EXPECT_LT(bass, 1.0);
    EXPECT_LT(tintOf(card->targetChip(StereoStemTarget::vocals)), 1.0);
    EXPECT_EQ(tintOf(card->targetChip(StereoStemTarget::drums)), 0.0) << "an unconcerned chip stays still";
    scheduler().advanceMs(130);
    EXPECT_EQ(tintOf(card->targetChip(StereoStemTarget::bass)), 1.0);
    EXPECT_EQ(tintOf(card->targetChip(StereoStemTarget::vocals)), 0.0);
    // With animations off a choice lands at once.
    forceAnimations(false);
    card->targetChip(StereoStemTarget::other)->click();
    EXPECT_EQ(tintOf(card->targetChip(StereoStemTarget::other)), 1.0);
    EXPECT_EQ(tintOf(card->targetChip(StereoStemTarget::bass)), 0.0);
}

TEST_F(ToneTabTest, TheStemEQWindowHoldsTheCardInItsSlot) {
    open(false);
    shell::ToolWindowContent content(tools::ToolWindow::stemEQ, *store);
    auto* slot = content.findChild<QWidget*>(QStringLiteral("stereoStemEQCard"));
    ASSERT_NE(slot, nullptr);
    auto* card = slot->findChild<StereoStemEQCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->plotHeight(), 320.0);
    EXPECT_FALSE(card->analyzerActive()) << "the window is not seen";
}

}  // namespace
}  // namespace velmar::ui::tone
