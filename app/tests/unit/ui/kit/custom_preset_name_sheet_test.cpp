// The custom preset name sheet: its texts for saving and renaming, the blank-name rule for the
// primary button and for Return, Escape, and a name that reaches the host untrimmed.
#include "ui/kit/custom_preset_name_sheet.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace custom_preset_name_sheet_test {

class CustomPresetNameSheetTest : public testing::ViewTest {};

struct SheetTestRecorder {
    int cancelled = 0;
    int committed = 0;
    QStringList names;
    explicit SheetTestRecorder(CustomPresetNameSheet& sheet) {
        QObject::connect(&sheet, &CustomPresetNameSheet::cancelled, [this] { ++cancelled; });
        QObject::connect(&sheet, &CustomPresetNameSheet::committed, [this] { ++committed; });
        QObject::connect(&sheet, &CustomPresetNameSheet::nameEdited, [this](const QString& n) { names << n; });
    }
};

TEST_F(CustomPresetNameSheetTest, ShowsTheTextsOfEachUse) {
    struct Case {
        QString title, message, primary;
    };
    const Case cases[] = {
        {QStringLiteral("Save Preset"), QStringLiteral("Save the current mastering controls as a reusable preset."),
         QStringLiteral("Save")},
        {QStringLiteral("Rename Preset"), QStringLiteral("Give this preset a clean, recognizable name."),
         QStringLiteral("Rename")},
    };
    for (const Case& c : cases) {
        CustomPresetNameSheet sheet(c.title, c.message, QString(), c.primary);
        show(sheet, {CustomPresetNameSheet::WIDTH, 220});
        EXPECT_EQ(sheet.width(), 390);
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        QStringList texts;
        for (const TextLabel* label : sheet.findChildren<TextLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(c.title)) << c.title.toStdString();
        EXPECT_TRUE(texts.contains(c.message)) << c.title.toStdString();
        EXPECT_EQ(sheet.primaryButton()->text(), c.primary);
        EXPECT_EQ(sheet.cancelButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(sheet.nameField()->placeholderText(), QStringLiteral("Preset name"));
    }
}

TEST_F(CustomPresetNameSheetTest, ABlankNameCannotBeCommittedButCanBeCancelled) {
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t\n "), QStringLiteral("\u2028")}) {
        CustomPresetNameSheet sheet(QStringLiteral("Save Preset"), QStringLiteral("m"), blank, QStringLiteral("Save"));
        show(sheet, {390, 220});
        SheetTestRecorder recorder(sheet);
        EXPECT_FALSE(sheet.canCommit());
        EXPECT_FALSE(sheet.primaryButton()->isEnabled());
        QTest::keyClick(sheet.nameField(), Qt::Key_Return);
        sheet.primaryButton()->click();
        EXPECT_EQ(recorder.committed, 0);
        QTest::keyClick(sheet.nameField(), Qt::Key_Escape);
        EXPECT_EQ(recorder.cancelled, 1);
        EXPECT_TRUE(sheet.isVisible());  // closing is the host's work
    }
}

TEST_F(CustomPresetNameSheetTest, TheHostGetsTheTypedNameUntrimmed) {
    CustomPresetNameSheet sheet(QStringLiteral("Save Preset"), QStringLiteral("m"), QString(), QStringLiteral("Save"));
    show(sheet, {390, 220});
    SheetTestRecorder recorder(sheet);
    QTest::keyClicks(sheet.nameField(), QStringLiteral("  Warm  "));
    ASSERT_FALSE(recorder.names.isEmpty());
    EXPECT_EQ(recorder.names.back(), QStringLiteral("  Warm  "));  // every keystroke reaches the host
    EXPECT_TRUE(sheet.primaryButton()->isEnabled());
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    EXPECT_EQ(recorder.committed, 1);
    EXPECT_EQ(sheet.name(), QStringLiteral("  Warm  "));
    sheet.primaryButton()->click();
    EXPECT_EQ(recorder.committed, 2);
    EXPECT_EQ(recorder.cancelled, 0);
}

}  // namespace custom_preset_name_sheet_test
}  // namespace velmar::ui::kit
