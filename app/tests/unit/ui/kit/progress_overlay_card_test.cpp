// The progress card: its percentage (truncated, non-finite as 0% with an empty bar), the Cancel
// button only when asked for, the pulse flag it writes and the 1.3 s swell to 1.08 (none under
// reduce motion), and keyboard focus taken from whatever had it when the card appears.
#include "ui/kit/progress_overlay_card.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

#include "ui/kit/buttons.h"
#include "ui/kit/meter_chrome.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace progress_overlay_card_test {

class ProgressOverlayCardTest : public testing::ViewTest {};

struct Pulse {
    bool value = false;
    int writes = 0;
    ProgressOverlayCard::PulseBinding binding() {
        return {[this] { return value; }, [this](bool on) {
                    value = on;
                    ++writes;
                }};
    }
};

std::unique_ptr<ProgressOverlayCard> makeCard(double progress, bool showsCancel, Pulse& pulse,
                                              std::function<void()> onCancel = {}) {
    return std::make_unique<ProgressOverlayCard>(QStringLiteral("waveform"), QStringLiteral("Importing"),
                                                 QStringLiteral("song.wav"), QStringLiteral("Reading the file."), progress,
                                                 showsCancel, pulse.binding(), std::move(onCancel));
}

TEST_F(ProgressOverlayCardTest, PercentageTruncatesAndANonFiniteProgressReadsZeroOverAnEmptyBar) {
    struct Case {
        double progress;
        const char* label;
        double fill;  // of the 340-wide bar
    };
    const Case cases[] = {
        {0.425, "42%", 144.5},
        {0.999, "99%", 339.66},
        {1.0, "100%", 340},
        {std::numeric_limits<double>::quiet_NaN(), "0%", 0},
    };
    for (const auto& c : cases) {
        Pulse pulse;
        auto card = makeCard(c.progress, false, pulse);
        show(*card, {700, 640});
        EXPECT_EQ(card->percentText(), QString::fromUtf8(c.label)) << c.progress;
        EXPECT_EQ(card->bar()->size(), QSize(340, 7));
        EXPECT_NEAR(card->bar()->fillWidth(), c.fill, 0.01) << c.progress;
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(card.get());
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(QAccessible::Name), "Importing");
        EXPECT_EQ(access->text(QAccessible::Value), QString::fromUtf8(c.label));
    }
}

TEST_F(ProgressOverlayCardTest, CancelShowsOnlyWhenAskedForAndNeverTakesFocus) {
    Pulse pulse;
    auto without = makeCard(0.5, false, pulse, [] {});
    EXPECT_EQ(without->cancelButton(), nullptr);
    int cancelled = 0;
    auto with = makeCard(0.5, true, pulse, [&] { ++cancelled; });
    show(*with, {700, 640});
    ASSERT_NE(with->cancelButton(), nullptr);
    EXPECT_EQ(with->cancelButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(with->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(with->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(ProgressOverlayCardTest, ThePulseSwellsTo108AndBackEvery13SecondsWhileShown) {
    forceAnimations(true);
    Pulse pulse;
    auto card = makeCard(0.3, false, pulse);
    show(*card, {700, 640});
    EXPECT_TRUE(pulse.value);
    EXPECT_TRUE(card->pulsing());
    // Ease-in-out is symmetric: half way in time is half way in scale.
    // Display frames of 1/60 s: 39 of them are 0.65 s.
    const struct {
        int frames;
        double scale;
    } steps[] = {{0, 1.0}, {39, 1.04}, {39, 1.08}, {39, 1.04}, {39, 1.0}, {78, 1.08}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.frames; ++i) scheduler().advanceMs(1000.0 / 60.0);
        EXPECT_NEAR(card->symbolScale(), step.scale, 1e-6) << scheduler().nowMs();
    }
    card->hide();
    EXPECT_FALSE(pulse.value);
    EXPECT_FALSE(card->pulsing());
    EXPECT_EQ(card->symbolScale(), 1.0);
}

TEST_F(ProgressOverlayCardTest, UnderReduceMotionThePulseIsOffAndTheSymbolNeverScales) {
    forceAnimations(true);
    forceReduceMotion(true);
    Pulse pulse;
    pulse.value = true;
    auto card = makeCard(0.3, false, pulse);
    show(*card, {700, 640});
    EXPECT_FALSE(pulse.value);
    EXPECT_GE(pulse.writes, 1);
    pulse.value = true;  // even when the caller turns it back on
    scheduler().advanceMs(650);
    EXPECT_EQ(card->symbolScale(), 1.0);
    EXPECT_FALSE(card->pulsing());
}

TEST_F(ProgressOverlayCardTest, AppearingTakesKeyboardFocusFromTheFieldBeneath) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    show(window, {700, 640});
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    Pulse pulse;
    auto* card = new ProgressOverlayCard(QStringLiteral("waveform"), QStringLiteral("Importing"), QStringLiteral("song.wav"),
                                         QString(), 0.1, true, pulse.binding(), [] {});
    card->hide();
    card->setParent(&window);
    card->setGeometry(window.rect());
    card->show();
    QApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(window.focusWidget(), nullptr);
}

}  // namespace progress_overlay_card_test
}  // namespace velmar::ui::kit
