// The Transient / Sustain panel against a host that counts begin-edit and enable calls: the
// percentage's double-click, one begin per slider drag, the chip's on and off, the knobs' texts,
// ranges and typed entry, and the sizes of the compact width tier.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/studio/temporal_panel.h"
#include "view_test.h"

namespace velmar::ui::studio {
namespace temporal_panel_test {

using C = TemporalPanel::Component;
using K = TemporalPanel::Control;

TEST(TemporalPanelTexts, PercentGainAndColour) {
    EXPECT_EQ(temporalColorText(0.004), QStringLiteral("OFF"));
    EXPECT_EQ(temporalColorText(0.006), QStringLiteral("1%"));
    EXPECT_EQ(temporalColorText(0.25), QStringLiteral("25%"));
    EXPECT_EQ(temporalColorText(0.29), QStringLiteral("29%"));
    EXPECT_EQ(temporalColorText(NAN), QStringLiteral("OFF"));
    EXPECT_EQ(temporalPercentText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(temporalPercentText(0.73), QStringLiteral("73%"));
    EXPECT_EQ(temporalPercentText(NAN), QStringLiteral("0%"));
    EXPECT_EQ(temporalGainText(0.0), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(temporalGainText(-2.5), QStringLiteral("-2.5 dB"));
}

class TemporalPanelTest : public testing::ViewTest {
protected:
    void TearDown() override {
        panel.reset();
        ViewTest::TearDown();
    }
    void make(const model::TemporalSettings& settings) {
        panel = std::make_unique<TemporalPanel>(
            settings, [this] { events.push_back("begin"); }, [this] { events.push_back("enable"); });
        QObject::connect(panel.get(), &TemporalPanel::settingsEdited, [this](const model::TemporalSettings& s) {
            edits.push_back(s);
            events.push_back(s.enabled ? "edit:on" : "edit:off");
        });
        show(*panel, QSize(1000, 420));
    }
    int begins() const { return int(std::count(events.begin(), events.end(), std::string("begin"))); }
    std::unique_ptr<TemporalPanel> panel;
    std::vector<model::TemporalSettings> edits;
    std::vector<std::string> events;
};

TEST_F(TemporalPanelTest, DoubleClickOnThePercentageResetsWithOneBegin) {
    model::TemporalSettings start;
    start.sensitivity = 0.73;
    make(start);
    kit::TextLabel* value = panel->sensitivityValue();
    EXPECT_EQ(value->text(), QStringLiteral("73%"));
    const QPointF centre = QRectF(value->rect()).center();
    QMouseEvent press(QEvent::MouseButtonDblClick, centre, value->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(value, &press);
    EXPECT_EQ(begins(), 1);
    EXPECT_EQ(value->text(), QStringLiteral("50%"));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].sensitivity, 0.5);
}

TEST_F(TemporalPanelTest, ASliderDragBeginsOnceAtItsStart) {
    make({});
    kit::MiniSlider* slider = panel->sensitivitySlider();
    const int y = slider->height() / 2;
    const auto send = [&](QEvent::Type type, int x) {
        const QPointF at(x, y);
        QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &e);
    };
    send(QEvent::MouseButtonPress, slider->width() / 4);
    EXPECT_EQ(begins(), 1);
    EXPECT_EQ(events.front(), "begin");  // before the first change
    send(QEvent::MouseMove, slider->width() / 3);
    send(QEvent::MouseMove, slider->width() / 2);
    send(QEvent::MouseButtonRelease, slider->width() / 2);
    EXPECT_EQ(begins(), 1);
    ASSERT_GE(edits.size(), 2u);
    EXPECT_GT(edits.back().sensitivity, edits.front().sensitivity);
    EXPECT_EQ(panel->sensitivitySlider()->accessibleName(), QStringLiteral("Transient detection sensitivity"));
}

TEST_F(TemporalPanelTest, TheChipSwitchesOnWithTheEnableCallbackAndOffWithout) {
    make({});
    panel->bypassChip()->click();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "edit:on", "enable"}));
    EXPECT_TRUE(panel->settings().enabled);
    EXPECT_TRUE(panel->bypassChip()->processorEnabled());
    events.clear();
    panel->bypassChip()->click();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "edit:off"}));
    EXPECT_FALSE(panel->settings().enabled);
}

TEST_F(TemporalPanelTest, KnobTextsRangesAndTypedEntry) {
    model::TemporalSettings start;
    start.transient.color = 0.004;
    start.sustain.color = 0.25;
    start.sustain.width = 1.0;
    make(start);
    EXPECT_EQ(panel->knob(C::transient, K::color)->display(), QStringLiteral("OFF"));
    EXPECT_EQ(panel->knob(C::sustain, K::color)->display(), QStringLiteral("25%"));
    EXPECT_DOUBLE_EQ(panel->knob(C::sustain, K::color)->value(), 0.5);
    EXPECT_EQ(panel->knob(C::sustain, K::width)->display(), QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(panel->knob(C::sustain, K::width)->value(), 0.5);
    EXPECT_EQ(panel->knob(C::transient, K::bass)->display(), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(panel->knob(C::transient, K::bass)->accessibleName(), QStringLiteral("Transient bass"));
    // WIDTH takes percent within 50…150.
    kit::Knob* width = panel->knob(C::transient, K::width);
    ASSERT_TRUE(width->commitEntry(QStringLiteral("150")));
    EXPECT_NEAR(edits.back().transient.width, 1.5, 1e-12);
    EXPECT_FALSE(width->commitEntry(QStringLiteral("40")));
    // BASS takes dB within −3…+3; 4 is refused with the range.
    kit::Knob* bass = panel->knob(C::sustain, K::bass);
    ASSERT_TRUE(bass->commitEntry(QStringLiteral("-3")));
    EXPECT_NEAR(edits.back().sustain.bassDB, -3.0, 1e-12);
    const std::size_t count = edits.size();
    EXPECT_FALSE(bass->commitEntry(QStringLiteral("4")));
    EXPECT_EQ(edits.size(), count);
    ASSERT_TRUE(bass->entryError().has_value());
    EXPECT_TRUE(bass->entryError()->contains(QStringLiteral("-3–3 dB"))) << bass->entryError()->toStdString();
    // A double-click on WIDTH returns it to 100 %.
    width->resetToDefault(true);
    EXPECT_NEAR(edits.back().transient.width, 1.0, 1e-12);
    EXPECT_EQ(begins(), 3);  // one per committed entry and reset
}

TEST_F(TemporalPanelTest, TheCompactTierDrawsItSmaller) {
    make({});
    struct Case {
        kit::Theme::Layout::WidthTier tier;
        int box, knob, padding, spacing, divider;
    };
    for (const Case& c : {Case{kit::Theme::Layout::WidthTier::compact, 214, 66, 16, 10, 136},
                          Case{kit::Theme::Layout::WidthTier::standard, 260, 74, 20, 18, 144},
                          Case{kit::Theme::Layout::WidthTier::wide, 260, 74, 20, 18, 144}}) {
        kit::EnvScope::set(panel.get(), kit::EnvKey::velmarWidthTier, static_cast<int>(c.tier));
        QApplication::processEvents();
        EXPECT_EQ(panel->sensitivityBox()->width(), c.box) << int(c.tier);
        EXPECT_EQ(panel->knob(C::sustain, K::treble)->size(), c.knob) << int(c.tier);
        EXPECT_EQ(panel->card(C::transient)->layout()->contentsMargins().left(), c.padding) << int(c.tier);
        EXPECT_EQ(panel->sizes().knobRowSpacing, c.spacing) << int(c.tier);
        QWidget* divider = panel->card(C::sustain)->findChild<QWidget*>(QStringLiteral("temporalDivider"));
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->height(), c.divider) << int(c.tier);
    }
}

}  // namespace temporal_panel_test
}  // namespace velmar::ui::studio
