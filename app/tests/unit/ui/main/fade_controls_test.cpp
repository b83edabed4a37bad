// The fade controls against a fake model: the length text and its dim ink, a handle-written
// length kept exactly with the thumb on the square-root scale, a stored length past 30 s pegging
// the slider, writes on whole tenths and never past 30 s, one checkpoint per drag and per menu
// choice (also of the shape already chosen), the curve names, the accessible texts and tips, and
// the whole block disabled with its reason.
#include "ui/main/fade_controls.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace fade_controls_test {

using settings::Prop;

class FadeTestModel final : public settings::ControlModel {
public:
    FadeTestModel() {
        QObject::connect(&store, &settings::SettingsStore::propertyChanged,
                         [this](Prop p) { log.push_back(std::string(settings::settingName(p))); });
    }
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override { log.push_back("checkpoint"); }
    void setCompressionAmount(int, double) override {}
    void setCompressionMode(int, const std::string&) override {}
    void setFadeLength(settings::FadeEnd end, double seconds) override { settings::writeFadeLength(store, end, seconds); }
    void setFadeShape(settings::FadeEnd end, double shape) override { settings::writeFadeShape(store, end, shape); }
    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

    settings::SettingsStore store;
    std::vector<std::string> log;
};

class FadeControlsTest : public testing::ViewTest {};

// The slider 212 wide: its thumb's centre runs from 6 to 206, so x = 6 + 200 · position.
void drag(kit::MiniSlider& slider, const std::vector<double>& xs) {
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

void choose(FadeShapeMenu& menu, const QString& item) {
    QMenu* built = menu.buildMenu();
    for (QAction* action : built->actions())
        if (action->text() == item) action->trigger();
    delete built;
}

TEST_F(FadeControlsTest, LengthTextAndInk) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "OFF"},    {0.04, "OFF"},   {0.0499, "OFF"}, {0.05, "0.1 s"},   {2.37, "2.4 s"},
        {7.5, "7.5 s"},  {30.0, "30.0 s"}, {40.0, "40.0 s"}, {-1.0, "OFF"},
        {std::numeric_limits<double>::quiet_NaN(), "OFF"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FadeLengthScale::text(seconds).toStdString(), text) << seconds;

    FadeTestModel model;
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    kit::TextLabel* value = controls.fadeIn()->valueLabel();
    model.store.setFadeIn(0.04);
    EXPECT_EQ(value->text().toStdString(), "OFF");
    EXPECT_EQ(value->color(), kit::Theme::textDim);
    model.store.setFadeIn(0.05);
    EXPECT_EQ(value->text().toStdString(), "0.1 s");
    EXPECT_EQ(value->color(), kit::Theme::textPrimary);
}

TEST_F(FadeControlsTest, TheModelsWriteRulesKeepFadesInRange) {
    settings::SettingsStore store;
    settings::writeFadeLength(store, settings::FadeEnd::in, 2.5);
    settings::writeFadeLength(store, settings::FadeEnd::in, std::numeric_limits<double>::quiet_NaN());
    settings::writeFadeLength(store, settings::FadeEnd::in, std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.fadeIn(), 2.5);
    settings::writeFadeLength(store, settings::FadeEnd::out, -3.0);
    EXPECT_EQ(store.fadeOut(), 0.0);
    settings::writeFadeShape(store, settings::FadeEnd::out, 2.0);
    EXPECT_EQ(store.fadeOutShape(), 1.0);
    settings::writeFadeShape(store, settings::FadeEnd::in, -0.4);
    settings::writeFadeShape(store, settings::FadeEnd::in, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(store.fadeInShape(), -0.4);
}

TEST_F(FadeControlsTest, ACommaLocaleChangesNoLengthText) {
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be set";
    EXPECT_EQ(FadeLengthScale::text(2.37).toStdString(), "2.4 s");
    EXPECT_EQ(FadeLengthScale::text(12.0).toStdString(), "12.0 s");
}

TEST_F(FadeControlsTest, AHandleWrittenLengthIsKeptAndTheThumbSitsOnTheRootScale) {
    FadeTestModel model;
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    model.store.setFadeOut(2.37);
    FadeEditor* out = controls.fadeOut();
    EXPECT_EQ(out->valueLabel()->text().toStdString(), "2.4 s");
    EXPECT_DOUBLE_EQ(out->slider()->value(), std::sqrt(2.37 / 30.0));
    EXPECT_EQ(model.store.fadeOut(), 2.37);
    EXPECT_EQ(kit::kitAccessibleValue(out->slider()).toStdString(), "2.4 s");
    EXPECT_EQ(model.count("checkpoint"), 0);
}

TEST_F(FadeControlsTest, ALengthPast30SecondsPegsTheSliderAndAMoveWritesAtMost30) {
    FadeTestModel model;
    model.store.setFadeIn(40.0);
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    kit::MiniSlider* slider = controls.fadeIn()->slider();
    EXPECT_EQ(slider->value(), 1.0);
    slider->resize(212, 18);
    drag(*slider, {206, 190, 260});
    EXPECT_EQ(model.store.fadeIn(), 30.0);
    // Half the travel is a quarter of the range: 7.5 s.
    drag(*slider, {106});
    EXPECT_EQ(model.store.fadeIn(), 7.5);
    // Position 0.3 gives 0.09 × 30 = 2.7 s; 0.61 gives 11.163 s, written as 11.2.
    drag(*slider, {66});
    EXPECT_EQ(model.store.fadeIn(), 2.7);
    drag(*slider, {128});
    EXPECT_EQ(model.store.fadeIn(), 11.2);
}

TEST_F(FadeControlsTest, OneCheckpointPerDragBeforeItsFirstWrite) {
    FadeTestModel model;
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    kit::MiniSlider* slider = controls.fadeOut()->slider();
    slider->resize(212, 18);
    drag(*slider, {20, 40, 60, 80, 100});
    EXPECT_EQ(model.count("checkpoint"), 1);
    EXPECT_EQ(model.log.front(), "checkpoint");
    EXPECT_GE(model.count("fadeOut"), 4);
    EXPECT_EQ(model.count("fadeIn"), 0);
}

TEST_F(FadeControlsTest, CurveNames) {
    const std::pair<double, const char*> cases[] = {
        {-0.7, "Fast"}, {-0.26, "Fast"}, {-0.25, "Smooth"}, {0.0, "Smooth"}, {0.25, "Smooth"}, {0.26, "Slow"}, {1.0, "Slow"},
    };
    for (const auto& [shape, name] : cases) EXPECT_EQ(FadeShapes::name(shape).toStdString(), name) << shape;
}

TEST_F(FadeControlsTest, EveryChoiceTakesACheckpointThenWritesEvenTheSameCurve) {
    FadeTestModel model;
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    FadeShapeMenu* menu = controls.fadeIn()->shapeMenu();
    EXPECT_EQ(menu->shapeName().toStdString(), "Smooth");
    choose(*menu, QStringLiteral("Smooth"));
    EXPECT_EQ(model.log, (std::vector<std::string>{"checkpoint"}));  // equal value: no change to announce
    choose(*menu, QStringLiteral("Fast"));
    EXPECT_EQ(model.store.fadeInShape(), -0.7);
    EXPECT_EQ(menu->shapeName().toStdString(), "Fast");
    choose(*menu, QStringLiteral("Slow"));
    EXPECT_EQ(model.store.fadeInShape(), 0.7);
    EXPECT_EQ(model.count("checkpoint"), 3);
    EXPECT_EQ(model.store.fadeOutShape(), 0.0);
    // A curve set by a handle is named by its range.
    model.store.setFadeInShape(-0.26);
    EXPECT_EQ(menu->accessibleValue().toStdString(), "Fast");
}

TEST_F(FadeControlsTest, AccessibleTextsAndTips) {
    FadeTestModel model;
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    EXPECT_EQ(controls.accessibleName().toStdString(), "Fades and trim");
    FadeEditor* in = controls.fadeIn();
    EXPECT_EQ(in->slider()->accessibleName().toStdString(), "Fade in duration");
    EXPECT_EQ(kit::kitAccessibleValue(in->slider()).toStdString(), "OFF");
    EXPECT_EQ(in->valueLabel()->accessibleName().toStdString(), "Fade in duration");
    model.store.setFadeIn(2.37);
    EXPECT_EQ(kit::kitAccessibleValue(in->slider()).toStdString(), "2.4 s");
    EXPECT_EQ(kit::kitAccessibleValue(in->valueLabel()).toStdString(), "2.4 s");
    ASSERT_NE(kit::TipModifier::of(in->slider()), nullptr);
    EXPECT_EQ(kit::TipModifier::of(in->slider())->text().toStdString(), "Fade in duration. Drag to set 0–30 seconds.");
    EXPECT_EQ(kit::TipModifier::of(in)->text().toStdString(),
              "Fade-in controls. Drag the slider for duration; use the shape menu for Fast, Smooth, or Slow.");
    FadeShapeMenu* outMenu = controls.fadeOut()->shapeMenu();
    EXPECT_EQ(outMenu->accessibleName().toStdString(), "Fade out curve");
    EXPECT_EQ(kit::TipModifier::of(outMenu)->text().toStdString(), "Choose a Fast, Smooth or Slow fade out curve.");
}

TEST_F(FadeControlsTest, UnavailableFadesDisableTheWholeBlockWithItsReason) {
    FadeTestModel model;
    FadeControls controls(model);
    show(controls, QSize(480, 110));
    const QString reason = QStringLiteral("Fades and trims apply to the Mastered source.");
    controls.setUnavailableReason(reason);
    EXPECT_FALSE(controls.isEnabled());
    ASSERT_NE(kit::TipModifier::of(&controls), nullptr);
    EXPECT_EQ(kit::TipModifier::of(&controls)->text(), reason);
    // Inside the block too, wherever the pointer rests.
    EXPECT_EQ(kit::TipModifier::of(controls.fadeIn()->slider())->text(), reason);
    EXPECT_EQ(kit::TipModifier::of(controls.fadeOut()->shapeMenu())->text(), reason);
    EXPECT_EQ(kit::TipModifier::of(controls.fadeOut())->text(), reason);
    kit::MiniSlider* slider = controls.fadeIn()->slider();
    slider->resize(212, 18);
    drag(*slider, {106, 150});
    controls.fadeIn()->shapeMenu()->click();
    EXPECT_TRUE(model.log.empty());
    EXPECT_EQ(model.store.fadeIn(), 0.0);
    controls.setUnavailableReason(std::nullopt);
    EXPECT_TRUE(controls.isEnabled());
    EXPECT_EQ(kit::TipModifier::of(&controls), nullptr);
    EXPECT_EQ(kit::TipModifier::of(controls.fadeIn()->slider())->text().toStdString(),
              "Fade in duration. Drag to set 0–30 seconds.");
}

}  // namespace fade_controls_test
}  // namespace velmar::ui::main
