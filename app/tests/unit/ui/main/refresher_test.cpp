// The coalesced refresh and the property binding: one refresh per turn, a dropped refresh when the
// view goes, and a binding that shows what the model stored rather than what the control sent.
#include "ui/main/refresher.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/knob.h"
#include "ui/main/property_binding.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace refresher_test {

class RefresherTest : public testing::ViewTest {};

TEST_F(RefresherTest, ManyRequestsInOneTurnRefreshOnceOnTheNext) {
    int runs = 0;
    Refresher refresher([&] { ++runs; });
    refresher.request();
    refresher.request();
    refresher.request();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(refresher.pending());
    scheduler().advanceMs(0);
    EXPECT_EQ(runs, 1);
    refresher.request();
    refresher.flush();
    EXPECT_EQ(runs, 2);
    scheduler().advanceMs(0);
    EXPECT_EQ(runs, 2);
    {
        auto gone = std::make_unique<Refresher>([&] { ++runs; });
        gone->request();
    }
    scheduler().advanceMs(0);
    EXPECT_EQ(runs, 2);
}

TEST_F(RefresherTest, TheBindingShowsWhatTheModelKept) {
    // A model that keeps at most 0.6 and reports nothing when the value is equal.
    double stored = 0.6;
    int checkpoints = 0;
    kit::Knob knob(QStringLiteral("Drive"), 0.0, QStringLiteral("x"), 64);
    PropertyBinding* binding = PropertyBinding::bind(
        &knob, {[&] { return QVariant(stored); }, [&](const QVariant& v) { stored = std::min(v.toDouble(), 0.6); }, {}},
        [&] { ++checkpoints; });
    EXPECT_DOUBLE_EQ(knob.value(), 0.6);  // shown at once
    knob.stepBy(0.02);                    // 0.62 sent, 0.6 kept
    EXPECT_EQ(checkpoints, 1);
    EXPECT_DOUBLE_EQ(stored, 0.6);
    EXPECT_DOUBLE_EQ(knob.value(), 0.6);
    stored = 0.1;
    binding->pull();
    EXPECT_DOUBLE_EQ(knob.value(), 0.1);
}

}  // namespace refresher_test
}  // namespace velmar::ui::main
