// The knob: dial geometry (pointer, value arc), drags (rate, Shift, one edit per gesture),
// double-click reset, arrow keys, the context menu, accessibility, typed entry, the Smart caption,
// the stored-value ring and the guidance line.
#include "ui/kit/knob.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/kit/frame_pace.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "comma_locale.h"
#include "manual_frame_source.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace knob_test {

using testing::probe;

class KnobTest : public testing::ViewTest {};

// Counts the knob's edits and remembers the last value it reported.
struct KnobTestRecorder {
    int started = 0;
    int edited = 0;
    double last = NAN;
    explicit KnobTestRecorder(Knob& knob) {
        QObject::connect(&knob, &Knob::editStarted, [this] { ++started; });
        QObject::connect(&knob, &Knob::valueEdited, [this](double v) {
            ++edited;
            last = v;
        });
    }
};

void knob_test_mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

bool knob_test_key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return QApplication::sendEvent(&widget, &event) && event.isAccepted();
}

TEST_F(KnobTest, ThePointerSitsAtTheEndsOfTheSweepAndTheArcKeepsAStub) {
    // Radius 32 − 8 = 24 at 225° (position 0) and at 135° (position 1): 24·cos 45° = 16.97.
    const QPointF zero = Knob::pointerOffset(64, 0.0);
    const QPointF one = Knob::pointerOffset(64, 1.0);
    EXPECT_NEAR(zero.x(), -16.97, 0.01);
    EXPECT_NEAR(zero.y(), -16.97, 0.01);
    EXPECT_NEAR(one.x(), -16.97, 0.01);
    EXPECT_NEAR(one.y(), 16.97, 0.01);
    // Half travel points straight right (3 o'clock), a sixth straight up.
    EXPECT_NEAR(Knob::pointerOffset(64, 0.5).x(), 24.0, 1e-9);
    EXPECT_NEAR(Knob::pointerOffset(64, 1.0 / 6.0).y(), -24.0, 1e-9);
    // Outside 0…1 the pointer is drawn at the end it passed.
    EXPECT_NEAR(Knob::pointerOffset(64, 1.7).y(), 16.97, 0.01);
    EXPECT_DOUBLE_EQ(Knob::arcFraction(0.0), 0.001);
    EXPECT_DOUBLE_EQ(Knob::arcFraction(NAN), 0.001);
    EXPECT_DOUBLE_EQ(Knob::arcFraction(-3.0), 0.001);
    EXPECT_DOUBLE_EQ(Knob::arcFraction(0.4), 0.4);
    EXPECT_DOUBLE_EQ(Knob::arcFraction(9.0), 1.0);
}

TEST_F(KnobTest, TheDrawnPointerAndArcFollowTheValue) {
    struct Case {
        double value;
        bool arcAtThreeOClock;
        QPointF pointer;
    };
    const Case cases[] = {{0.0, false, {-16.97, -16.97}}, {1.0, true, {-16.97, 16.97}}, {NAN, false, {-16.97, -16.97}}};
    for (const Case& c : cases) {
        Knob knob(QStringLiteral("Drive"), c.value, QStringLiteral("x"), 64);
        show(knob, knob.sizeHint());
        const QImage image = grab(knob);
        const QPointF centre = knob.dialCenter();
        // The pointer dot is white at 0.9 in the dark scheme, over the dark face.
        const QColor dot = probe(image, int(std::round(centre.x() + c.pointer.x())), int(std::round(centre.y() + c.pointer.y())));
        EXPECT_GT(dot.red(), 180) << c.value;
        EXPECT_GT(dot.green(), 180) << c.value;
        // On the arc's circle (radius 24) at 3 o'clock: the accent (strong red, weak green) only
        // when the value arc reaches that far.
        const QColor arc = probe(image, int(std::round(centre.x() + 24)), int(std::round(centre.y())));
        if (c.arcAtThreeOClock) {
            EXPECT_GT(arc.red(), 150) << c.value;
            EXPECT_LT(arc.green(), 130) << c.value;
        } else {
            EXPECT_LT(arc.red(), 120) << c.value;
        }
    }
}

TEST_F(KnobTest, DraggingMovesByTheCombinedTravelAndShiftSlowsIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<QPointF, bool>> moves;  // translation from the press, Shift held
        double expected;
    };
    const std::vector<Case> cases{
        {"16 up", {{{0, -16}, false}}, 0.6},
        {"16 up with Shift", {{{0, -16}, true}}, 0.51},
        {"80 right, 80 down", {{{40, 0}, false}, {{80, 0}, false}, {{80, 40}, false}, {{80, 80}, false}}, 0.5},
        {"Shift pressed half way", {{{0, -16}, false}, {{0, -32}, true}}, 0.61},
        {"to the top", {{{0, -400}, false}}, 1.0},
    };
    for (const Case& c : cases) {
        Knob knob(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64);
        show(knob, knob.sizeHint());
        KnobTestRecorder recorder(knob);
        const QPointF press = knob.dialCenter();
        knob_test_mouse(knob, QEvent::MouseButtonPress, press);
        EXPECT_EQ(recorder.started, 0) << c.name;  // the gesture begins with the first move
        for (const auto& [translation, shift] : c.moves) {
            knob_test_mouse(knob, QEvent::MouseMove, press + translation, shift ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_TRUE(knob.dragging()) << c.name;
        }
        knob_test_mouse(knob, QEvent::MouseButtonRelease, press + c.moves.back().first);
        EXPECT_NEAR(knob.value(), c.expected, 1e-12) << c.name;
        EXPECT_NEAR(recorder.last, c.expected, 1e-12) << c.name;
        EXPECT_EQ(recorder.started, 1) << c.name;
        EXPECT_FALSE(knob.dragging()) << c.name;
    }
}

// Moves come far faster than frames: within one frame (1/60 s) the first move is reported at
// once and the rest merge into one report at the frame's end, with every move's travel in it.
// Each 4-point move is 0.025 of the range.
TEST_F(KnobTest, ADragReportsAtMostOnceAFrameAndEveryMoveCounts) {
    Knob knob(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64);
    show(knob, knob.sizeHint());
    KnobTestRecorder recorder(knob);
    const QPointF press = knob.dialCenter();
    knob_test_mouse(knob, QEvent::MouseButtonPress, press);
    for (int i = 1; i <= 4; ++i) knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -4.0 * i));
    EXPECT_EQ(recorder.edited, 1);
    EXPECT_NEAR(recorder.last, 0.525, 1e-12);
    EXPECT_NEAR(knob.value(), 0.6, 1e-12);
    scheduler().advanceMs(16.0);  // still inside the frame
    EXPECT_EQ(recorder.edited, 1);
    scheduler().advanceMs(1.0);  // the frame's end: the held moves in one report
    EXPECT_EQ(recorder.edited, 2);
    EXPECT_NEAR(recorder.last, 0.6, 1e-12);
    // A frame and more after the last report, a move is reported at once.
    scheduler().advanceMs(17.0);
    knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -20));
    EXPECT_EQ(recorder.edited, 3);
    EXPECT_NEAR(recorder.last, 0.625, 1e-12);
    knob_test_mouse(knob, QEvent::MouseButtonRelease, press + QPointF(0, -20));
    EXPECT_EQ(recorder.edited, 3);  // nothing was held: the release reports nothing more
    EXPECT_EQ(recorder.started, 1);
}

// With the display's frames installed a drag steps on them, whatever the time between them: the
// first move at once, the moves after it held for the next frame, a frame with nothing held ends
// the pace (the next move shows at once), and the release reports what is held without a frame.
TEST_F(KnobTest, WithTheDisplaysFramesADragStepsOnThem) {
    test::ManualFrameSource frames;
    const test::ManualFrameSourceScope scope(&frames);
    Knob knob(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64);
    show(knob, knob.sizeHint());
    KnobTestRecorder recorder(knob);
    const QPointF press = knob.dialCenter();
    knob_test_mouse(knob, QEvent::MouseButtonPress, press);
    for (int i = 1; i <= 4; ++i) knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -4.0 * i));
    EXPECT_EQ(recorder.edited, 1);
    EXPECT_NEAR(recorder.last, 0.525, 1e-12);
    ASSERT_EQ(frames.asked.size(), 1u);
    // Time alone ends no frame: the 60 Hz pace is not used beside the display's.
    scheduler().advanceMs(100.0);
    EXPECT_EQ(recorder.edited, 1);
    frames.frame();  // the held moves in one report, in the frame
    EXPECT_EQ(recorder.edited, 2);
    EXPECT_NEAR(recorder.last, 0.6, 1e-12);
    ASSERT_EQ(frames.asked.size(), 1u);  // the frame that ends this run's
    frames.frame();                      // a quiet frame
    EXPECT_EQ(recorder.edited, 2);
    EXPECT_TRUE(frames.asked.empty());
    knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -20));
    EXPECT_EQ(recorder.edited, 3);
    EXPECT_NEAR(recorder.last, 0.625, 1e-12);
    knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -24));
    EXPECT_EQ(recorder.edited, 3);
    knob_test_mouse(knob, QEvent::MouseButtonRelease, press + QPointF(0, -24));
    EXPECT_EQ(recorder.edited, 4);
    EXPECT_NEAR(recorder.last, 0.65, 1e-12);
    frames.frame();
    frames.frame();
    EXPECT_EQ(recorder.edited, 4);
    EXPECT_EQ(recorder.started, 1);
}

// A pace that goes while its frame is asked for takes the frame back: a frame never runs the
// step of a control that is gone.
TEST_F(KnobTest, AKnobThatGoesTakesBackTheFrameItAskedFor) {
    test::ManualFrameSource frames;
    const test::ManualFrameSourceScope scope(&frames);
    for (const bool held : {false, true}) {
        auto knob = std::make_unique<Knob>(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64);
        show(*knob, knob->sizeHint());
        const QPointF press = knob->dialCenter();
        knob_test_mouse(*knob, QEvent::MouseButtonPress, press);
        knob_test_mouse(*knob, QEvent::MouseMove, press + QPointF(0, -4));
        if (held) knob_test_mouse(*knob, QEvent::MouseMove, press + QPointF(0, -8));
        ASSERT_EQ(frames.asked.size(), 1u) << held;
        knob.reset();
        EXPECT_TRUE(frames.asked.empty()) << held;
    }
}

// The last moves of a drag, held for the frame's end, are reported at once when the gesture
// ends, or the knob can no longer be dragged, without waiting for the frame.
TEST_F(KnobTest, TheHeldEndOfADragIsReportedWhenTheGestureEnds) {
    enum class End { release, focusOut, hidden, disabled, keyStep };
    const struct {
        const char* name;
        End end;
        double expected;
    } cases[] = {{"release", End::release, 0.6}, {"focus lost", End::focusOut, 0.6},
                 {"hidden", End::hidden, 0.6}, {"disabled", End::disabled, 0.6},
                 {"a key step after it", End::keyStep, 0.62}};
    for (const auto& c : cases) {
        QWidget window;
        auto* knob = new Knob(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64, &window);
        knob->resize(knob->sizeHint());
        show(window, knob->sizeHint());
        knob->setFocus(Qt::MouseFocusReason);
        KnobTestRecorder recorder(*knob);
        std::vector<double> reported;
        QObject::connect(knob, &Knob::valueEdited, [&reported](double v) { reported.push_back(v); });
        const QPointF press = knob->dialCenter();
        knob_test_mouse(*knob, QEvent::MouseButtonPress, press);
        knob_test_mouse(*knob, QEvent::MouseMove, press + QPointF(0, -8));
        knob_test_mouse(*knob, QEvent::MouseMove, press + QPointF(0, -16));
        ASSERT_EQ(recorder.edited, 1) << c.name;
        switch (c.end) {
        case End::release: knob_test_mouse(*knob, QEvent::MouseButtonRelease, press + QPointF(0, -16)); break;
        case End::focusOut: {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(knob, &out);
            break;
        }
        case End::hidden: knob->hide(); break;
        case End::disabled: knob->setEnabled(false); break;
        case End::keyStep: knob_test_key(*knob, Qt::Key_Up); break;
        }
        // No time has passed: what was reported came from the end itself.
        ASSERT_GE(reported.size(), 2u) << c.name;
        EXPECT_NEAR(reported[1], 0.6, 1e-12) << c.name;
        EXPECT_NEAR(recorder.last, c.expected, 1e-12) << c.name;
        scheduler().advanceMs(100.0);
        EXPECT_EQ(reported.size(), c.end == End::keyStep ? 3u : 2u) << c.name;
    }
}

// The owner answers a report in a later turn, while moves since are held: its answer is the base
// the held travel goes on from (an echo of the report keeps them as they are).
TEST_F(KnobTest, TheOwnersAnswerDuringAHeldStepKeepsTheHeldTravel) {
    const struct {
        const char* name;
        double answer;
        double expected;
    } cases[] = {{"echo", 0.525, 0.55}, {"rounded", 0.52, 0.545}, {"past the end", 0.99, 1.0}};
    for (const auto& c : cases) {
        Knob knob(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64);
        show(knob, knob.sizeHint());
        KnobTestRecorder recorder(knob);
        const QPointF press = knob.dialCenter();
        knob_test_mouse(knob, QEvent::MouseButtonPress, press);
        knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -4));  // reported: 0.525
        knob_test_mouse(knob, QEvent::MouseMove, press + QPointF(0, -8));  // held: +0.025
        knob.setValue(c.answer);
        knob_test_mouse(knob, QEvent::MouseButtonRelease, press + QPointF(0, -8));
        EXPECT_NEAR(recorder.last, c.expected, 1e-12) << c.name;
        EXPECT_NEAR(knob.value(), c.expected, 1e-12) << c.name;
    }
}

TEST_F(KnobTest, ADoubleClickResetsOnceAndOnlyWithAResetValue) {
    for (const bool withReset : {true, false}) {
        Knob knob(QStringLiteral("Drive"), 0.7, QStringLiteral("x"), 64);
        if (withReset) knob.setResetValue(1.4);  // limited to the end of the sweep
        show(knob, knob.sizeHint());
        KnobTestRecorder recorder(knob);
        const QPointF at = knob.dialCenter();
        knob_test_mouse(knob, QEvent::MouseButtonPress, at);
        knob_test_mouse(knob, QEvent::MouseButtonRelease, at);
        knob_test_mouse(knob, QEvent::MouseButtonDblClick, at);
        knob_test_mouse(knob, QEvent::MouseMove, at + QPointF(0, -30));  // still the double-click's press
        knob_test_mouse(knob, QEvent::MouseButtonRelease, at + QPointF(0, -30));
        EXPECT_EQ(recorder.started, withReset ? 1 : 0);
        EXPECT_DOUBLE_EQ(knob.value(), withReset ? 1.0 : 0.7);
    }
}

TEST_F(KnobTest, ArrowKeysStepAndStopAtTheEnds) {
    struct Case {
        double start;
        int key;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    const Case cases[] = {
        {0.99, Qt::Key_Up, Qt::NoModifier, 1.0},       {0.01, Qt::Key_Down, Qt::ShiftModifier, 0.008},
        {0.5, Qt::Key_Right, Qt::NoModifier, 0.52},    {0.5, Qt::Key_Left, Qt::ShiftModifier, 0.498},
        {0.01, Qt::Key_Down, Qt::NoModifier, 0.0},
    };
    for (const Case& c : cases) {
        Knob knob(QStringLiteral("Drive"), c.start, QStringLiteral("x"), 64);
        KnobTestRecorder recorder(knob);
        EXPECT_TRUE(knob_test_key(knob, c.key, c.modifiers));
        EXPECT_NEAR(knob.value(), c.expected, 1e-12) << c.start << " " << c.key;
        EXPECT_EQ(recorder.started, 1);
    }
    // Without an entry scale Return opens nothing but is consumed; other keys pass through.
    Knob knob(QStringLiteral("Drive"), 0.5, QStringLiteral("x"), 64);
    KnobTestRecorder recorder(knob);
    EXPECT_TRUE(knob_test_key(knob, Qt::Key_Return));
    EXPECT_FALSE(knob.enteringValue());
    EXPECT_FALSE(knob_test_key(knob, Qt::Key_A));
    // Disabled: the arrow keys pass through and change nothing, and it takes no focus.
    knob.setEnabled(false);
    EXPECT_FALSE(knob_test_key(knob, Qt::Key_Up));
    EXPECT_DOUBLE_EQ(knob.value(), 0.5);
    EXPECT_EQ(recorder.started, 0);
    EXPECT_EQ(knob.focusPolicy(), Qt::NoFocus);
}

TEST_F(KnobTest, AccessibilityIsOneSliderWithItsHintAndActions) {
    Knob knob(QStringLiteral("Drive"), 0.5, QStringLiteral("3.0 dB"), 64);
    knob.setEntry(KnobValueScale::linear(0, 10, "dB", 1));
    knob.setResetValue(0.25);
    knob.setEffective(0.6, QStringLiteral("3.6 dB"));
    show(knob, knob.sizeHint());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&knob);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Drive"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("3.6 dB"));
    EXPECT_EQ(element->text(QAccessible::Description),
              QStringLiteral("Drag to adjust; hold Shift for fine adjustment. Click the value to enter a number. "
                             "Double-click the dial to reset."));
    EXPECT_EQ(element->childCount(), 0);
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction(),
                           QStringLiteral("Enter value"), QStringLiteral("Restore Smart recommendation"),
                           QStringLiteral("Reset to default")}));
    KnobTestRecorder recorder(knob);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(knob.value(), 0.52);
    actions->doAction(QStringLiteral("Reset to default"));
    EXPECT_DOUBLE_EQ(knob.value(), 0.25);
    actions->doAction(QStringLiteral("Restore Smart recommendation"));  // no marker: nothing
    EXPECT_EQ(recorder.started, 2);
    knob.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QStringLiteral("Reset to default"));
    EXPECT_EQ(recorder.started, 2);
}

TEST_F(KnobTest, WithoutAResetValueThereIsNoResetAnywhere) {
    Knob knob(QStringLiteral("Width"), 0.5, QStringLiteral("100%"), 64);
    EXPECT_EQ(knob.accessibilityHint(), QStringLiteral("Drag to adjust; hold Shift for fine adjustment."));
    std::unique_ptr<QMenu> menu(knob.buildContextMenu());
    EXPECT_TRUE(menu->actions().isEmpty());
    knob.setResetValue(-0.5);
    menu.reset(knob.buildContextMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Reset to default"));
    // The menu writes the reset value as it is; the model limits it.
    KnobTestRecorder recorder(knob);
    menu->actions().front()->trigger();
    EXPECT_DOUBLE_EQ(recorder.last, -0.5);
    EXPECT_EQ(recorder.started, 1);
}

TEST_F(KnobTest, TypedEntryRejectsOutOfRangeTextAndCommitsOnce) {
    Knob knob(QStringLiteral("Frequency"), 0.5, QStringLiteral("2510 Hz"), 64);
    const KnobValueScale scale = KnobValueScale::linear(20, 5000, "Hz", 0);
    knob.setEntry(scale);
    show(knob, knob.sizeHint());
    KnobTestRecorder recorder(knob);
    EXPECT_TRUE(knob_test_key(knob, Qt::Key_Return));
    ASSERT_TRUE(knob.enteringValue());
    ASSERT_NE(knob.entryField(), nullptr);
    EXPECT_EQ(knob.entryField()->text(), QStringLiteral("2510"));
    EXPECT_EQ(knob.entryField()->placeholderText(), QStringLiteral("Value"));

    knob.entryField()->setText(QStringLiteral("19.99"));
    QTest::keyClick(knob.entryField(), Qt::Key_Return);
    EXPECT_EQ(knob.entryError(), QStringLiteral("Enter a number within 20\u20135000 Hz."));
    EXPECT_TRUE(knob.enteringValue());
    EXPECT_DOUBLE_EQ(knob.value(), 0.5);
    EXPECT_EQ(recorder.started, 0);

    knob.entryField()->setText(QStringLiteral("2.5 khz"));
    QTest::keyClick(knob.entryField(), Qt::Key_Return);
    EXPECT_EQ(recorder.started, 1);
    EXPECT_EQ(recorder.edited, 1);
    EXPECT_DOUBLE_EQ(knob.value(), (2500.0 - 20.0) / 4980.0);
    EXPECT_FALSE(knob.enteringValue());
    EXPECT_FALSE(knob.entryPopover()->isOpen());
}

TEST_F(KnobTest, EscapeClosesTheEntryWithoutAChange) {
    Knob knob(QStringLiteral("LOW END"), 0.5, QStringLiteral("x"), 64);
    knob.setEntry(KnobValueScale::linear(20, 5000, "Hz", 0));
    show(knob, knob.sizeHint());
    KnobTestRecorder recorder(knob);
    knob.beginValueEntry();
    // The popover heads its field with the title in word capitals.
    ASSERT_NE(knob.entryPopover(), nullptr);
    EXPECT_EQ(knob.entryPopover()->findChildren<TextLabel*>().value(0)->text(), QStringLiteral("Low End"));
    EXPECT_EQ(knob.entryField()->accessibleName(), QStringLiteral("LOW END value"));
    knob.entryField()->setText(QStringLiteral("300"));
    QTest::keyClick(knob.entryField(), Qt::Key_Escape);
    EXPECT_FALSE(knob.enteringValue());
    EXPECT_DOUBLE_EQ(knob.value(), 0.5);
    EXPECT_EQ(recorder.started, 0);
    // Without a scale there is no entry at all.
    Knob plain(QStringLiteral("Plain"), 0.5, QStringLiteral("x"), 64);
    plain.beginValueEntry();
    EXPECT_FALSE(plain.enteringValue());
}

TEST_F(KnobTest, TheSmartCaptionAndMenuUseTheCFormat) {
    Knob knob(QStringLiteral("Gain"), 0.4, QStringLiteral("4.0 dB"), 64);
    knob.setSmartMarker(0.25);
    EXPECT_EQ(knob.smartCaption(), std::nullopt);  // no scale, no caption
    knob.setEntry(KnobValueScale::linear(0, 10, "dB", 1));
    EXPECT_EQ(knob.smartCaption(), QStringLiteral("Smart: 2.5 dB \u00B7 Current: 4.0 dB. Right-click or open the "
                                                  "value to restore Smart."));
    std::unique_ptr<QMenu> menu(knob.buildContextMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Restore Smart: 2.5 dB"));
    KnobTestRecorder recorder(knob);
    menu->actions().front()->trigger();
    EXPECT_DOUBLE_EQ(knob.value(), 0.25);
    EXPECT_EQ(recorder.started, 1);
    // An exact tie rounds to even, as printf does in the C locale: 1.25 → "1.2".
    knob.setEntry(KnobValueScale::linear(0, 5, "dB", 1));
    EXPECT_TRUE(knob.smartCaption()->startsWith(QStringLiteral("Smart: 1.2 dB \u00B7 ")));
}

// A host gives its knobs their Smart markers on every refresh of its settings, and a drag of one
// knob refreshes the host with every move: a marker given again repaints nothing, a new one (or
// none) repaints the knob.
TEST_F(KnobTest, TheSameSmartMarkerGivenAgainRepaintsNothing) {
    struct Paints final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    };
    Knob knob(QStringLiteral("Gain"), 0.4, QStringLiteral("4.0 dB"), 64);
    knob.setEntry(KnobValueScale::linear(0, 10, "dB", 1));
    show(knob, knob.sizeHint());
    knob.setSmartMarker(0.25);
    QApplication::processEvents();
    Paints paints;
    knob.installEventFilter(&paints);
    const struct {
        std::optional<double> marker;
        bool repaints;
    } steps[] = {{0.25, false}, {0.3, true}, {0.3, false}, {std::nullopt, true}, {std::nullopt, false}};
    for (const auto& step : steps) {
        const int before = paints.count;
        knob.setSmartMarker(step.marker);
        QApplication::processEvents();
        EXPECT_EQ(paints.count > before, step.repaints) << step.marker.value_or(-1.0);
        EXPECT_EQ(knob.smartMarker(), step.marker);
    }
    knob.removeEventFilter(&paints);
}

TEST_F(KnobTest, ACommaLocaleChangesNeitherCaptionNorEntryText) {
    test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale available";
    Knob knob(QStringLiteral("Gain"), 0.5, QStringLiteral("5.0 dB"), 64);
    knob.setEntry(KnobValueScale::linear(0, 10, "dB", 1));
    knob.setSmartMarker(0.25);
    EXPECT_TRUE(knob.smartCaption()->startsWith(QStringLiteral("Smart: 2.5 dB")));
    show(knob, knob.sizeHint());
    knob.beginValueEntry();
    EXPECT_EQ(knob.entryField()->text(), QStringLiteral("5.0"));
}

TEST_F(KnobTest, TheStoredValueRingShowsOnlyBeyondTheTolerance) {
    Knob knob(QStringLiteral("Gain"), 0.5, QStringLiteral("x"), 64);
    EXPECT_FALSE(knob.hasEffectiveOffset());
    knob.setEffective(0.505, std::nullopt);
    EXPECT_FALSE(knob.hasEffectiveOffset());
    knob.setEffective(0.52, std::nullopt);
    EXPECT_TRUE(knob.hasEffectiveOffset());
    // Both ends are limited first: 1.3 against 1.0 is no offset.
    knob.setValue(1.0);
    knob.setEffective(1.3, std::nullopt);
    EXPECT_FALSE(knob.hasEffectiveOffset());
}

TEST_F(KnobTest, KeyboardFocusAndHoverFeedTheGuidanceLine) {
    QWidget scope;
    StudioGuidance guidance;
    setStudioGuidance(&scope, &guidance);
    auto* knob = new Knob(QStringLiteral("Width"), 0.5, QStringLiteral("100%"), 64, &scope);
    show(scope, {120, 140});
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(knob, &in);
    EXPECT_EQ(guidance.text(), QStringLiteral("Width: 100%. Use arrow keys to adjust; Return enters a value."));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(knob, &out);
    EXPECT_EQ(guidance.text(), std::nullopt);
    // With a Smart caption, hover shows it and a new display refreshes its "Current:" part.
    knob->setEntry(KnobValueScale::squaredPercent());
    knob->setSmartMarker(0.5);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(knob, &enter);
    EXPECT_EQ(guidance.text(), QStringLiteral("Smart: 25 % \u00B7 Current: 100%. Right-click or open the value to "
                                              "restore Smart."));
    knob->setDisplay(QStringLiteral("64%"));
    EXPECT_TRUE(guidance.text()->contains(QStringLiteral("Current: 64%.")));
    knob->hide();
    EXPECT_EQ(guidance.text(), std::nullopt);
}

}  // namespace knob_test
}  // namespace velmar::ui::kit
