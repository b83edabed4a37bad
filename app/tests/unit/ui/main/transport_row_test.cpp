// The transport row against a fake model and fake readings: the disabled reasons and their order,
// the time format's table, the tips and accessible names, seeking past either end of the bar, and
// readouts that use the reference's length while it plays. (The space bar is the menu's: see the
// shell's tests.)
#include "ui/main/transport_row.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/player_readings.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace transport_row_test {

class FakeTransport final : public TransportModel {
public:
    bool hasInput() const override { return input; }
    bool isSummingStems() const override { return summing; }
    bool isAnalyzing() const override { return analyzing; }
    bool isInitialProcessing() const override { return initial; }
    bool repairPreviewActive() const override { return repairPreview; }
    double transportDuration() const override { return duration; }
    void play() override { calls.push_back("play"); }
    void pause() override { calls.push_back("pause"); }
    void stop() override { calls.push_back("stop"); }
    void seek(double fraction) override { seeks.push_back(fraction); }
    void changed() { Q_EMIT stateChanged(); }

    bool input = true, summing = false, analyzing = false, initial = false, repairPreview = false;
    double duration = 0.0;
    std::vector<std::string> calls;
    std::vector<double> seeks;
};

class FakeReadings final : public viz::PlayerReadings {
public:
    double progress() const override { return position; }
    double duration() const override { return 0.0; }
    bool isPlaying() const override { return playing; }
    float outputPeakDB() const override { return -96.0f; }
    void setPlaying(bool on) {
        playing = on;
        Q_EMIT isPlayingChanged();
    }
    void setProgress(double p) {
        position = p;
        Q_EMIT progressChanged();
    }
    double position = 0.0;
    bool playing = false;
};

class TransportRowTest : public testing::ViewTest {};

TEST_F(TransportRowTest, TheFirstConditionThatHoldsNamesTheReason) {
    const char* noFile = "Load an audio file to play.";
    const char* stems = "Transport waits while stem audio is updating.";
    const char* analysis = "Transport waits while Smart Analysis is running.";
    const char* repair = "Transport is paused while previewing a repair.";
    struct Case {
        TransportConditions conditions;
        const char* reason;  // none: enabled
    };
    const Case cases[] = {
        {{false, true, true, true, true}, noFile},
        {{true, true, true, false, true}, stems},  // stems summed during Smart Analysis
        {{true, false, true, false, false}, analysis},
        {{true, false, false, true, false}, analysis},
        {{true, false, false, false, true}, repair},
        {{true, false, true, false, true}, analysis},
        {{true, false, false, false, false}, nullptr},
    };
    for (const Case& c : cases) {
        const auto reason = transportDisabledReason(c.conditions);
        if (c.reason == nullptr) {
            EXPECT_FALSE(reason.has_value());
            EXPECT_FALSE(transportDisabled(c.conditions));
        } else {
            ASSERT_TRUE(reason.has_value()) << c.reason;
            EXPECT_EQ(reason->toStdString(), c.reason);
            EXPECT_TRUE(transportDisabled(c.conditions));
        }
    }
}

TEST_F(TransportRowTest, TimesAreMinutesAndSecondsAndAnythingOddReadsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00"},     {7.9, "0:07"},   {59.999, "0:59"}, {60.0, "1:00"},
        {187.0, "3:07"},   {3605.0, "60:05"}, {3725.0, "62:05"},
        {-1.0, "0:00"},    {-0.5, "0:00"},  {inf, "0:00"},    {-inf, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        // Limited to 2^31 - 1 s before the cut: 35791394 min 7 s.
        {1e300, "35791394:07"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(timeString(seconds).toStdString(), text) << seconds;
}

TEST_F(TransportRowTest, WithoutAFileBothButtonsAreDisabledWithTheReasonAndTheReadoutsReadZero) {
    FakeTransport model;
    model.input = false;
    model.duration = std::numeric_limits<double>::quiet_NaN();
    FakeReadings readings;
    readings.position = 0.4;
    TransportRow row(model, readings, false);
    show(row, QSize(520, 60));
    EXPECT_FALSE(row.playPauseButton()->isEnabled());
    EXPECT_FALSE(row.stopButton()->isEnabled());
    for (QWidget* button : {static_cast<QWidget*>(row.playPauseButton()), static_cast<QWidget*>(row.stopButton())}) {
        ASSERT_NE(kit::TipModifier::of(button), nullptr);
        EXPECT_EQ(kit::TipModifier::of(button)->text().toStdString(), "Load an audio file to play.");
    }
    EXPECT_EQ(row.positionLabel()->text().toStdString(), "0:00");
    EXPECT_EQ(row.lengthLabel()->text().toStdString(), "0:00");

    // A click on the disabled button starts nothing.
    row.togglePlayback();
    EXPECT_TRUE(model.calls.empty());
}

TEST_F(TransportRowTest, TipsAndNamesFollowPlayback) {
    FakeTransport model;
    FakeReadings readings;
    TransportRow row(model, readings, false);
    show(row, QSize(520, 60));
    EXPECT_EQ(kit::TipModifier::of(row.playPauseButton())->text(), TransportRow::PLAY_TIP);
    EXPECT_EQ(TransportRow::PLAY_TIP.toStdString(), "Play / pause");
    EXPECT_EQ(row.playPauseButton()->accessibleName().toStdString(), "Play");
    EXPECT_EQ(row.playPauseButton()->symbol().toStdString(), "play.fill");
    EXPECT_EQ(kit::TipModifier::of(row.stopButton())->text().toStdString(), "Stop and return to the start");
    EXPECT_EQ(row.stopButton()->accessibleName().toStdString(), "Stop");

    readings.setPlaying(true);
    EXPECT_EQ(kit::TipModifier::of(row.playPauseButton())->text().toStdString(), "Pause");
    EXPECT_EQ(row.playPauseButton()->accessibleName().toStdString(), "Pause");
    EXPECT_EQ(row.playPauseButton()->symbol().toStdString(), "pause.fill");

    // The click reads the state at that moment; stop stops.
    row.playPauseButton()->click();
    readings.setPlaying(false);
    row.playPauseButton()->click();
    row.stopButton()->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"pause", "play", "stop"}));

    model.repairPreview = true;
    model.changed();
    EXPECT_EQ(kit::TipModifier::of(row.playPauseButton())->text().toStdString(),
              "Transport is paused while previewing a repair.");
    EXPECT_EQ(kit::TipModifier::of(row.stopButton())->text().toStdString(),
              "Transport is paused while previewing a repair.");
}

TEST_F(TransportRowTest, TheButtonSizeFollowsTheCompactCard) {
    FakeTransport model;
    FakeReadings readings;
    TransportRow row(model, readings, true);
    EXPECT_EQ(row.playPauseButton()->sizeHint().width() - 2 * row.playPauseButton()->ringRoom(), 46);
    row.setCompact(true);
    EXPECT_EQ(row.playPauseButton()->sizeHint().width() - 2 * row.playPauseButton()->ringRoom(), 34);
    EXPECT_EQ(row.stopButton()->sizeHint().width() - 2 * row.stopButton()->ringRoom(), 34);
}

TEST_F(TransportRowTest, ADragPastEitherEndSeeksTheEndsAndAClickJumpsThere) {
    FakeTransport model;
    model.duration = 100.0;
    FakeReadings readings;
    TransportRow row(model, readings, false);
    show(row, QSize(520, 60));
    kit::ProgressBar* bar = row.seekBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(kit::TipModifier::of(bar)->text().toStdString(), "Click or drag to jump to a position in the track");
    const double w = bar->width();
    const auto send = [&](QEvent::Type type, double x) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(x, 4), bar->mapToGlobal(QPointF(x, 4)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, w / 4);
    send(QEvent::MouseButtonRelease, w / 4);
    ASSERT_FALSE(model.seeks.empty());
    EXPECT_NEAR(model.seeks.front(), 0.25, 1e-9);
    model.seeks.clear();
    send(QEvent::MouseButtonPress, w / 2);
    send(QEvent::MouseMove, -80.0);
    send(QEvent::MouseMove, w + 80.0);
    send(QEvent::MouseButtonRelease, w + 80.0);
    ASSERT_GE(model.seeks.size(), 3u);
    EXPECT_NEAR(model.seeks[0], 0.5, 1e-9);
    EXPECT_EQ(model.seeks[1], 0.0);
    EXPECT_EQ(model.seeks.back(), 1.0);
}

TEST_F(TransportRowTest, WhileTheReferencePlaysTheReadoutsUseItsLength) {
    FakeTransport model;
    model.duration = 240.0;  // the song
    FakeReadings readings;
    readings.position = 0.5;
    for (bool integrated : {false, true}) {
        model.duration = 240.0;
        TransportRow row(model, readings, integrated);
        show(row, QSize(520, 60));
        EXPECT_EQ(row.positionLabel()->text().toStdString(), "2:00");
        EXPECT_EQ(row.lengthLabel()->text().toStdString(), "4:00");
        // The reference (75 s) starts: the engine's transport length is now its length.
        model.duration = 75.0;
        model.changed();
        EXPECT_EQ(row.positionLabel()->text().toStdString(), "0:37");
        EXPECT_EQ(row.lengthLabel()->text().toStdString(), "1:15");
        readings.setProgress(0.8);
        EXPECT_EQ(row.positionLabel()->text().toStdString(), "1:00");
        if (!integrated) {
            EXPECT_EQ(kit::kitAccessibleValue(row.seekBar()).toStdString(), "1:00");
        }
        readings.position = 0.5;
    }
}

// The seek bar follows every position; the texts and the accessible value change with the whole
// second they show, on either side of the second's edge.
TEST_F(TransportRowTest, TheBarFollowsEveryPositionAndTheTextsEachWholeSecond) {
    FakeTransport model;
    model.duration = 100.0;
    FakeReadings readings;
    TransportRow row(model, readings, false);
    show(row, QSize(520, 60));
    ASSERT_NE(row.seekBar(), nullptr);
    const struct {
        double progress;
        const char* text;
    } steps[] = {{0.0705, "0:07"}, {0.0799, "0:07"}, {0.07999, "0:07"}, {0.08, "0:08"}, {0.0801, "0:08"},
                 {0.05, "0:05"}, {0.0, "0:00"}};
    for (const auto& step : steps) {
        readings.setProgress(step.progress);
        EXPECT_DOUBLE_EQ(row.seekBar()->progress(), step.progress);
        EXPECT_EQ(row.positionLabel()->text().toStdString(), step.text) << step.progress;
        EXPECT_EQ(kit::kitAccessibleValue(row.seekBar()).toStdString(), step.text) << step.progress;
    }
    // A new length with the same position in seconds still shows the new length.
    model.duration = 120.0;
    model.changed();
    EXPECT_EQ(row.lengthLabel()->text().toStdString(), "2:00");
}

}  // namespace transport_row_test
}  // namespace velmar::ui::main
