// The kit's sheets and buttons laid out at their declared sizes show their texts whole: a
// fixed-width paragraph centred in a wider column wraps at its own width and gets the height of
// those lines, a pill selector asks for room for its widest label in every pill, the preset name
// sheet at its fixed width, and the chips at their own size; the checker of the view tests reports
// each text one point short of its room.
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/custom_preset_name_sheet.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace text_fit_test {

class KitTextFitTest : public testing::ViewTest {};

constexpr const char* PARAGRAPH =
    "A/B against the original with Gain Match for a fair, loudness-matched comparison. Export to WAV, MP3, AAC, or "
    "FLAC with your choice of sample rate and metadata, or master a whole album at once.";

// The height of `text`'s word-wrapped lines at `width`, from the font's own metrics.
int wrappedHeight(const QFont& font, const QString& text, int width) {
    const QFontMetricsF metrics(font);
    return int(std::ceil(metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height()));
}

TEST_F(KitTextFitTest, AFixedWidthParagraphCentredInAWiderColumnGetsTheHeightOfItsOwnLines) {
    const QFont font = kitFont(13, QFont::Normal);
    const QString text = QString::fromUtf8(PARAGRAPH);
    // Narrow enough that the paragraph needs more lines than at the column's width.
    int width = 420;
    while (width > 200 && wrappedHeight(font, text, width) == wrappedHeight(font, text, width + 36)) width -= 10;
    ASSERT_GT(wrappedHeight(font, text, width), wrappedHeight(font, text, width + 36));
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(18, 0, 18, 0);
    auto* label = new TextLabel(text, font, Theme::textSecondary, &column);
    label->setWrapping(true);
    label->setFixedWidth(width);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    show(column, QSize(width + 36, 400));
    EXPECT_EQ(label->width(), width);
    EXPECT_GE(label->height(), wrappedHeight(font, text, width));
    EXPECT_EQ(testing::textsThatDoNotFit(column), std::vector<std::string>{});
    // One line short of that, the checker says so.
    label->setFixedHeight(wrappedHeight(font, text, width) - 1);
    EXPECT_EQ(testing::textsThatDoNotFit(column).size(), 1u);
}

TEST_F(KitTextFitTest, APillSelectorAtItsOwnWidthShowsEveryLabelWhole) {
    PillSelector selector({{QVariant(true), QStringLiteral("Playing music")}, {QVariant(false), QStringLiteral("Estimate")}},
                          QVariant(true), 3);
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    selector.setParent(&host);
    row->addWidget(&selector, 0, Qt::AlignLeft);
    show(host, QSize(600, 60));
    EXPECT_EQ(selector.width(), selector.sizeHint().width());
    EXPECT_EQ(selector.pill(0)->width(), selector.pill(1)->width()) << "the pills share the track equally";
    EXPECT_EQ(testing::textsThatDoNotFit(host), std::vector<std::string>{});
    EXPECT_EQ(selector.pill(0)->fitted().text, QStringLiteral("Playing music"));
    // Squeezed well below that, the long label is cut and the checker names it.
    selector.setFixedWidth(selector.sizeHint().width() / 2);
    QCoreApplication::processEvents();
    const std::vector<std::string> cut = testing::textsThatDoNotFit(host);
    ASSERT_FALSE(cut.empty());
    EXPECT_NE(cut[0].find("Playing music"), std::string::npos);
    selector.setParent(nullptr);
}

TEST_F(KitTextFitTest, ThePresetNameSheetShowsItsTextsWholeAtItsWidth) {
    for (const bool saving : {true, false}) {
        CustomPresetNameSheet sheet(
            saving ? QStringLiteral("Save Preset") : QStringLiteral("Rename Preset"),
            saving ? QStringLiteral("Save the current mastering controls as a reusable preset.")
                   : QStringLiteral("Give this preset a clean, recognizable name."),
            QStringLiteral("Warm Master"), saving ? QStringLiteral("Save") : QStringLiteral("Rename"));
        show(sheet, QSize(CustomPresetNameSheet::WIDTH, sheet.sizeHint().height()));
        EXPECT_EQ(sheet.width(), CustomPresetNameSheet::WIDTH);
        EXPECT_EQ(testing::textsThatDoNotFit(sheet), std::vector<std::string>{}) << saving;
    }
}

TEST_F(KitTextFitTest, AChipAtItsOwnSizeFitsAndOnePointLessDoesNot) {
    QWidget host;
    auto* chip = new VelmarChip(QStringLiteral("Get Started"), std::nullopt, VelmarChipKind::primary, false, true,
                                std::nullopt, false, &host);
    auto* button = new VelmarButton(QStringLiteral("Reset correction tuning"),
                                    VelmarActionButtonStyle{VelmarChipKind::quiet, true}, &host);
    chip->move(0, 0);
    button->move(0, 60);
    show(host, QSize(400, 120));
    for (KitButtonBase* control : {static_cast<KitButtonBase*>(chip), static_cast<KitButtonBase*>(button)})
        control->resize(control->sizeHint());
    EXPECT_EQ(testing::textsThatDoNotFit(host), std::vector<std::string>{});
    chip->resize(chip->sizeHint() - QSize(1, 0));
    EXPECT_EQ(testing::textsThatDoNotFit(host).size(), 1u);
}

}  // namespace text_fit_test
}  // namespace velmar::ui::kit
