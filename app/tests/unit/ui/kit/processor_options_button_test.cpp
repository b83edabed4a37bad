// The processor options button: its tip, accessible name and value with and without a summary, its
// identifier, the 310-wide popover built afresh on each opening, and opening by Quick Find: on a
// change of the highlight to its identifier only, never closing on a later change, never for
// the highlight present when it is first shown.
#include "ui/kit/processor_options_button.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/kit/env_scope.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace processor_options_button_test {

class ProcessorOptionsButtonTest : public testing::ViewTest {};

QWidget* noControls() { return nullptr; }

void highlight(QWidget* scope, const std::optional<QString>& value) {
    if (value) EnvScope::set(scope, EnvKey::quickFindHighlight, *value);
    else EnvScope::clear(scope, EnvKey::quickFindHighlight);
}

TEST_F(ProcessorOptionsButtonTest, TipNameAndValueFollowTitleAndSummary) {
    struct Case {
        const char* title;
        std::optional<QString> summary;
        const char* tip;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Stereo", QStringLiteral("Wide"), "Adjust stereo options. Current: Wide.", "Stereo options", "Wide"},
        {"Stereo", std::nullopt, "Adjust stereo options.", "Stereo options", ""},
        // Only the tip lowers the title; the summary stays as given.
        {"Analog Depth", QStringLiteral("Tape · 2x"), "Adjust analog depth options. Current: Tape · 2x.",
         "Analog Depth options", "Tape · 2x"},
    };
    for (const auto& c : cases) {
        ProcessorOptionsButton button(QString::fromUtf8(c.title), c.summary, std::nullopt, noControls);
        ASSERT_NE(TipModifier::of(&button), nullptr);
        EXPECT_EQ(TipModifier::of(&button)->text(), QString::fromUtf8(c.tip));
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(access->text(QAccessible::Value), QString::fromUtf8(c.value));
    }
    // A summary makes the button wider.
    ProcessorOptionsButton with(QStringLiteral("Stereo"), QStringLiteral("Wide"), std::nullopt, noControls);
    ProcessorOptionsButton without(QStringLiteral("Stereo"), std::nullopt, std::nullopt, noControls);
    EXPECT_GT(with.sizeHint().width(), without.sizeHint().width());
}

TEST_F(ProcessorOptionsButtonTest, IdentifierNamesTheDestinationOrTheTitleAsGiven) {
    EXPECT_EQ(ProcessorOptionsButton(QStringLiteral("Stereo"), std::nullopt, std::nullopt, noControls).identifier(),
              "options-Stereo");
    EXPECT_EQ(ProcessorOptionsButton(QStringLiteral("Analog Depth"), std::nullopt, std::nullopt, noControls).identifier(),
              "options-Analog Depth");
    ProcessorOptionsButton depth(QStringLiteral("Analog Depth"), std::nullopt, QStringLiteral("depth"), noControls);
    EXPECT_EQ(depth.identifier(), "quick-find-depth");
    EXPECT_EQ(depth.objectName(), "quick-find-depth");
}

TEST_F(ProcessorOptionsButtonTest, AClickOpensA310WidePopoverHeadedByTheTitleAndBuiltAfreshEachTime) {
    int built = 0;
    ProcessorOptionsButton button(QStringLiteral("Analog Depth"), std::nullopt, std::nullopt, [&] {
        ++built;
        return new TextLabel(QStringLiteral("Drive"), kitFont(Theme::Typography::control), Theme::textPrimary);
    });
    show(button, button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.isPresented());
    ASSERT_NE(button.popover(), nullptr);
    EXPECT_TRUE(button.popover()->isOpen());
    EXPECT_EQ(button.popover()->content()->width(), 310);
    QStringList texts;
    for (const TextLabel* label : button.popover()->content()->findChildren<TextLabel*>()) texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{"ANALOG DEPTH", "Drive"}));
    EXPECT_EQ(built, 1);
    // On the window background, not the card colour of other popovers.
    const QImage drawn = grab(*button.popover(), QStringLiteral("popover"));
    const QRectF body = button.popover()->bodyRect();
    EXPECT_TRUE(testing::near(testing::probe(drawn, int(body.left()) + 12, int(body.bottom()) - 8), Theme::bg.resolve(), 2));
    button.setPresented(false);
    EXPECT_FALSE(button.popover()->isOpen());
    // Closed by the platform (a click outside): the button knows.
    button.setPresented(true);
    EXPECT_EQ(built, 2);
    button.popover()->hide();
    EXPECT_FALSE(button.isPresented());
}

TEST_F(ProcessorOptionsButtonTest, AChangeOfTheHighlightToItsIdentifierOpensItAndNothingLaterClosesIt) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* stereo = new ProcessorOptionsButton(QStringLiteral("Stereo"), std::nullopt, QStringLiteral("stereo"), noControls);
    auto* twin = new ProcessorOptionsButton(QStringLiteral("Width"), std::nullopt, QStringLiteral("stereo"), noControls);
    auto* other = new ProcessorOptionsButton(QStringLiteral("Depth"), std::nullopt, QStringLiteral("depth"), noControls);
    auto* plain = new ProcessorOptionsButton(QStringLiteral("Stereo"), std::nullopt, std::nullopt, noControls);
    for (QWidget* w : {static_cast<QWidget*>(stereo), static_cast<QWidget*>(twin), static_cast<QWidget*>(other),
                       static_cast<QWidget*>(plain)})
        row->addWidget(w);
    show(window, {600, 60});
    highlight(&window, QStringLiteral("quick-find-stereo"));
    EXPECT_TRUE(stereo->isPresented());
    EXPECT_TRUE(twin->isPresented());  // both buttons of the destination
    EXPECT_FALSE(other->isPresented());
    EXPECT_FALSE(plain->isPresented());
    highlight(&window, std::nullopt);
    EXPECT_TRUE(stereo->isPresented());
    highlight(&window, QStringLiteral("quick-find-depth"));
    EXPECT_TRUE(stereo->isPresented());
    EXPECT_TRUE(other->isPresented());
    // Without a destination, even its own "options-" identifier opens nothing.
    highlight(&window, QStringLiteral("options-Stereo"));
    EXPECT_FALSE(plain->isPresented());
}

TEST_F(ProcessorOptionsButtonTest, TheHighlightPresentWhenFirstShownDoesNotOpenIt) {
    QWidget window;
    highlight(&window, QStringLiteral("quick-find-stereo"));
    auto* row = new QHBoxLayout(&window);
    auto* stereo = new ProcessorOptionsButton(QStringLiteral("Stereo"), std::nullopt, QStringLiteral("stereo"), noControls);
    row->addWidget(stereo);
    show(window, {300, 60});
    EXPECT_FALSE(stereo->isPresented());
    // Set again while hidden, then shown: still the value it appears with.
    window.hide();
    highlight(&window, std::nullopt);
    highlight(&window, QStringLiteral("quick-find-stereo"));
    EXPECT_FALSE(stereo->isPresented());
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(stereo->isPresented());
    // Only a change while shown opens it.
    highlight(&window, std::nullopt);
    EXPECT_FALSE(stereo->isPresented());
    highlight(&window, QStringLiteral("quick-find-stereo"));
    EXPECT_TRUE(stereo->isPresented());
}

}  // namespace processor_options_button_test
}  // namespace velmar::ui::kit
