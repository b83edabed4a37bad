// The Stereo card in the Studio's Stereo tab over a real model without an engine: the width knobs'
// undo steps, whole percents and Smart marker, the Mono Bass and stereo detail edits, the processor bypass chip's two
// undo steps, the Visual quality pills without one, the scope's plot height, and the scope active
// only on the Stereo tab with a song, its feed kept across tab changes.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "settings/history_controller.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/sticky_scroll_area.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/studio/stereo/live_stereo_scope_feed.h"
#include "ui/studio/stereo/mono_bass_crossover_control.h"
#include "ui/studio/stereo/stereo_detail_panel.h"
#include "ui/kit/quick_find_target.h"
#include "ui/studio/stereo/stereo_field_card.h"
#include "ui/studio/studio_workspace.h"
#include "view_test.h"

namespace velmar::ui::studio::stereo {
namespace stereo_field_card_test {

using main::ContentView;
using main::MainWindowState;
using main::ProcessingTab;

void writeSong(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 44100 * 2));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = 0.2f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
        frames[2 * i] = v;
        frames[2 * i + 1] = 0.5f * v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

class StereoFieldCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void open(bool withSong = true) {
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        view = std::make_unique<ContentView>(*model, nullptr, false, main::ContentController::Actions{}, std::move(hooks));
        show(*view, QSize(1280, 880));
        if (withSong) {
            const QString path = dir.filePath("Song.wav");
            writeSong(path);
            model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        }
        state().setSelectedProcessingTab(ProcessingTab::stereo);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            view->flush();
            view->mainScreen()->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    MainWindowState& state() const { return view->state(); }
    StereoFieldCard& card() const {
        auto* workspace = qobject_cast<StudioWorkspace*>(view->mainScreen()->studioWorkspace());
        return *workspace->stereoCard();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    void doubleClick(QWidget& widget, QPointF at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&widget, &event);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(StereoFieldCardTest, TheCardReplacesThePlaceholderWithFourKnobsInBandOrder) {
    open();
    EXPECT_EQ(view->mainScreen()->findChildren<main::WorkspacePlaceholder*>(QStringLiteral("stereoFieldCard")).size(), 0);
    EXPECT_TRUE(card().isVisible());
    const char* titles[] = {"LOW", "LOW-MID", "HIGH-MID", "HIGH"};
    for (int i = 0; i < 4; ++i) {
        kit::Knob& knob = card().widthKnob(WidthBand(i));
        EXPECT_EQ(knob.title(), QString::fromLatin1(titles[i]));
        EXPECT_EQ(knob.display(), QStringLiteral("100%"));
        EXPECT_EQ(knob.value(), 0.5);
        EXPECT_EQ(knob.resetValue(), 0.5);
    }
    EXPECT_EQ(kit::TipModifier::of(&card().widthKnob(WidthBand::low))->text(),
              widthKnobTooltip(widthBands()[0]));
}

TEST_F(StereoFieldCardTest, DoubleClickRestoresOneHundredAfterOneUndoStep) {
    open();
    settings::SettingsStore& s = model->settings();
    s.setWidthHighPct(130);
    settle();
    kit::Knob& knob = card().widthKnob(WidthBand::high);
    EXPECT_EQ(knob.display(), QStringLiteral("130%"));
    EXPECT_NEAR(knob.value(), 0.8, 1e-12);
    const size_t before = undoSteps();
    doubleClick(knob, knob.dialCenter());
    settle();
    EXPECT_EQ(s.widthHighPct(), 100.0);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(knob.display(), QStringLiteral("100%"));
    model->undo();
    settle();
    EXPECT_EQ(s.widthHighPct(), 130.0);
    EXPECT_EQ(knob.display(), QStringLiteral("130%"));
}

TEST_F(StereoFieldCardTest, KnobEditsStoreWholePercentsAndAStoredFractionShowsItsIntegerPart) {
    open();
    settings::SettingsStore& s = model->settings();
    kit::Knob& knob = card().widthKnob(WidthBand::lowMid);
    // A fine step is 0.2 %: it rounds back to 100 and writes nothing.
    knob.stepBy(kit::Knob::FINE_KEY_STEP);
    settle();
    EXPECT_EQ(s.widthLowMidPct(), 100.0);
    knob.stepBy(0.02);
    settle();
    EXPECT_EQ(s.widthLowMidPct(), 102.0);
    // A typed value is a whole percent too.
    ASSERT_TRUE(knob.commitEntry(QStringLiteral("87.6")));
    settle();
    EXPECT_EQ(s.widthLowMidPct(), 88.0);
    s.setWidthLowMidPct(87.6);
    settle();
    EXPECT_EQ(knob.display(), QStringLiteral("87%"));
    EXPECT_NEAR(knob.value(), 0.376, 1e-12);
}

TEST_F(StereoFieldCardTest, TheSmartBaselineMarksTheDialUnlessStereoIsBlocked) {
    open();
    settings::SettingsStore& s = model->settings();
    s.setWidthHighMidPct(120);
    s.setWidthHighPct(160);
    model->captureSmartRecommendationState();
    s.setWidthHighMidPct(100);
    s.setWidthHighPct(100);
    settle();
    ASSERT_TRUE(card().widthKnob(WidthBand::highMid).smartMarker().has_value());
    EXPECT_NEAR(*card().widthKnob(WidthBand::highMid).smartMarker(), 0.7, 1e-12);
    EXPECT_EQ(card().widthKnob(WidthBand::high).smartMarker(), std::nullopt);
    model->setSmartAnalysisBlockedSections({model::SmartSection::stereo});
    settle();
    EXPECT_EQ(card().widthKnob(WidthBand::highMid).smartMarker(), std::nullopt);
}

TEST_F(StereoFieldCardTest, MonoBassTypedValueIsOneUndoStep) {
    open();
    MonoBassCrossoverControl& mono = card().monoBass();
    const size_t before = undoSteps();
    mono.beginFrequencyEntry();
    mono.entryField()->setText(QStringLiteral("110"));
    mono.commitFrequency();
    settle();
    EXPECT_EQ(model->settings().bassMono(), 110.0);
    EXPECT_EQ(undoSteps(), before + 1);
    model->settings().setBassMono(250);
    settle();
    EXPECT_EQ(mono.readout(), QStringLiteral("250 Hz"));
}

TEST_F(StereoFieldCardTest, StereoDetailEditsThePrecisionStereoPartAfterOneUndoStep) {
    open();
    settings::SettingsStore& s = model->settings();
    const size_t before = undoSteps();
    card().stereoDetail().stereoizeChip().click();
    settle();
    EXPECT_TRUE(s.precision().stereo.stereoizeEnabled);
    EXPECT_FALSE(s.precision().stereo.recoverEnabled);
    EXPECT_EQ(undoSteps(), before + 1);
    model::PrecisionSettings precision = s.precision();
    precision.stereo.recover = 0.1;
    s.setPrecision(precision);
    settle();
    EXPECT_EQ(card().stereoDetail().recoverKnob().display(), QStringLiteral("10%"));
}

TEST_F(StereoFieldCardTest, ABypassChipPressedTwiceIsTwoUndoStepsAndEndsWhereItStarted) {
    open();
    settings::SettingsStore& s = model->settings();
    kit::VelmarBypassChip* chip = main::processorBypassChip(*model, QStringLiteral("Impact"), s.impactEnabled(),
                                                           [&s] { s.setImpactEnabled(!s.impactEnabled()); }, &card());
    EXPECT_EQ(kit::TipModifier::of(chip)->text(),
              QStringLiteral("Bypass only Impact while preserving its settings. Other tools in this section remain active."));
    const size_t before = undoSteps();
    chip->click();
    EXPECT_FALSE(s.impactEnabled());
    main::setProcessorBypassChipEnabled(*chip, QStringLiteral("Impact"), s.impactEnabled());
    EXPECT_EQ(kit::TipModifier::of(chip)->text(),
              QStringLiteral("Turn Impact back on. Its previous settings are preserved."));
    EXPECT_FALSE(chip->processorEnabled());
    chip->click();
    EXPECT_TRUE(s.impactEnabled());
    EXPECT_EQ(undoSteps(), before + 2);
}

TEST_F(StereoFieldCardTest, AdvancedDisplayOpensThePillsAndEcoTakesNoUndoStep) {
    open();
    EXPECT_EQ(card().qualityPills(), nullptr);
    EXPECT_EQ(card().advancedDisplay().detail(), QStringLiteral("Standard"));
    Q_EMIT card().advancedDisplay().clicked();
    settle();
    EXPECT_TRUE(state().showStereoDisplayAdvanced());
    kit::PillSelector* pills = card().qualityPills();
    ASSERT_NE(pills, nullptr);
    ASSERT_EQ(pills->count(), 3);
    EXPECT_EQ(pills->pill(2)->accessibleName(), QStringLiteral("High Detail"));
    const size_t before = undoSteps();
    pills->pill(0)->click();
    settle();
    EXPECT_EQ(model->settings().visualQuality(), model::VisualQualityMode::eco);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(card().advancedDisplay().detail(), QStringLiteral("Eco"));
    // The open box survives a tab change: it is the window's state.
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    state().setSelectedProcessingTab(ProcessingTab::stereo);
    settle();
    EXPECT_NE(card().qualityPills(), nullptr);
}

TEST_F(StereoFieldCardTest, QuickFindOutlinesTheCardOrTheMonoBassControl) {
    open();
    EXPECT_FALSE(card().quickFindOutlined());
    state().setQuickFindHighlight(QStringLiteral("quick-find-monoBass"));
    settle();
    EXPECT_TRUE(card().monoBass().quickFindOutlined());
    EXPECT_FALSE(card().quickFindOutlined());
    state().setQuickFindHighlight(QStringLiteral("quick-find-stereo"));
    settle();
    EXPECT_TRUE(card().quickFindOutlined());
    EXPECT_FALSE(card().monoBass().quickFindOutlined());
    // The outline is the kit's target laid over the card, named as the window's scroll looks for it.
    auto* target = card().findChild<kit::QuickFindTarget*>(QStringLiteral("quick-find-stereo"));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->parentWidget(), &card());
    EXPECT_EQ(target->geometry(), card().rect());
    EXPECT_TRUE(target->highlighted());
    ASSERT_NE(card().monoBass().findChild<kit::QuickFindTarget*>(QStringLiteral("quick-find-monoBass")), nullptr);
    state().setQuickFindHighlight(std::nullopt);
    settle();
    EXPECT_FALSE(card().quickFindOutlined());
}

TEST_F(StereoFieldCardTest, PlotHeightFollowsTheViewportAndFocus) {
    open();
    state().setWorkspaceViewportHeight(700);
    settle();
    EXPECT_EQ(card().plotMax(), 232.0);
    state().setWorkspaceViewportHeight(500);
    settle();
    EXPECT_EQ(card().plotMax(), 180.0);
    state().setWorkspaceViewportHeight(900);
    state().setProcessorFocused(true);
    settle();
    EXPECT_EQ(card().plotMax(), 280.0);
}

TEST_F(StereoFieldCardTest, TheScopeIsActiveOnlyOnTheStereoTabWithASongAndKeepsItsFeed) {
    open();
    EXPECT_TRUE(card().scopeActive());
    LiveStereoScopeFeed* feed = &card().feed();
    StereoFieldCard* shown = &card();
    state().setSelectedProcessingTab(ProcessingTab::tone);
    settle();
    EXPECT_FALSE(card().scopeActive());
    state().setSelectedProcessingTab(ProcessingTab::stereo);
    settle();
    EXPECT_TRUE(card().scopeActive());
    EXPECT_EQ(&card(), shown);
    EXPECT_EQ(&card().feed(), feed);
    state().setStudioChangedOnly(true);
    settle();
    EXPECT_FALSE(card().scopeActive());
    state().setStudioChangedOnly(false);
    settle();
    EXPECT_TRUE(card().scopeActive());
    model->returnToImportScreen();
    settle();
    EXPECT_FALSE(card().scopeActive());
}

// Every widget painted while it listens.
struct PaintedWidgets final : QObject {
    struct Paint {
        QPointer<QWidget> widget;
        QRegion region;  // in the window's coordinates
    };
    std::vector<Paint> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            painted.push_back({widget, static_cast<QPaintEvent*>(event)->region().translated(
                                           widget->mapTo(widget->window(), QPoint(0, 0)))});
        }
        return false;
    }
};

// A drag step of a width knob or a stereo detail knob repaints the knob and its readout alone, the
// readout set in the step's own turn:
// not the card, the knob's tile or the other knobs under or beside it; and what the screen then
// shows there is the knob as a full repaint draws it over the card and the tile.
TEST_F(StereoFieldCardTest, AKnobDragStepRepaintsTheKnobAlone) {
    open();
    const struct {
        const char* name;
        kit::Knob* knob;
    } knobs[] = {{"width", &card().widthKnob(WidthBand::lowMid)}, {"stereo detail", &card().stereoDetail().recoverKnob()}};
    for (const auto& [name, knobOf] : knobs) {
        SCOPED_TRACE(name);
        kit::Knob& knob = *knobOf;
        // The workspace scrolls: the knob is brought wholly into view, under the pinned section.
        main::StickyScrollArea* area = view->mainScreen()->workspace();
        ASSERT_NE(area, nullptr);
        const int covered = area->pinned() ? area->pinned()->height() : 0;
        area->verticalScrollBar()->setValue(knob.mapTo(area->widget(), QPoint(0, 0)).y() - covered - 12);
        settle();
        ASSERT_TRUE(knob.visibleRegion().contains(knob.rect()));
        const QPointF grip = knob.dialCenter();
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, knob.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&knob, &event);
        };
        send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        send(QEvent::MouseMove, grip + QPointF(0, -4), Qt::LeftButton);
        settle();
        ASSERT_TRUE(knob.dragging());

        // A frame on, the next move shows at once (moves within a frame share its end's repaint).
        scheduler().advanceMs(1000.0 * kit::FramePace::FRAME_SEC + 1.0);
        PaintedWidgets paints;
        qApp->installEventFilter(&paints);
        const double before = knob.value();
        const QString readoutBefore = knob.display();
        // The readout as it stands when the step is reported (after the card has taken it): set
        // later, on a turn of its own, it would repaint the knob in a window pass of its own.
        QString readoutAtStep;
        const QMetaObject::Connection probe =
            QObject::connect(&knob, &kit::Knob::valueEdited, [&] { readoutAtStep = knob.display(); });
        send(QEvent::MouseMove, grip + QPointF(0, -12), Qt::LeftButton);
        settle();
        QObject::disconnect(probe);
        qApp->removeEventFilter(&paints);
        ASSERT_NE(knob.value(), before);
        EXPECT_NE(knob.display(), readoutBefore);
        EXPECT_EQ(readoutAtStep, knob.display());
        bool knobPainted = false;
        const QRect cardPlace(card().mapTo(view.get(), QPoint(0, 0)), card().size());
        for (const auto& [widget, region] : paints.painted) {
            ASSERT_TRUE(widget);
            // Paints beside the card (the scroll bar fading after the scroll) are no concern here.
            if (!region.intersects(cardPlace)) continue;
            EXPECT_TRUE(widget == &knob || knob.isAncestorOf(widget))
                << "painted " << widget->metaObject()->className() << " " << widget->objectName().toStdString();
            knobPainted = knobPainted || widget == &knob;
        }
        EXPECT_TRUE(knobPainted);

        // The same place in a full repaint with a see-through knob: Qt paints the card and the tile
        // first (whole, as a gradient's steps along a row depend on where the row's fill begins and
        // ends).
        const QRect place(knob.mapTo(view.get(), QPoint(0, 0)), knob.QWidget::size());
        const QImage onScreen = QGuiApplication::primaryScreen()
                                    ->grabWindow(view->winId(), place.x(), place.y(), place.width(), place.height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(knob.testAttribute(Qt::WA_OpaquePaintEvent));
        knob.setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage over = view->grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(place);
        knob.setAttribute(Qt::WA_OpaquePaintEvent, true);
        EXPECT_EQ(onScreen, over);
        send(QEvent::MouseButtonRelease, grip, Qt::NoButton);
        settle();
    }
}

}  // namespace stereo_field_card_test
}  // namespace velmar::ui::studio::stereo
