// The import question's form: its title and subject for a track, for stems and without a file;
// the two answer cards with their badge and details; a long file name shortened in its middle; the
// sheet's width; the cards' entrance once it is shown; Return, Escape and a second answer.
#include "ui/main/import_analysis_sheet.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace import_analysis_sheet_test {

class ImportAnalysisSheetTest : public testing::ViewTest {};

model::PendingImport request(model::PendingImport::Kind kind, std::vector<QString> names) {
    model::PendingImport pending;
    pending.id = model::Uuid::random();
    pending.kind = kind;
    for (const QString& name : names) pending.urls.push_back(QUrl::fromLocalFile(QStringLiteral("/music/") + name));
    return pending;
}

struct Answers {
    std::vector<bool> chosen;
    int cancelled = 0;
};

TEST_F(ImportAnalysisSheetTest, ATrackAndFiveStemsAskTheirQuestions) {
    Answers answers;
    ImportAnalysisSheet track(request(model::PendingImport::Kind::track, {QStringLiteral("Song Final Mix.wav")}),
                              [&](bool smart) { answers.chosen.push_back(smart); }, [&] { ++answers.cancelled; });
    EXPECT_EQ(track.windowTitle(), QStringLiteral("Analyze this track?"));
    EXPECT_EQ(track.subjectLabel()->text(), QStringLiteral("Song Final Mix.wav"));
    EXPECT_EQ(track.smartButton()->title(), QStringLiteral("Smart Analysis"));
    EXPECT_EQ(track.smartButton()->badgeText(), QStringLiteral("RECOMMENDED"));
    EXPECT_EQ(track.smartButton()->icon(), QStringLiteral("wand.and.stars"));
    EXPECT_TRUE(track.smartButton()->highlighted());
    EXPECT_EQ(track.smartButton()->detail(),
              QStringLiteral("Measure the track and set the controls to suit it. You can still adjust everything "
                             "afterwards."));
    EXPECT_EQ(track.skipButton()->title(), QStringLiteral("Skip Analysis"));
    EXPECT_EQ(track.skipButton()->badgeText(), QString());
    EXPECT_EQ(track.skipButton()->icon(), QStringLiteral("slider.horizontal.3"));
    EXPECT_FALSE(track.skipButton()->highlighted());
    std::vector<QString> stems;
    for (int i = 1; i <= 5; ++i) stems.push_back(QStringLiteral("Stem %1.wav").arg(i));
    ImportAnalysisSheet five(request(model::PendingImport::Kind::stems, stems), [](bool) {}, [] {});
    EXPECT_EQ(five.windowTitle(), QStringLiteral("Analyze these 5 stems?"));
    EXPECT_EQ(five.subjectLabel()->text(), QStringLiteral("5 stems"));
    EXPECT_EQ(five.smartButton()->detail(),
              QStringLiteral("Measure the summed stems and set the master chain to suit them. You can still adjust "
                             "everything afterwards."));
    EXPECT_EQ(five.skipButton()->detail(), track.skipButton()->detail());
    ImportAnalysisSheet none(request(model::PendingImport::Kind::track, {}), [](bool) {}, [] {});
    EXPECT_EQ(none.subjectLabel()->text(), QStringLiteral("this track"));
}

TEST_F(ImportAnalysisSheetTest, TheSheetIs430WideAndALongNameKeepsItsEnds) {
    const QString name = QStringLiteral("A Very Long Song Title That Never Seems To End Recorded Live At The Old "
                                        "Theatre On A Rainy Night Final Master v12.wav");
    ImportAnalysisSheet sheet(request(model::PendingImport::Kind::track, {name}), [](bool) {}, [] {});
    show(sheet, QSize(430, 400));
    EXPECT_EQ(sheet.width(), ImportAnalysisSheet::WIDTH);
    const QString shown = sheet.subjectLabel()->shownText();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A Very"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".wav"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The cards span the sheet inside its 22-point margins; the details wrap, never cut.
    EXPECT_EQ(sheet.smartButton()->width(), 430 - 44);
    EXPECT_GE(sheet.smartButton()->detailLines(), 2);
    EXPECT_GT(sheet.smartButton()->height(), 13 * 2 + 2 * 11);
}

TEST_F(ImportAnalysisSheetTest, TheCardsFadeInAndRiseOnceTheSheetIsShown) {
    forceAnimations(true);
    ImportAnalysisSheet sheet(request(model::PendingImport::Kind::track, {QStringLiteral("a.wav")}), [](bool) {},
                              [] {});
    EXPECT_DOUBLE_EQ(sheet.entrance(), 0.0);
    show(sheet, QSize(430, 400));
    const int startTop = sheet.smartButton()->mapTo(&sheet, QPoint(0, 0)).y();
    scheduler().advanceMs(110);
    EXPECT_GT(sheet.entrance(), 0.0);
    EXPECT_LT(sheet.entrance(), 1.0);
    scheduler().advanceMs(200);
    EXPECT_DOUBLE_EQ(sheet.entrance(), 1.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(startTop - sheet.smartButton()->mapTo(&sheet, QPoint(0, 0)).y(), 6);
}

TEST_F(ImportAnalysisSheetTest, ReturnChoosesSmartAnalysisOnceAndEscapeCancels) {
    Answers answers;
    ImportAnalysisSheet sheet(request(model::PendingImport::Kind::track, {QStringLiteral("a.wav")}),
                              [&](bool smart) { answers.chosen.push_back(smart); }, [&] { ++answers.cancelled; });
    show(sheet, QSize(430, 400));
    sheet.activateWindow();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(answers.chosen, std::vector<bool>{true});
    sheet.skipButton()->click();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(answers.chosen, std::vector<bool>{true});
    EXPECT_EQ(answers.cancelled, 0);
    Answers other;
    ImportAnalysisSheet second(request(model::PendingImport::Kind::track, {QStringLiteral("b.wav")}),
                               [&](bool smart) { other.chosen.push_back(smart); }, [&] { ++other.cancelled; });
    show(second, QSize(430, 400));
    second.activateWindow();
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(other.cancelled, 1);
    EXPECT_TRUE(other.chosen.empty());
    Answers skipping;
    ImportAnalysisSheet third(request(model::PendingImport::Kind::track, {QStringLiteral("c.wav")}),
                              [&](bool smart) { skipping.chosen.push_back(smart); }, [] {});
    third.skipButton()->click();
    EXPECT_EQ(skipping.chosen, std::vector<bool>{false});
}

}  // namespace import_analysis_sheet_test
}  // namespace velmar::ui::main
