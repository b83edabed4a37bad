// The appearance preference against a fake desktop: what a first launch and stored values give,
// following the desktop under "system" (open windows too), ignoring it otherwise, and assigning
// the current value again doing nothing.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "shell/app_appearance.h"
#include "ui/kit/theme_state.h"
#include "unit/shell/shell_fakes.h"
#include "view_test.h"

namespace velmar::shell {
namespace app_appearance_test {

using Preference = AppAppearance::Preference;
using ui::kit::ColorScheme;
using ui::kit::ThemeState;

class AppAppearanceTest : public ui::testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }

    std::unique_ptr<AppAppearance> make() {
        auto appearance = std::make_unique<AppAppearance>(*prefs, system);
        QObject::connect(appearance.get(), &AppAppearance::applied, [this](ColorScheme) { ++applies; });
        return appearance;
    }
    // The system theme arrives on a later turn of the main loop.
    static void settle() { QCoreApplication::processEvents(); }
    static QColor windowColour(const QWidget& widget) {
        QCoreApplication::processEvents();
        return widget.palette().color(QPalette::Window);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    shell_fakes::FakeSystemTheme system;
    int applies = 0;
};

TEST_F(AppAppearanceTest, FirstLaunchIsDarkWhateverTheDesktopAndWritesNothing) {
    system.dark = false;
    forceScheme(ColorScheme::light);
    const auto appearance = make();
    EXPECT_EQ(appearance->preference(), Preference::dark);
    EXPECT_EQ(appearance->resolvedColorScheme(), ColorScheme::dark);
    EXPECT_EQ(ThemeState::instance().scheme(), ColorScheme::dark);
    EXPECT_FALSE(prefs->contains("velmar.appearance"));
}

TEST_F(AppAppearanceTest, StoredWordsReadExactlyAndAnythingElseIsDark) {
    system.dark = false;
    const struct {
        const char* stored;
        Preference preference;
        ColorScheme scheme;
    } cases[] = {
        {"system", Preference::system, ColorScheme::light}, {"dark", Preference::dark, ColorScheme::dark},
        {"light", Preference::light, ColorScheme::light},   {"Light", Preference::dark, ColorScheme::dark},
        {"", Preference::dark, ColorScheme::dark},          {"auto", Preference::dark, ColorScheme::dark},
    };
    for (const auto& c : cases) {
        prefs->setValue("velmar.appearance", QString::fromLatin1(c.stored));
        const auto appearance = make();
        EXPECT_EQ(appearance->preference(), c.preference) << c.stored;
        EXPECT_EQ(appearance->resolvedColorScheme(), c.scheme) << c.stored;
        // A damaged value is not rewritten.
        EXPECT_EQ(prefs->value("velmar.appearance").toString(), QString::fromLatin1(c.stored));
    }
}

TEST_F(AppAppearanceTest, SystemFollowsTheDesktopAndRecoloursOpenWindows) {
    system.dark = false;
    const auto appearance = make();
    QWidget window;
    window.show();
    const QColor darkWindow = ThemeState::palette(ColorScheme::dark).color(QPalette::Window);
    const QColor lightWindow = ThemeState::palette(ColorScheme::light).color(QPalette::Window);
    ASSERT_NE(darkWindow, lightWindow);
    EXPECT_EQ(windowColour(window), darkWindow);

    appearance->setPreference(Preference::system);
    settle();
    EXPECT_EQ(prefs->value("velmar.appearance").toString(), QStringLiteral("system"));
    EXPECT_EQ(appearance->resolvedColorScheme(), ColorScheme::light);
    EXPECT_EQ(windowColour(window), lightWindow);

    system.switchTo(true);
    settle();
    EXPECT_EQ(appearance->resolvedColorScheme(), ColorScheme::dark);
    EXPECT_EQ(ThemeState::instance().scheme(), ColorScheme::dark);
    EXPECT_EQ(windowColour(window), darkWindow);
}

TEST_F(AppAppearanceTest, ChosenSchemeIgnoresTheDesktop) {
    system.dark = false;
    const auto appearance = make();
    appearance->setPreference(Preference::light);
    const int before = applies;
    system.switchTo(true);
    settle();
    EXPECT_EQ(appearance->resolvedColorScheme(), ColorScheme::light);
    EXPECT_EQ(ThemeState::instance().scheme(), ColorScheme::light);
    appearance->setPreference(Preference::dark);
    system.switchTo(false);
    settle();
    EXPECT_EQ(appearance->resolvedColorScheme(), ColorScheme::dark);
    EXPECT_EQ(applies, before + 1);  // only the user's change applied anything
}

TEST_F(AppAppearanceTest, TheCurrentValueAgainStoresAndAppliesNothing) {
    const auto appearance = make();
    const int afterLaunch = applies;
    appearance->setPreference(Preference::dark);
    EXPECT_EQ(applies, afterLaunch);
    EXPECT_FALSE(prefs->contains("velmar.appearance"));
}

}  // namespace app_appearance_test
}  // namespace velmar::shell
