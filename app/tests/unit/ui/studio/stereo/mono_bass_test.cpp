// The Mono Bass control: its typed-entry rule, axis, filter curve and steps on plain values
// (numbers derived by hand from the axis ln(1 + f / 25) / ln 21 and the Butterworth magnitude),
// and the widget's gestures against a host that counts begin-edit calls and records writes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <cmath>
#include <vector>

#include "ui/studio/stereo/mono_bass_crossover_control.h"
#include "ui/studio/stereo/mono_bass_rules.h"
#include "view_test.h"

namespace velmar::ui::studio::stereo {
namespace mono_bass_test {

TEST(MonoBassRules, TypedEntryAcceptsWholeHertzZeroAndSigns) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"250", 250},    {" 250 ", 250}, {"+250", 250}, {"\t250\n", 250}, {"0", 0},   {"-0", 0},
        {"+0", 0},       {"20", 20},     {"500", 500},  {"19", {}},       {"501", {}}, {"120.5", {}},
        {"120 Hz", {}},  {"", {}},       {"   ", {}},   {"+", {}},        {"--5", {}}, {"1 20", {}},
        {"-20", {}},     {"abc", {}},    {"99999999999999999999", {}},    {"0500", 500},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMonoBassFrequency(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_EQ(monoBassEntryError(), QStringLiteral("Enter 20–500 Hz, or 0 for Off."));
}

TEST(MonoBassRules, ReadoutPlaceholderAndAccessibleValue) {
    EXPECT_EQ(monoBassReadout(0), QStringLiteral("Off"));
    EXPECT_EQ(monoBassReadout(19.9), QStringLiteral("Off"));
    EXPECT_EQ(monoBassReadout(20), QStringLiteral("20 Hz"));
    EXPECT_EQ(monoBassReadout(120.5), QStringLiteral("121 Hz"));
    EXPECT_EQ(monoBassReadout(700), QStringLiteral("700 Hz"));
    EXPECT_EQ(monoBassReadout(std::nan("")), QStringLiteral("Off"));
    EXPECT_EQ(monoBassAccessibleValue(120), QStringLiteral("120 hertz"));
    EXPECT_EQ(monoBassAccessibleValue(0), QStringLiteral("Off"));
    EXPECT_EQ(monoBassPlaceholder(120), QStringLiteral("120"));
    EXPECT_EQ(monoBassPlaceholder(0), QStringLiteral("Hz"));
}

TEST(MonoBassRules, AxisPositionsAndDragBorders) {
    // A strip 1020 wide has a plot of 1000 starting 10 in.
    const double w = 1020;
    const std::pair<double, double> marks[] = {{0, 0}, {20, 0.19307}, {60, 0.40196}, {120, 0.57738}, {250, 0.78761}, {500, 1}};
    for (const auto& [hz, t] : marks) EXPECT_NEAR(monoBassX(hz, w), 10 + 1000 * t, 0.02) << hz;
    EXPECT_NEAR(monoBassX(700, w), 1010, 1e-9);  // beyond the strip: at its right end
    EXPECT_NEAR(monoBassX(-5, w), 10, 1e-9);
    // ln(1 + 19.5 / 25) / ln 21 = 0.18939: left of it rounds below 20 Hz (Off).
    EXPECT_EQ(monoBassDragValue(10 + 1000 * 0.189, w), 0.0);
    EXPECT_EQ(monoBassDragValue(10 + 1000 * 0.1895, w), 20.0);
    EXPECT_EQ(monoBassDragValue(-40, w), 0.0);
    EXPECT_EQ(monoBassDragValue(1010, w), 500.0);
    EXPECT_EQ(monoBassDragValue(3000, w), 500.0);
    EXPECT_EQ(monoBassDragValue(10 + 1000 * 0.5772, w), 120.0);
    // A strip too narrow for a plot still maps: the plot is 1 wide.
    EXPECT_EQ(monoBassPlotWidth(12), 1.0);
}

TEST(MonoBassRules, ButterworthReductionAtAndBelowTheCutoff) {
    for (double cutoff : {20.0, 120.0, 500.0}) {
        // At the cutoff Ω = 1 and |H| = 1/√2: 3.0103 dB.
        EXPECT_NEAR(monoBassReductionDB(cutoff, cutoff, 48000), 3.0103, 0.002) << cutoff;
        EXPECT_NEAR(monoBassReductionDB(cutoff / 2, cutoff, 48000), 12.30, 0.02) << cutoff;
        EXPECT_NEAR(monoBassReductionDB(cutoff / 4, cutoff, 48000), 24.10, 0.02) << cutoff;
        EXPECT_NEAR(monoBassReductionDB(cutoff * 2, cutoff, 48000), 0.26, 0.01) << cutoff;
    }
    // 0 Hz is the 30 dB floor while on; everything is 0 while Off.
    EXPECT_EQ(monoBassReductionDB(0, 120, 48000), 30.0);
    EXPECT_EQ(monoBassReductionDB(50, 0, 48000), 0.0);
    EXPECT_EQ(monoBassReductionDB(50, 19.9, 48000), 0.0);
    // A rate below 8000 is evaluated at 8000, frequencies above 3920 Hz as 3920.
    EXPECT_EQ(monoBassReductionDB(5000, 2000, 4000), monoBassReductionDB(3920, 2000, 8000));
    EXPECT_EQ(monoBassReductionDB(300, 120, 0), monoBassReductionDB(300, 120, 8000));
    EXPECT_EQ(monoBassHostSampleRate(44100), 44100.0);
    EXPECT_EQ(monoBassHostSampleRate(8000), 48000.0);
    EXPECT_EQ(monoBassHostSampleRate(0), 48000.0);
}

TEST(MonoBassRules, ResponsePositionsAndCurve) {
    // 3.01 dB down in a 48 pt strip: 7 + 34 × 3.0103 / 30.
    EXPECT_NEAR(monoBassResponseY(120, 120, 48000, 48), 10.4117, 0.01);
    EXPECT_EQ(monoBassResponseY(120, 0, 48000, 48), 7.0);
    EXPECT_EQ(monoBassResponseY(0, 120, 48000, 48), 41.0);
    // A strip under 15 tall keeps a 1 pt range.
    EXPECT_EQ(monoBassResponseY(0, 120, 48000, 10), 8.0);
    const std::vector<QPointF> on = monoBassResponseLine(120, 48000, 960, 48);
    ASSERT_EQ(on.size(), 97u);
    EXPECT_EQ(on.front(), QPointF(0, 41));
    EXPECT_EQ(on.back().x(), 960.0);
    EXPECT_NEAR(on[48].x(), 480.0, 1e-9);
    // The middle point sits at 25 × (√21 − 1) ≈ 89.56 Hz on the axis.
    EXPECT_NEAR(on[48].y(), monoBassResponseY(25 * (std::sqrt(21.0) - 1), 120, 48000, 48), 1e-9);
    for (const QPointF& point : monoBassResponseLine(0, 48000, 960, 48)) EXPECT_EQ(point.y(), 7.0);
}

TEST(MonoBassRules, ScaleMarksAndSteps) {
    const std::vector<MonoBassScaleMark> marks = monoBassScaleMarks(1020);
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_EQ(marks[0].label, QStringLiteral("OFF"));
    EXPECT_EQ(marks[0].x, 13.0);  // 10 limited to 13
    EXPECT_NEAR(marks[2].x, 10 + 1000 * 0.57738, 0.02);
    EXPECT_EQ(marks[4].label, QStringLiteral("500 Hz"));
    EXPECT_EQ(marks[4].x, 1003.0);  // 1010 limited to 1020 − 17
    struct Step {
        double from, up, down;
    };
    const Step steps[] = {{0, 60, 0}, {19, 60, 0}, {24, 29, 0}, {25, 30, 20}, {60, 65, 55}, {498, 500, 493}, {700, 500, 695}};
    for (const Step& s : steps) {
        EXPECT_EQ(monoBassIncrement(s.from), s.up) << s.from;
        EXPECT_EQ(monoBassDecrement(s.from), s.down) << s.from;
    }
}

class MonoBassControlTest : public testing::ViewTest {
protected:
    void make(double cutoff) {
        control = std::make_unique<MonoBassCrossoverControl>(cutoff, 48000.0, [this] { ++begins; });
        QObject::connect(control.get(), &MonoBassCrossoverControl::cutoffEdited, [this](double hz) {
            writes.push_back(hz);
            control->setCutoff(hz);
        });
        show(*control, QSize(700, 200));
    }
    void type(const QString& text) {
        control->beginFrequencyEntry();
        control->entryField()->setText(text);
    }
    void key(int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(control->entryField(), &press);
    }
    void loseFocus() {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(control->entryField(), &out);
    }
    void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons) {
        QWidget* strip = control->responseStrip();
        const QPointF at(x, strip->height() / 2.0);
        QMouseEvent event(type, at, strip->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    }
    std::unique_ptr<MonoBassCrossoverControl> control;
    int begins = 0;
    std::vector<double> writes;
};

TEST_F(MonoBassControlTest, ValidTypedValuesWriteOnceAfterOneBeginEdit) {
    make(120);
    for (const auto& [text, value] : std::vector<std::pair<QString, double>>{
             {"250", 250}, {" 250 ", 250}, {"+250", 250}, {"0", 0}, {"-0", 0}, {"60", 60}}) {
        begins = 0;
        writes.clear();
        const double before = control->cutoff();
        type(text);
        EXPECT_TRUE(control->isEnteringFrequency());
        key(Qt::Key_Return);
        EXPECT_FALSE(control->isEnteringFrequency()) << text.toStdString();
        EXPECT_EQ(control->frequencyError(), std::nullopt);
        EXPECT_EQ(control->cutoff(), value) << text.toStdString();
        // The value already set closes the field without an edit.
        EXPECT_EQ(begins, before == value ? 0 : 1) << text.toStdString();
        EXPECT_EQ(writes.size(), before == value ? 0u : 1u) << text.toStdString();
    }
}

TEST_F(MonoBassControlTest, InvalidTextShowsTheErrorOnReturnAndClosesSilentlyOnFocusLoss) {
    make(120);
    for (const QString& text : {QStringLiteral("19"), QStringLiteral("501"), QStringLiteral("120.5"),
                                QStringLiteral("120 Hz"), QString()}) {
        type(text);
        key(Qt::Key_Return);
        EXPECT_TRUE(control->isEnteringFrequency()) << text.toStdString();
        EXPECT_EQ(control->frequencyError(), QStringLiteral("Enter 20–500 Hz, or 0 for Off.")) << text.toStdString();
        EXPECT_EQ(control->frequencyDraft(), text);
        loseFocus();
        EXPECT_FALSE(control->isEnteringFrequency()) << text.toStdString();
        EXPECT_EQ(control->frequencyError(), std::nullopt);
    }
    EXPECT_EQ(control->cutoff(), 120.0);
    EXPECT_EQ(begins, 0);
    EXPECT_TRUE(writes.empty());
    // Invalid text straight to a focus loss: closed without a message.
    type(QStringLiteral("abc"));
    loseFocus();
    EXPECT_FALSE(control->isEnteringFrequency());
    EXPECT_EQ(control->frequencyError(), std::nullopt);
    // A valid draft commits when the field loses focus.
    type(QStringLiteral("90"));
    loseFocus();
    EXPECT_EQ(control->cutoff(), 90.0);
    EXPECT_EQ(begins, 1);
}

TEST_F(MonoBassControlTest, EscapeKeepsTheOldValueEvenWithValidText) {
    make(120);
    type(QStringLiteral("250"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(control->isEnteringFrequency());
    EXPECT_EQ(control->cutoff(), 120.0);
    EXPECT_EQ(control->frequencyDraft(), QStringLiteral("250"));
    EXPECT_EQ(begins, 0);
    // Opening again starts empty.
    control->beginFrequencyEntry();
    EXPECT_EQ(control->frequencyDraft(), QString());
}

TEST_F(MonoBassControlTest, DragBeginsOnceFollowsThePointerAndReachesOffAndTheRightEnd) {
    make(120);
    const double w = control->responseStrip()->width();
    const double plot = w - 20;
    mouse(QEvent::MouseButtonPress, 10 + plot * 0.5772, Qt::LeftButton);
    EXPECT_TRUE(control->isDragging());
    mouse(QEvent::MouseMove, 10 + plot * 0.10, Qt::LeftButton);
    EXPECT_EQ(control->cutoff(), 0.0);
    mouse(QEvent::MouseMove, 10 + plot * 0.189, Qt::LeftButton);
    EXPECT_EQ(control->cutoff(), 0.0);
    mouse(QEvent::MouseMove, w + 50, Qt::LeftButton);
    EXPECT_EQ(control->cutoff(), 500.0);
    mouse(QEvent::MouseButtonRelease, w + 50, Qt::NoButton);
    EXPECT_FALSE(control->isDragging());
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(writes, (std::vector<double>{0.0, 500.0}));  // the press at 120 Hz changed nothing
}

TEST_F(MonoBassControlTest, DoubleClickOnTheStripTurnsOffAsOneEditEvenWhenOff) {
    make(0);
    mouse(QEvent::MouseButtonPress, 5, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 5, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, 5, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 5, Qt::NoButton);
    EXPECT_EQ(control->cutoff(), 0.0);
    EXPECT_EQ(begins, 1);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), 0.0);
    // On at 300: the double-click over 300 Hz still ends Off after one begin.
    control->setCutoff(300);
    begins = 0;
    const double x = control->markerCenter().x();
    mouse(QEvent::MouseButtonPress, x, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, x, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, x, Qt::LeftButton);
    EXPECT_EQ(control->cutoff(), 0.0);
    EXPECT_EQ(begins, 1);
}

TEST_F(MonoBassControlTest, MarkerSitsThreeDecibelsDownAndAFarCutoffStaysInTheStrip) {
    make(120);
    ASSERT_EQ(control->responseStrip()->height(), 48);
    EXPECT_NEAR(control->markerCenter().y(), 10.41, 0.01);
    control->setCutoff(700);
    EXPECT_EQ(control->readout(), QStringLiteral("700 Hz"));
    EXPECT_EQ(control->markerCenter().x(), control->responseStrip()->width() - 10.0);
    control->setCutoff(0);
    EXPECT_EQ(control->markerCenter(), QPointF(10, 7));
}

TEST_F(MonoBassControlTest, AccessibleStepsGoThroughTheValueInterface) {
    make(700);
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(control->responseStrip());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("Mono Bass crossover response"));
    EXPECT_EQ(strip->text(QAccessible::Value), QStringLiteral("700 hertz"));
    ASSERT_NE(strip->valueInterface(), nullptr);
    ASSERT_NE(strip->actionInterface(), nullptr);
    const QString up = QAccessibleActionInterface::increaseAction();
    const QString down = QAccessibleActionInterface::decreaseAction();
    strip->actionInterface()->doAction(up);
    EXPECT_EQ(control->cutoff(), 500.0);
    control->setCutoff(0);
    strip->actionInterface()->doAction(up);
    EXPECT_EQ(control->cutoff(), 60.0);
    strip->actionInterface()->doAction(down);
    EXPECT_EQ(control->cutoff(), 55.0);
    control->setCutoff(24);
    strip->actionInterface()->doAction(down);
    EXPECT_EQ(control->cutoff(), 0.0);
    EXPECT_EQ(strip->text(QAccessible::Value), QStringLiteral("Off"));
    EXPECT_EQ(begins, 4);
    // Setting a value moves one step toward it.
    control->setCutoff(100);
    strip->valueInterface()->setCurrentValue(300.0);
    EXPECT_EQ(control->cutoff(), 105.0);
    QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(control->readoutButton());
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->role(), QAccessible::Button);
    EXPECT_EQ(readout->text(QAccessible::Name), QStringLiteral("Mono Bass frequency, 105 Hz"));
    ASSERT_NE(readout->actionInterface(), nullptr);
    readout->actionInterface()->doAction(QStringLiteral("Enter frequency"));
    EXPECT_TRUE(control->isEnteringFrequency());
    EXPECT_EQ(control->entryField()->placeholderText(), QStringLiteral("105"));
}

}  // namespace mono_bass_test
}  // namespace velmar::ui::studio::stereo
