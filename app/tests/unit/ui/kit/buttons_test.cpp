// Chips and buttons: the bypass and listen chips' words, symbols and accessibility; a disabled
// reason as description and tip; who takes Tab focus; the keyboard-only ring; borders under
// increased contrast; press feedback with and without reduce motion; the utility button's hover.
#include "ui/kit/buttons.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/kit/env_scope.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace buttons_test {

using testing::probe;
using testing::regionStats;

class ButtonsTest : public testing::ViewTest {};

QString accessibleText(QWidget* widget, QAccessible::Text text) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    return access != nullptr ? access->text(text) : QStringLiteral("<no interface>");
}

std::optional<QString> tipText(QWidget* widget) {
    const TipModifier* modifier = TipModifier::of(widget);
    if (modifier == nullptr) return std::nullopt;
    return modifier->text();
}

TEST_F(ButtonsTest, TheBypassChipSaysItsScopeAndStateAndExplainsWhatAClickDoes) {
    struct Case {
        bool on;
        std::optional<QString> scope;
        const char* text;
        const char* symbol;
        const char* value;
        const char* hint;
    };
    const Case cases[] = {
        {true, QStringLiteral("Mid"), "Mid \u00B7 On", "power.circle.fill", "On", "Bypasses processing while preserving its settings."},
        {false, QStringLiteral("Mid"), "Mid \u00B7 Bypassed", "power.circle", "Bypassed",
         "Restores processing with its preserved settings."},
        {true, std::nullopt, "On", "power.circle.fill", "On", "Bypasses processing while preserving its settings."},
        {false, std::nullopt, "Bypassed", "power.circle", "Bypassed", "Restores processing with its preserved settings."},
    };
    for (const Case& c : cases) {
        VelmarBypassChip chip(c.on, QStringLiteral("Mid band"), false, c.scope);
        EXPECT_EQ(chip.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(chip.symbol(), c.symbol);
        EXPECT_EQ(accessibleText(&chip, QAccessible::Name), "Mid band");
        EXPECT_EQ(accessibleText(&chip, QAccessible::Value), c.value);
        EXPECT_EQ(accessibleText(&chip, QAccessible::Description), c.hint);
    }
    VelmarBypassChip chip(true, QStringLiteral("EQ"), true, std::nullopt);
    chip.setProcessorEnabled(false);
    EXPECT_EQ(accessibleText(&chip, QAccessible::Value), "Bypassed");
    EXPECT_EQ(accessibleText(&chip, QAccessible::Description), "Restores processing with its preserved settings.");
}

TEST_F(ButtonsTest, TheListenChipShowsDeltaOrChangesAndTurnsItsEarWhenOn) {
    for (const bool shortTitle : {false, true}) {
        ListenChip chip(false, true, false, shortTitle, std::nullopt);
        EXPECT_EQ(chip.title(), shortTitle ? QString(QChar(0x0394)) : QStringLiteral("Changes"));
        EXPECT_EQ(chip.symbol(), "ear");
        EXPECT_EQ(accessibleText(&chip, QAccessible::Name), "Hear processing changes");
        EXPECT_EQ(accessibleText(&chip, QAccessible::Value), "Off");
        chip.setOn(true);
        EXPECT_EQ(chip.symbol(), "ear.fill");
        EXPECT_EQ(accessibleText(&chip, QAccessible::Value), "Listening");
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(&chip)->state().checked);
    }
}

TEST_F(ButtonsTest, ADisabledReasonIsTheDescriptionAndTheTipOnlyWhenGivenAndDisabled) {
    const QString reason = QStringLiteral("Load audio to export.");
    struct Case {
        std::optional<QString> reason;
        bool enabled;
        bool expectTip;
    };
    const Case cases[] = {
        {reason, false, true},
        {std::nullopt, false, false},
        {QString(), false, false},
        {reason, true, false},
    };
    for (const Case& c : cases) {
        VelmarChip chip(QStringLiteral("Export"), std::nullopt, VelmarChipKind::primary, false, c.enabled, c.reason, true);
        ListenChip listen(false, c.enabled, false, false, c.reason);
        for (QWidget* control : {static_cast<QWidget*>(&chip), static_cast<QWidget*>(&listen)}) {
            EXPECT_EQ(accessibleText(control, QAccessible::Description), c.expectTip ? reason : QString());
            EXPECT_EQ(tipText(control), c.expectTip ? std::optional<QString>(reason) : std::nullopt);
        }
    }
    // The reason follows the enabled state.
    VelmarChip chip(QStringLiteral("Export"), std::nullopt, VelmarChipKind::quiet, false, true, reason, false);
    EXPECT_EQ(tipText(&chip), std::nullopt);
    chip.setEnabled(false);
    EXPECT_EQ(tipText(&chip), reason);
    chip.setEnabled(true);
    EXPECT_EQ(tipText(&chip), std::nullopt);
    EXPECT_TRUE(chip.accessibleDescription().isEmpty());
}

TEST_F(ButtonsTest, AChipWithoutADisabledReasonKeepsItsHoverHelpAcrossEnabledChanges) {
    const QString help = QStringLiteral("Export directly when you are ready.");
    VelmarChip chip(QStringLiteral("Export…"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, false);
    tip(&chip, help);
    chip.setEnabled(false);
    chip.setEnabled(true);
    EXPECT_EQ(tipText(&chip), help);
    EXPECT_EQ(chip.accessibleDescription(), help);
    // A reason shown while disabled gives way when enabled again, and a later switch of the
    // tooltips finds no tip left behind.
    QWidget scope;
    VelmarChip reasoned(QStringLiteral("Measure"), std::nullopt, VelmarChipKind::quiet, false, false,
                        QStringLiteral("Load audio first."), true, &scope);
    EXPECT_EQ(tipText(&reasoned), QStringLiteral("Load audio first."));
    reasoned.setEnabled(true);
    EXPECT_EQ(tipText(&reasoned), std::nullopt);
    EnvScope::set(&scope, EnvKey::tooltipsEnabled, false);
    EXPECT_EQ(tipText(&reasoned), std::nullopt);
}

TEST_F(ButtonsTest, TabSkipsAQuietChipWithoutKeyboardFocusButAlwaysReachesAPrimaryOne) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* start = new VelmarChip(QStringLiteral("Start"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, true);
    auto* quiet = new VelmarChip(QStringLiteral("Quiet"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, false);
    auto* signal = new VelmarChip(QStringLiteral("Signal"), std::nullopt, VelmarChipKind::signal, false, true, std::nullopt, false);
    auto* primary = new VelmarChip(QStringLiteral("Primary"), std::nullopt, VelmarChipKind::primary, false, true, std::nullopt, false);
    for (QWidget* w : {static_cast<QWidget*>(start), static_cast<QWidget*>(quiet), static_cast<QWidget*>(signal),
                       static_cast<QWidget*>(primary)})
        column->addWidget(w);
    show(window, {300, 240});
    QApplication::setActiveWindow(&window);
    start->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Tab);
    EXPECT_TRUE(primary->hasFocus());
    EXPECT_EQ(quiet->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(signal->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(primary->showsFocusRing());
}

TEST_F(ButtonsTest, TheFocusRingShowsOnlyForKeyboardFocus) {
    QWidget window;
    // Quiet chips: no shadow reaches into the ring's room.
    auto* chip = new VelmarChip(QStringLiteral("Go"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, true);
    auto* other = new VelmarChip(QStringLiteral("Other"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, true);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(chip);
    column->addWidget(other);
    show(window, {200, 120});
    QApplication::setActiveWindow(&window);
    chip->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(chip->hasFocus());
    EXPECT_FALSE(chip->showsFocusRing());
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(other->showsFocusRing());
    // Drawn: the ring's accent shows in the room left of the content, only when focused by keyboard.
    const QImage ringed = grab(*other, QStringLiteral("ring"));
    const int midY = other->height() / 2;
    EXPECT_GT(probe(ringed, KitButtonBase::RING_ROOM - 1, midY).alpha(), 100);
    const QImage plain = grab(*chip, QStringLiteral("no-ring"));
    EXPECT_EQ(probe(plain, KitButtonBase::RING_ROOM - 1, midY).alpha(), 0);
}

TEST_F(ButtonsTest, IncreasedContrastThickensChipBordersButNotTheIconButtons) {
    VelmarChip chip(QStringLiteral("Quiet"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, true);
    VelmarBypassChip bypass(true, QStringLiteral("EQ"), false, std::nullopt);
    VelmarOptionChip option(QStringLiteral("Link"), QStringLiteral("circle"), true, true);
    ListenChip listen(true, true, false, false, std::nullopt);
    VelmarIconButton icon(QStringLiteral("Close"), QStringLiteral("xmark"));
    for (const bool increased : {false, true}) {
        forceIncreasedContrast(increased);
        const double expected = increased ? 1.75 : 1.0;
        EXPECT_EQ(chip.borderWidth(), expected);
        EXPECT_EQ(bypass.borderWidth(), expected);
        EXPECT_EQ(option.borderWidth(), expected);
        EXPECT_EQ(listen.borderWidth(), expected);
        EXPECT_EQ(icon.borderWidth(), 1.0);
    }
    // Drawn: the second pixel column inside the chip's edge carries border only when it is 1.75 wide.
    show(chip, chip.sizeHint());
    const int x = KitButtonBase::RING_ROOM + 1;
    const int y = chip.height() / 2;
    forceIncreasedContrast(false);
    const int thin = probe(grab(chip, QStringLiteral("normal")), x, y).alpha();
    forceIncreasedContrast(true);
    const int thick = probe(grab(chip, QStringLiteral("increased")), x, y).alpha();
    EXPECT_GT(thick, thin + 8);
}

TEST_F(ButtonsTest, PressedButtonsDimAndShrinkUnlessReduceMotionKeepsTheirSize) {
    struct Case {
        KitButtonStyle style;
        bool reduceMotion;
        double opacity;
        double scale;
    };
    const Case cases[] = {
        {VelmarActionButtonStyle{VelmarChipKind::primary, false}, false, 0.88, 0.98},
        {VelmarActionButtonStyle{VelmarChipKind::primary, false}, true, 0.88, 1.0},
        {QuietChipButtonStyle{}, false, 0.88, 0.98},
        {QuietChipButtonStyle{}, true, 0.88, 1.0},
        {VelmarUtilityButtonStyle{}, false, 0.75, 1.0},
        {PlainButtonStyle{}, false, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        forceReduceMotion(c.reduceMotion);
        VelmarButton button(QStringLiteral("Apply"), c.style);
        show(button, button.sizeHint());
        QTest::mousePress(&button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(button.drawnOpacity(), c.opacity);
        EXPECT_DOUBLE_EQ(button.drawnScale(), c.scale);
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(button.drawnOpacity(), 1.0);
        EXPECT_DOUBLE_EQ(button.drawnScale(), 1.0);
    }
    forceReduceMotion(false);
    VelmarButton disabled(QStringLiteral("Apply"), QuietChipButtonStyle{});
    disabled.setEnabled(false);
    EXPECT_DOUBLE_EQ(disabled.drawnOpacity(), 0.38);
}

TEST_F(ButtonsTest, TheUtilityButtonShowsItsHoverBackgroundOnlyWhileEnabled) {
    EXPECT_EQ(buttonFeedback(VelmarUtilityButtonStyle{}, true, true, false, false).hoverFill, 0.45);
    EXPECT_EQ(buttonFeedback(VelmarUtilityButtonStyle{}, true, false, true, false).hoverFill, 0.45);
    EXPECT_EQ(buttonFeedback(VelmarUtilityButtonStyle{}, true, false, false, false).hoverFill, 0.0);
    const ButtonFeedback disabled = buttonFeedback(VelmarUtilityButtonStyle{}, false, true, false, false);
    EXPECT_EQ(disabled.hoverFill, 0.0);
    EXPECT_EQ(disabled.opacity, 0.38);

    // Drawn: a hovered utility button has a background where a resting one has none.
    VelmarButton button(QStringLiteral("Reset"), VelmarUtilityButtonStyle{});
    show(button, button.sizeHint());
    const QPoint corner(KitButtonBase::RING_ROOM + 3, button.height() / 2);
    QEvent leave(QEvent::Leave);  // wherever the offscreen pointer happens to be
    QApplication::sendEvent(&button, &leave);
    ASSERT_FALSE(button.hovered());
    EXPECT_EQ(probe(grab(button, QStringLiteral("rest")), corner.x(), corner.y()).alpha(), 0);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hovered());
    EXPECT_GT(probe(grab(button, QStringLiteral("hover")), corner.x(), corner.y()).alpha(), 0);
    button.setEnabled(false);
    EXPECT_EQ(probe(grab(button, QStringLiteral("disabled")), corner.x(), corner.y()).alpha(), 0);
}

TEST_F(ButtonsTest, AChipWithoutASymbolStartsItsTitleAtTheInset) {
    const VelmarChip compact(QStringLiteral("A"), std::nullopt, VelmarChipKind::quiet, true, true, std::nullopt, false);
    const VelmarChip regular(QStringLiteral("A"), std::nullopt, VelmarChipKind::quiet, false, true, std::nullopt, false);
    const VelmarChip withSymbol(QStringLiteral("A"), QStringLiteral("sparkles"), VelmarChipKind::quiet, true, true,
                                std::nullopt, false);
    EXPECT_EQ(compact.titleOffset(), 11.0);
    EXPECT_EQ(regular.titleOffset(), 14.0);
    EXPECT_EQ(withSymbol.titleOffset(), 11.0 + 9.0 + 5.0);  // inset, symbol, spacing
}

TEST_F(ButtonsTest, KitButtonsOfferAPressActionAndTheIconButtonsTitleIsItsNameAndTip) {
    VelmarIconButton icon(QStringLiteral("Close panel"), QStringLiteral("xmark"));
    EXPECT_EQ(icon.sizeHint(), QSize(32 + 2 * KitButtonBase::RING_ROOM, 32 + 2 * KitButtonBase::RING_ROOM));
    EXPECT_EQ(accessibleText(&icon, QAccessible::Name), "Close panel");
    EXPECT_EQ(tipText(&icon), "Close panel");
    icon.setEnabled(false);
    EXPECT_EQ(tipText(&icon), "Close panel");  // disabling does not take the title's tip away
    EXPECT_DOUBLE_EQ(icon.drawnOpacity(), 0.38);

    VelmarOptionChip option(QStringLiteral("Link"), QStringLiteral("circle"), false, true);
    int clicks = 0;
    QObject::connect(&option, &QAbstractButton::clicked, [&] { ++clicks; });
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&option);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Value), "Off");
    ASSERT_NE(access->actionInterface(), nullptr);
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    option.setOn(true);
    EXPECT_EQ(access->text(QAccessible::Value), "On");
    EXPECT_TRUE(access->state().checked);
}

TEST_F(ButtonsTest, HeadUpAndSchemeCardFillsFollowTheScheme) {
    EXPECT_EQ(HudFill::color(ColorScheme::light), QColor::fromRgbF(0.97f, 0.96f, 0.99f, 1.0f));
    EXPECT_EQ(HudFill::color(ColorScheme::dark), QColor::fromRgbF(0, 0, 0, 0.55f));
    HudCapsuleFill capsule;
    show(capsule, {80, 20});
    const QImage image = grab(capsule);
    EXPECT_NEAR(probe(image, 40, 10).alpha(), 140, 2);  // 0.55 of 255
    EXPECT_EQ(probe(image, 0, 0).alpha(), 0);           // outside the capsule's round end

    forceScheme(ColorScheme::light);
    SchemeCardChrome card(12, true);
    show(card, {200, 120});
    const QRectF shape = card.shapeRect();
    EXPECT_TRUE(testing::near(probe(grab(card), int(shape.center().x()), int(shape.center().y())),
                              QColor::fromRgbF(1, 0.998f, 1), 2));
}

}  // namespace buttons_test
}  // namespace velmar::ui::kit
