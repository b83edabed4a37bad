#include "model/processing/analyzer_space.h"

#include <cmath>
#include <limits>

#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace velmar::model {
namespace analyzer_space_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(AnalyzerSpace, HeightRule) {
    struct Case {
        AnalyzerSpace size;
        double standard, viewport, minimum, expected;
    };
    const Case cases[] = {
        {AnalyzerSpace::compact, 300, 1000, 120, 216},
        {AnalyzerSpace::standard, 300, 1000, 120, 300},
        {AnalyzerSpace::expanded, 300, 1000, 120, 435},
        {AnalyzerSpace::expanded, 300, 700, 120, 385},  // 0.55 x 700
        {AnalyzerSpace::expanded, 300, 0, 120, 435},
        {AnalyzerSpace::expanded, 400, 0, 120, 460},    // unknown viewport: at most 460
        {AnalyzerSpace::expanded, 400, -5, 120, 460},
        {AnalyzerSpace::expanded, 400, NaN, 120, 460},
        {AnalyzerSpace::expanded, 400, INF, 120, 460},
        {AnalyzerSpace::compact, 100, 1000, 120, 120},  // raised to the minimum
        {AnalyzerSpace::compact, 300, 600, 500, 500},   // the ceiling rises to the minimum
        {AnalyzerSpace::standard, 300, 600, 500, 500},
        {AnalyzerSpace::expanded, 300, 600, 500, 500},
        {AnalyzerSpace::standard, 300, 0, 500, 460},    // unknown viewport beats the minimum
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(height(c.size, c.standard, c.viewport, c.minimum), c.expected, 1e-9)
            << word(c.size) << " " << c.standard << " " << c.viewport << " " << c.minimum;
    }
    const AnalyzerSizing sizing;
    EXPECT_EQ(sizing.size, AnalyzerSpace::standard);
    EXPECT_EQ(sizing.viewport, 900.0);
}

class AnalyzerPreferencesTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir_.filePath("prefs.ini"); }

    QTemporaryDir dir_;
};

TEST_F(AnalyzerPreferencesTest, SectionsWithoutAnEntryAreStandardAndSetWritesTheDictionary) {
    QSettings store(iniPath(), QSettings::IniFormat);
    AnalyzerPreferences preferences(store);
    EXPECT_TRUE(preferences.values().isEmpty());
    EXPECT_EQ(preferences.size("Tone"), AnalyzerSpace::standard);

    preferences.set(AnalyzerSpace::compact, "Tone");
    EXPECT_EQ(preferences.size("Tone"), AnalyzerSpace::compact);
    EXPECT_FALSE(store.contains(AnalyzerPreferences::UNREADABLE_KEY));
    store.sync();
    QSettings reread(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(AnalyzerPreferences::STORAGE_KEY).toMap(), (QVariantMap{{"Tone", "Compact"}}));

    // A new store on the same file remembers the size.
    AnalyzerPreferences again(reread);
    EXPECT_EQ(again.size("Tone"), AnalyzerSpace::compact);
}

TEST_F(AnalyzerPreferencesTest, WordsOtherThanTheStoredOnesReadAsStandard) {
    QSettings store(iniPath(), QSettings::IniFormat);
    store.setValue(AnalyzerPreferences::STORAGE_KEY,
                   QVariantMap{{"Tone", "compact"}, {"Stereo", "Huge"}, {"Color", "Expanded"}, {"Loud", ""}});
    AnalyzerPreferences preferences(store);
    EXPECT_EQ(preferences.size("Tone"), AnalyzerSpace::standard);
    EXPECT_EQ(preferences.size("Stereo"), AnalyzerSpace::standard);
    EXPECT_EQ(preferences.size("Loud"), AnalyzerSpace::standard);
    EXPECT_EQ(preferences.size("Color"), AnalyzerSpace::expanded);
}

TEST_F(AnalyzerPreferencesTest, AStoredDictionaryWithANonTextValueIsIgnoredAsAWhole) {
    {
        QSettings writer(iniPath(), QSettings::IniFormat);
        writer.setValue(AnalyzerPreferences::STORAGE_KEY, QVariantMap{{"Tone", "Compact"}, {"Air", 3}});
    }
    QSettings store(iniPath(), QSettings::IniFormat);
    AnalyzerPreferences preferences(store);
    EXPECT_TRUE(preferences.values().isEmpty());
    EXPECT_EQ(preferences.size("Tone"), AnalyzerSpace::standard);
    preferences.set(AnalyzerSpace::expanded, "Stereo");
    EXPECT_EQ(store.value(AnalyzerPreferences::STORAGE_KEY).toMap(), (QVariantMap{{"Stereo", "Expanded"}}));
    // The unreadable dictionary is kept aside, not lost.
    EXPECT_EQ(store.value(AnalyzerPreferences::UNREADABLE_KEY).toMap(),
              (QVariantMap{{"Tone", "Compact"}, {"Air", 3}}));
    preferences.set(AnalyzerSpace::compact, "Tone");
    EXPECT_EQ(store.value(AnalyzerPreferences::UNREADABLE_KEY).toMap(),
              (QVariantMap{{"Tone", "Compact"}, {"Air", 3}}));

    QSettings other(dir_.filePath("other.ini"), QSettings::IniFormat);
    other.setValue(AnalyzerPreferences::STORAGE_KEY, QStringLiteral("Compact"));
    EXPECT_TRUE(AnalyzerPreferences(other).values().isEmpty());
}

TEST_F(AnalyzerPreferencesTest, ObserversAreToldOnlyOfAChange) {
    QSettings store(iniPath(), QSettings::IniFormat);
    AnalyzerPreferences preferences(store);
    int told = 0;
    QObject::connect(&preferences, &AnalyzerPreferences::valuesChanged, [&] { ++told; });
    preferences.setValues({{"Tone", "Compact"}});
    EXPECT_EQ(told, 1);
    preferences.setValues({{"Tone", "Compact"}});
    EXPECT_EQ(told, 1);
    preferences.set(AnalyzerSpace::compact, "Tone");  // same word: stored again, nobody told
    EXPECT_EQ(told, 1);
    preferences.set(AnalyzerSpace::expanded, "Tone");
    EXPECT_EQ(told, 2);
}

TEST_F(AnalyzerPreferencesTest, SizeMenuModel) {
    QSettings store(iniPath(), QSettings::IniFormat);
    AnalyzerPreferences preferences(store);
    AnalyzerSizeMenuModel menu(preferences, "Dynamics");
    EXPECT_EQ(menu.accessibilityLabel(), "Analyzer size for Dynamics");
    EXPECT_EQ(menu.accessibilityValue(), "Standard");
    auto entries = menu.entries();
    EXPECT_EQ(entries[0].title, "Compact");
    EXPECT_EQ(entries[1].title, "Standard");
    EXPECT_EQ(entries[2].title, "Expanded");
    EXPECT_FALSE(entries[0].checked);
    EXPECT_TRUE(entries[1].checked);

    menu.choose(AnalyzerSpace::expanded);
    EXPECT_EQ(preferences.size("Dynamics"), AnalyzerSpace::expanded);
    EXPECT_EQ(menu.accessibilityValue(), "Expanded");
    entries = menu.entries();
    EXPECT_TRUE(entries[2].checked);
    EXPECT_FALSE(entries[1].checked);
    EXPECT_EQ(preferences.size("Tone"), AnalyzerSpace::standard);
    EXPECT_EQ(AnalyzerSizeMenuModel::LABEL, "Display");
    EXPECT_EQ(AnalyzerSizeMenuModel::TOOL_TIP,
              "Compact, Standard or Expanded. Remembered for this section; audio stays unchanged.");
}

}  // namespace
}  // namespace velmar::model
