// Shared environment values: looked up the parent chain with defaults, overridden further in,
// and announced to the widgets below the widget that changed them.
#include "ui/kit/env_scope.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "view_test.h"

namespace velmar::ui::kit {
namespace env_scope_test {

class EnvScopeTest : public testing::ViewTest {};

TEST_F(EnvScopeTest, ValuesComeFromTheNearestWidgetUpTheChain) {
    QWidget root;
    auto* panel = new QWidget(&root);
    auto* control = new QWidget(panel);
    EXPECT_EQ(EnvScope::widthTier(control), Theme::Layout::WidthTier::standard);
    EXPECT_TRUE(EnvScope::tooltipsEnabled(control));
    EXPECT_FALSE(EnvScope::processorFocus(control));
    EXPECT_FALSE(EnvScope::studioSurface(control));
    EXPECT_EQ(EnvScope::quickFindHighlight(control), std::nullopt);

    EnvScope::set(&root, EnvKey::velmarStudioSurface, true);
    EnvScope::set(&root, EnvKey::quickFindHighlight, QStringLiteral("quick-find-stereo"));
    EnvScope::set(panel, EnvKey::tooltipsEnabled, false);
    EXPECT_TRUE(EnvScope::studioSurface(control));
    EXPECT_EQ(EnvScope::quickFindHighlight(control), QStringLiteral("quick-find-stereo"));
    EXPECT_FALSE(EnvScope::tooltipsEnabled(control));
    EXPECT_TRUE(EnvScope::tooltipsEnabled(&root));
    EnvScope::set(panel, EnvKey::velmarStudioSurface, false);
    EXPECT_FALSE(EnvScope::studioSurface(control));
    EnvScope::clear(panel, EnvKey::velmarStudioSurface);
    EXPECT_TRUE(EnvScope::studioSurface(control));
}

TEST_F(EnvScopeTest, ChangesReachOnlyTheWidgetsBelowAndOnlyWhenTheValueChanges) {
    QWidget root;
    auto* panel = new QWidget(&root);
    auto* control = new QWidget(panel);
    QWidget elsewhere;
    int controlCalls = 0;
    int elsewhereCalls = 0;
    EnvScope::watch(control, EnvKey::velmarProcessorFocus, [&] { ++controlCalls; });
    EnvScope::watch(&elsewhere, EnvKey::velmarProcessorFocus, [&] { ++elsewhereCalls; });
    EnvScope::set(&root, EnvKey::velmarProcessorFocus, true);
    EXPECT_EQ(controlCalls, 1);
    EnvScope::set(&root, EnvKey::velmarProcessorFocus, true);  // unchanged
    EXPECT_EQ(controlCalls, 1);
    EnvScope::set(&root, EnvKey::tooltipsEnabled, false);  // another key
    EXPECT_EQ(controlCalls, 1);
    EnvScope::set(control, EnvKey::velmarProcessorFocus, false);
    EXPECT_EQ(controlCalls, 2);
    EXPECT_EQ(elsewhereCalls, 0);
}

}  // namespace env_scope_test
}  // namespace velmar::ui::kit
