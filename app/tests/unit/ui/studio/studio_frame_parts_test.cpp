// The Studio frame's small parts: the processor list's scroll memory on the manual clock, the tab
// label's tip and its fitting, and the Studio surfaces' borders.
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <memory>

#include "ui/kit/theme.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/studio_surfaces.h"
#include "view_test.h"

namespace velmar::ui::studio {
namespace {

using main::ProcessingTab;
using testing::probe;
using main::ProcessorScrollMemory;

class StudioFramePartsTest : public testing::ViewTest {};

// ---- Scroll memory ----

class ScrollMemoryTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        bar = std::make_unique<QScrollBar>(Qt::Vertical);
        bar->setRange(0, 1000);
    }
    // What a caller does before it changes the tab or Focus.
    void leave() {
        memory.recordCurrentOffset();
        memory.restoring = true;
    }
    ProcessorScrollMemory memory;
    std::unique_ptr<QScrollBar> bar;
};

TEST_F(ScrollMemoryTest, TheFirstAttachOnlyStores) {
    bar->setValue(300);
    memory.restoring = true;
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    EXPECT_FALSE(memory.restoring);
    scheduler().advanceMs(1000);
    EXPECT_EQ(bar->value(), 300);
    EXPECT_FALSE(memory.offset(ProcessingTab::tone, false).has_value());
    // From then on every move is recorded.
    bar->setValue(420);
    EXPECT_EQ(memory.offset(ProcessingTab::tone, false), 420);
}

TEST_F(ScrollMemoryTest, EachTabAndFocusStateComesBackAfterLayoutAndAnUnvisitedOneAtTheTop) {
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    bar->setValue(500);
    leave();
    memory.attach(bar.get(), ProcessingTab::stereo, true, false);
    // The layout change's own scrolling is not recorded.
    bar->setValue(900);
    EXPECT_EQ(memory.offset(ProcessingTab::tone, false), 500);
    EXPECT_FALSE(memory.offset(ProcessingTab::stereo, false).has_value());
    scheduler().advanceMs(239);
    EXPECT_EQ(bar->value(), 900);
    scheduler().advanceMs(1);
    EXPECT_EQ(bar->value(), 0) << "never visited: the top";
    EXPECT_FALSE(memory.restoring);
    bar->setValue(200);
    leave();
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    scheduler().advanceMs(240);
    EXPECT_EQ(bar->value(), 500);
    // Tone in Focus is another place: it opens at the top.
    leave();
    memory.attach(bar.get(), ProcessingTab::tone, true, true);
    scheduler().advanceMs(240);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(memory.offset(ProcessingTab::stereo, false), 200);
}

TEST_F(ScrollMemoryTest, ARememberedOffsetClampsToTheContent) {
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    bar->setValue(900);
    leave();
    memory.attach(bar.get(), ProcessingTab::color, true, false);
    bar->setRange(0, 400);  // the content came back shorter
    leave();
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    scheduler().advanceMs(240);
    EXPECT_EQ(bar->value(), 400);
}

TEST_F(ScrollMemoryTest, TwoSwitchesWithinTheDelayScrollOnceForTheSecond) {
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    bar->setValue(100);
    leave();
    memory.attach(bar.get(), ProcessingTab::stereo, true, false);
    scheduler().advanceMs(240);
    bar->setValue(700);
    leave();
    memory.attach(bar.get(), ProcessingTab::character, true, false);
    scheduler().advanceMs(100);
    leave();
    memory.attach(bar.get(), ProcessingTab::stereo, true, false);
    int moves = 0;
    QObject::connect(bar.get(), &QScrollBar::valueChanged, [&moves](int) { ++moves; });
    bar->setValue(50);  // layout noise, not recorded
    moves = 0;
    scheduler().advanceMs(140);
    EXPECT_EQ(moves, 0) << "the first switch's restore is stale";
    scheduler().advanceMs(100);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(bar->value(), 700);
}

TEST_F(ScrollMemoryTest, BackFromGuidedRestoresAtOnceAndNothingIsRecordedWhileHidden) {
    memory.attach(bar.get(), ProcessingTab::dynamics, true, false);
    bar->setValue(640);
    leave();
    memory.attach(bar.get(), ProcessingTab::dynamics, false, false);
    EXPECT_FALSE(memory.restoring);
    bar->setValue(0);  // the Guided workspace scrolls
    EXPECT_EQ(memory.offset(ProcessingTab::dynamics, false), 640);
    memory.attach(bar.get(), ProcessingTab::dynamics, true, false);
    scheduler().runDue();
    EXPECT_EQ(bar->value(), 640);
}

TEST_F(ScrollMemoryTest, ANewSessionSendsEveryTabToTheTopAndAPendingRestoreDoesNothing) {
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    bar->setValue(300);
    leave();
    memory.attach(bar.get(), ProcessingTab::stereo, true, false);
    scheduler().advanceMs(240);
    bar->setValue(600);
    leave();
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    memory.resetForNewSession();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(memory.restoring);
    scheduler().advanceMs(1000);
    EXPECT_EQ(bar->value(), 0) << "the restore scheduled before the reset";
    leave();
    memory.attach(bar.get(), ProcessingTab::stereo, true, false);
    scheduler().advanceMs(240);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ScrollMemoryTest, ANewScrollBarReplacesTheOldOneAndItsObserver) {
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    bar->setValue(300);
    QScrollBar rebuilt(Qt::Vertical);
    rebuilt.setRange(0, 1000);
    memory.attach(&rebuilt, ProcessingTab::tone, true, false);
    bar->setValue(800);
    EXPECT_EQ(memory.offset(ProcessingTab::tone, false), 300);
    rebuilt.setValue(100);
    EXPECT_EQ(memory.offset(ProcessingTab::tone, false), 100);
    // The scroll bar going away leaves nothing to record into.
    memory.attach(bar.get(), ProcessingTab::tone, true, false);
    bar.reset();
    memory.recordCurrentOffset();
    EXPECT_EQ(memory.offset(ProcessingTab::tone, false), 100);
}

// ---- Labels and surfaces ----

TEST_F(StudioFramePartsTest, TheLabelTipFallsBackToTheValueAndALongValueShrinksThenCuts) {
    StudioProcessorLabel label(ProcessingTab::loudness, QStringLiteral("Loudness target."));
    label.setSummary({QStringLiteral("Streaming"), QString()});
    EXPECT_EQ(label.tipText(), QStringLiteral("Loudness target. Streaming"));
    label.setSummary({QStringLiteral("2 EQ moves + 1"), QStringLiteral("Configured: a, b. Activity depends on the audio.")});
    EXPECT_EQ(label.tipText(), QStringLiteral("Loudness target. Configured: a, b. Activity depends on the audio."));

    const QString value = QStringLiteral("Configured everything here");
    label.setSummary({value, QString()});
    const QFont font = kit::kitFont(9, QFont::Medium);
    const double natural = QFontMetricsF(font).horizontalAdvance(value);
    const double chrome = 2 * StudioProcessorLabel::PADDING + StudioProcessorLabel::SYMBOL_WIDTH +
                          StudioProcessorLabel::SPACING;
    // Room for 95 % of it: shrunk (whole pixel sizes: 8 of 9), whole.
    show(label, QSize(int(chrome + natural * 0.95) + 1, 50));
    EXPECT_EQ(label.shownValue(), value);
    EXPECT_LT(label.shownValueScale(), 1.0);
    EXPECT_GE(label.shownValueScale(), 0.85);
    // Room for 60 %: at the smallest size not below 85 % and cut, on one line.
    label.resize(int(chrome + natural * 0.6), 50);
    EXPECT_NE(label.shownValue(), value);
    EXPECT_TRUE(label.shownValue().endsWith(QChar(0x2026)));
    EXPECT_GE(label.shownValueScale(), 0.85);
    EXPECT_LT(label.shownValueScale(), 0.85 + 1.0 / 9.0);
    EXPECT_FALSE(label.shownValue().contains(QLatin1Char('\n')));
}

TEST_F(StudioFramePartsTest, IncreasedContrastDrawsTwoPointBorders) {
    EXPECT_EQ(studioSurfaceBorderWidth(false), 1.0);
    EXPECT_EQ(studioSurfaceBorderWidth(true), 2.0);
    forceScheme(kit::ColorScheme::light);
    InstrumentSurface well(14);
    show(well, QSize(200, 100));
    // Down the middle of the left edge: the border's ink reaches 2 points in only with contrast.
    const auto inkAt = [&](int x) {
        const QImage image = grab(well);
        return probe(image, x, 50);
    };
    const QColor plainInner = inkAt(1);
    forceIncreasedContrast(true);
    well.update();
    const QColor contrastInner = inkAt(1);
    // The light well is near white; the stroke token darkens its second column only with contrast.
    EXPECT_LT(contrastInner.lightness() + 3, plainInner.lightness());
}

TEST_F(StudioFramePartsTest, TheConsoleSurfaceOutlinesInTheAccentWhileFocusedAndThickensUnderContrast) {
    StudioConsoleSurface surface(false);
    show(surface, QSize(300, 120));
    // Down the middle of the left edge: the border in its first column, the fill in its second.
    const auto inkAt = [&](int x) { return probe(grab(surface), x, 60); };
    const QColor plain = inkAt(0);
    surface.setFocused(true);
    const QColor focused = inkAt(0);
    // The accent is red over green; the stroke is grey.
    EXPECT_GT(focused.red() - focused.green(), plain.red() - plain.green() + 15)
        << focused.name().toStdString() << " " << plain.name().toStdString();
    const QColor thin = inkAt(1);
    forceIncreasedContrast(true);
    surface.update();
    const QColor thick = inkAt(1);
    EXPECT_GT(thick.red() - thick.green(), thin.red() - thin.green() + 10)
        << thick.name().toStdString() << " " << thin.name().toStdString();
}

}  // namespace
}  // namespace velmar::ui::studio
