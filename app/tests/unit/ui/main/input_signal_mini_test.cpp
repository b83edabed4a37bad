// The input readout against a fake model: the verdict table at its boundaries, the verdict
// following the input gain at once, the slider's ends and middle on whole tenths, its signed
// value text (also under a comma locale), one checkpoint per drag, and a slider that works
// without an analysis.
#include "ui/main/input_signal_mini.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace input_signal_mini_test {

using settings::Prop;

class InputTestModel final : public settings::ControlModel {
public:
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override { ++checkpoints; }
    void setCompressionAmount(int, double) override {}
    void setCompressionMode(int, const std::string&) override {}
    void setFadeLength(settings::FadeEnd, double) override {}
    void setFadeShape(settings::FadeEnd, double) override {}

    settings::SettingsStore store;
    int checkpoints = 0;
};

model::Analysis analysisWith(double peakDB, double lufs) {
    model::Analysis a;
    a.samplePeakDB = peakDB;
    a.lufs = lufs;
    return a;
}

class InputSignalMiniTest : public testing::ViewTest {
protected:
    // The slider is 72 wide: its thumb's centre runs from 6 to 66.
    static void drag(kit::MiniSlider& slider, const std::vector<double>& xs) {
        const auto send = [&](QEvent::Type type, double x) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(x, 9), slider.mapToGlobal(QPointF(x, 9)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(&slider, &event);
        };
        send(QEvent::MouseButtonPress, xs.front());
        for (size_t i = 1; i < xs.size(); ++i) send(QEvent::MouseMove, xs[i]);
        send(QEvent::MouseButtonRelease, xs.back());
    }
};

TEST_F(InputSignalMiniTest, TheVerdictTable) {
    struct Case {
        double peakDB, lufs, gainDB;
        const char* label;
        const char* detail;
    };
    const Case cases[] = {
        {-1.0, -10.0, 0.0, "TOO HOT", "-1.0 dB peak"},   // exactly -1 is too hot
        {0.5, -8.0, 0.0, "TOO HOT", "0.5 dB peak"},
        {-2.0, -12.0, 0.0, "HOT", "-2.0 dB peak"},
        {-3.0, -14.0, 0.0, "HEALTHY", "-3.0 dB peak"},   // exactly -3 is not hot
        {-10.0, -28.5, 0.0, "LOW", "-10.0 dB peak"},
        {-10.0, -27.5, 0.0, "HEALTHY", "-10.0 dB peak"},
        {-18.0, -20.0, 0.0, "HEALTHY", "-18.0 dB peak"},  // exactly -18 is not low
        {-18.1, -20.0, 0.0, "LOW", "-18.1 dB peak"},
        {-6.0, -30.0, 2.5, "HEALTHY", "-3.5 dB peak"},   // the gain lifts the loudness to -27.5 too
        {-6.0, -30.0, 1.5, "LOW", "-4.5 dB peak"},       // loudness after Input -28.5
        {-4.0, -30.0, 3.0, "TOO HOT", "-1.0 dB peak"},
    };
    for (const Case& c : cases) {
        const InputSignalState s = inputSignalState(analysisWith(c.peakDB, c.lufs), c.gainDB);
        EXPECT_EQ(s.label.toStdString(), c.label) << c.peakDB << " " << c.lufs << " " << c.gainDB;
        ASSERT_TRUE(s.detail.has_value());
        EXPECT_EQ(s.detail->toStdString(), c.detail);
    }
    EXPECT_EQ(inputSignalState(analysisWith(-0.5, -9), 0).color, kit::Theme::Semantic::dangerInk);
    EXPECT_EQ(inputSignalState(analysisWith(-2, -9), 0).color, kit::Theme::Semantic::warningInk);
    EXPECT_EQ(inputSignalState(analysisWith(-6, -14), 0).color, kit::Theme::positive);
    EXPECT_EQ(inputSignalState(analysisWith(-20, -14), 0).color, kit::Theme::textSecondary);

    const InputSignalState waiting = inputSignalState(std::nullopt, 4.0);
    EXPECT_EQ(waiting.label.toStdString(), "WAITING");
    EXPECT_EQ(waiting.color, kit::Theme::textSecondary);
    EXPECT_FALSE(waiting.detail.has_value());
    EXPECT_EQ(waiting.help.toStdString(), "Load a track and run Smart Analysis to check input level.");
}

TEST_F(InputSignalMiniTest, WithoutAnAnalysisItWaitsShowsNoPeakAndTheSliderStillWorks) {
    InputTestModel model;
    InputSignalMini mini(model, [&](double db) { model.store.setInputGainDB(db); });
    show(mini, QSize(300, 26));
    EXPECT_EQ(mini.verdictLabel()->text().toStdString(), "WAITING");
    EXPECT_FALSE(mini.peakLabel()->isVisible());
    EXPECT_EQ(kit::TipModifier::of(&mini)->text().toStdString(),
              "Load a track and run Smart Analysis to check input level. Drag the small Input slider to trim the "
              "signal before processing.");
    EXPECT_EQ(kit::TipModifier::of(mini.sliderRow())->text().toStdString(),
              "Pre-chain input gain. Drag to trim before processing.");
    drag(*mini.slider(), {36, 51});  // 0.5 → 0.75: +9 dB
    EXPECT_EQ(model.store.inputGainDB(), 9.0);
    EXPECT_EQ(mini.gainLabel()->text().toStdString(), "+9.0");
}

TEST_F(InputSignalMiniTest, RaisingInputTurnsHotIntoTooHotAtOnce) {
    InputTestModel model;
    model.store.setAnalysis(analysisWith(-2.5, -12.0));
    InputSignalMini mini(model, [&](double db) { model.store.setInputGainDB(db); });
    show(mini, QSize(300, 26));
    EXPECT_EQ(mini.verdictLabel()->text().toStdString(), "HOT");
    EXPECT_TRUE(mini.peakLabel()->isVisible());
    EXPECT_EQ(mini.peakLabel()->text().toStdString(), "-2.5 pk");
    model.store.setInputGainDB(2.0);
    EXPECT_EQ(mini.verdictLabel()->text().toStdString(), "TOO HOT");
    EXPECT_EQ(mini.verdictLabel()->color(), kit::Theme::Semantic::dangerInk);
    EXPECT_EQ(mini.peakLabel()->text().toStdString(), "-0.5 pk");
}

TEST_F(InputSignalMiniTest, TheSliderEndsAndMiddleOnWholeTenths) {
    // Position n writes round((36n − 18) · 10) / 10.
    const std::pair<double, double> writes[] = {
        {0.0, -18.0}, {1.0, 18.0}, {0.5, 0.0}, {0.25, -9.0}, {0.501, 0.0}, {0.5014, 0.1}, {0.4986, -0.1},
    };
    for (const auto& [position, db] : writes) EXPECT_DOUBLE_EQ(InputGainScale::gainDB(position), db) << position;
    EXPECT_DOUBLE_EQ(InputGainScale::position(-18.0), 0.0);
    EXPECT_DOUBLE_EQ(InputGainScale::position(0.0), 0.5);
    EXPECT_DOUBLE_EQ(InputGainScale::position(18.0), 1.0);
    const std::pair<double, const char*> texts[] = {{0.0, "+0.0"}, {-18.0, "-18.0"}, {18.0, "+18.0"}, {2.5, "+2.5"}};
    for (const auto& [db, text] : texts) EXPECT_EQ(InputGainScale::text(db).toStdString(), text);

    InputTestModel model;
    InputSignalMini mini(model, [&](double db) { model.store.setInputGainDB(db); });
    show(mini, QSize(300, 26));
    drag(*mini.slider(), {36, -40});
    EXPECT_EQ(model.store.inputGainDB(), -18.0);
    EXPECT_EQ(mini.gainLabel()->text().toStdString(), "-18.0");
    drag(*mini.slider(), {36, 200});
    EXPECT_EQ(model.store.inputGainDB(), 18.0);
    EXPECT_EQ(mini.gainLabel()->text().toStdString(), "+18.0");
    drag(*mini.slider(), {10, 36});
    EXPECT_EQ(model.store.inputGainDB(), 0.0);
    EXPECT_EQ(mini.gainLabel()->text().toStdString(), "+0.0");
}

TEST_F(InputSignalMiniTest, OneCheckpointPerDragTakenBeforeTheFirstWrite) {
    InputTestModel model;
    // Each write notes how many checkpoints were taken before it.
    std::vector<int> writes;
    InputSignalMini mini(model, [&](double db) {
        writes.push_back(model.checkpoints);
        model.store.setInputGainDB(db);
    });
    show(mini, QSize(300, 26));
    drag(*mini.slider(), {36, 40, 45, 50, 55});
    EXPECT_EQ(model.checkpoints, 1);
    ASSERT_GE(writes.size(), 4u);
    EXPECT_TRUE(std::all_of(writes.begin(), writes.end(), [](int n) { return n == 1; }));
    drag(*mini.slider(), {55, 20});
    EXPECT_EQ(model.checkpoints, 2);
}

TEST_F(InputSignalMiniTest, ACommaLocaleChangesNoText) {
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be set";
    EXPECT_EQ(InputGainScale::text(-2.5).toStdString(), "-2.5");
    EXPECT_EQ(inputSignalState(analysisWith(-6.34, -14), 0).detail->toStdString(), "-6.3 dB peak");
}

}  // namespace input_signal_mini_test
}  // namespace velmar::ui::main
