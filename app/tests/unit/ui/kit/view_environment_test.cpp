// The view test environment itself: what every later view test relies on.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/kit/motion.h"
#include "ui/kit/theme_state.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace view_environment_test {

class ViewEnvironmentTest : public testing::ViewTest {};

TEST_F(ViewEnvironmentTest, ViewsRunOffscreenUnderFusionAtPixelRatioOne) {
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    QWidget widget;
    show(widget, {40, 30});
    EXPECT_EQ(widget.devicePixelRatioF(), 1.0);
    EXPECT_EQ(grab(widget).size(), QSize(40, 30));
}

TEST_F(ViewEnvironmentTest, EachTestStartsDarkWithAnimationsOffAndTheManualScheduler) {
    const ThemeState& state = ThemeState::instance();
    EXPECT_EQ(state.scheme(), ColorScheme::dark);
    EXPECT_FALSE(state.increasedContrast());
    EXPECT_FALSE(state.reduceMotion());
    EXPECT_FALSE(state.animationsEnabled());
    bool ran = false;
    uiScheduler().schedule(0.5, [&] { ran = true; });
    scheduler().advanceMs(499);
    EXPECT_FALSE(ran);
    scheduler().advanceMs(1);
    EXPECT_TRUE(ran);
    // A test that changes the appearance leaves it to the next test changed back.
    forceScheme(ColorScheme::light);
    forceAnimations(true);
}

TEST_F(ViewEnvironmentTest, PreferencesGoToATemporaryFolder) {
    const QString home = QDir::homePath();
    QSettings named(QStringLiteral("Velmar"), QStringLiteral("Velmar"));
    QSettings plain;
    for (const QSettings* settings : {&named, &plain}) {
        EXPECT_FALSE(settings->fileName().startsWith(home + QStringLiteral("/.config"))) << settings->fileName().toStdString();
        EXPECT_TRUE(settings->fileName().startsWith(QDir::tempPath())) << settings->fileName().toStdString();
    }
}

// A fixture's own set-up runs once a test: the tear-down that restores the appearance must not
// run it again (it made a folder nothing removed, a model built twice).
TEST(ViewTestTearDown, RunsTheTestsOwnSetUpNoSecondTime) {
    struct CountingFixture : testing::ViewTest {
        int setUps = 0;
        void SetUp() override {
            ViewTest::SetUp();
            ++setUps;
        }
        void TestBody() override {}
        void runSetUpAndTearDown() {
            SetUp();
            forceScheme(ColorScheme::light);
            TearDown();
        }
    };
    CountingFixture fixture;
    fixture.runSetUpAndTearDown();
    EXPECT_EQ(fixture.setUps, 1);
    EXPECT_EQ(ThemeState::instance().scheme(), ColorScheme::dark);
}

}  // namespace view_environment_test
}  // namespace velmar::ui::kit
