// The metadata sheet offscreen: its words, each keystroke reaching the model's tags (and dirtying
// the session's dirty state) outside the undo history, text stored exactly as typed, Clear and Done.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/export/export_metadata_sheet.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::exports {
namespace export_metadata_sheet_test {

class ExportMetadataSheetTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        model->setInputURL("/music/Song.wav");
    }
    void TearDown() override {
        sheet.reset();
        model.reset();
        ViewTest::TearDown();
    }
    ExportMetadataSheet& open() {
        sheet = std::make_unique<ExportMetadataSheet>(ExportMetadataBinding::to(*model), [this] { ++closes; });
        show(*sheet, QSize(440, 520));
        return *sheet;
    }
    QLineEdit* entry(const char* label) const {
        for (auto* edit : sheet->findChildren<QLineEdit*>(QStringLiteral("exportMetadataField"))) {
            if (edit->accessibleName() == QLatin1String(label)) return edit;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ExportMetadataSheet> sheet;
    int closes = 0;
};

TEST_F(ExportMetadataSheetTest, WordsLabelsAndPrompts) {
    open();
    EXPECT_EQ(sheet->findChild<kit::TextLabel*>(QStringLiteral("exportMetadataTitle"))->text().toStdString(), "Export Metadata");
    EXPECT_EQ(sheet->findChild<kit::TextLabel*>(QStringLiteral("exportMetadataSubtitle"))->text().toStdString(),
              "Embedded into MP3 and M4A exports. WAV and FLAC are exported untagged.");
    std::vector<std::string> labels, prompts;
    for (auto* label : sheet->findChildren<kit::TextLabel*>(QStringLiteral("exportMetadataLabel"))) {
        labels.push_back(label->text().toStdString());
    }
    for (auto* edit : sheet->findChildren<QLineEdit*>(QStringLiteral("exportMetadataField"))) {
        prompts.push_back(edit->placeholderText().toStdString());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"TITLE", "ARTIST", "ALBUM", "TRACK #", "YEAR", "GENRE", "ISRC"}));
    EXPECT_EQ(prompts, (std::vector<std::string>{"Track title", "Artist name", "Album / release", "1", "2026", "Genre",
                                                 "e.g. USRC17607839"}));
    EXPECT_EQ(entry("Track #")->width(), 90);
    EXPECT_EQ(entry("Year")->width(), 110);
}

TEST_F(ExportMetadataSheetTest, TheTitleFieldHasTheKeyboardWhenTheSheetOpensInItsDialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* inDialog = new ExportMetadataSheet(ExportMetadataBinding::to(*model), [] {}, &dialog);
    layout->addWidget(inDialog);
    // Before any activation by a window manager (there may be none): the dialog's keyboard goes
    // to the title the moment the dialog has it.
    dialog.open();
    QWidget* focused = dialog.focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Title"));
    // Typed at once, the text is the title's.
    QTest::keyClicks(focused, QStringLiteral("Dawn"));
    EXPECT_EQ(model->exportMetadata().title, "Dawn");
    dialog.close();
}

TEST_F(ExportMetadataSheetTest, EachKeystrokeReachesTheModelOutsideTheUndoHistory) {
    // Every keystroke is one change of the model's tags (whose change recomputes the session's
    // dirty state).
    int tagChanges = 0;
    QObject::connect(model.get(), &document::AppModel::documentChanged, [&](document::DocProp prop) {
        if (prop == document::DocProp::exportMetadata) ++tagChanges;
    });
    const size_t undoBefore = model->history().undoStack().size();
    open();
    QLineEdit* title = entry("Title");
    title->setFocus();
    QTest::keyClick(title, 'N');
    EXPECT_EQ(model->exportMetadata().title, "N");
    EXPECT_EQ(tagChanges, 1);
    QTest::keyClicks(title, QStringLiteral("ight"));
    EXPECT_EQ(model->exportMetadata().title, "Night");
    EXPECT_EQ(tagChanges, 5);
    // Stored exactly as typed: spaces, ranges, hyphens.
    QTest::keyClicks(entry("Year"), QStringLiteral(" 2025-26 "));
    QTest::keyClicks(entry("ISRC"), QStringLiteral("US-RC1-76-07839"));
    EXPECT_EQ(model->exportMetadata().year, " 2025-26 ");
    EXPECT_EQ(model->exportMetadata().isrc, "US-RC1-76-07839");
    EXPECT_EQ(model->history().undoStack().size(), undoBefore);
    model->undo();
    EXPECT_EQ(model->exportMetadata().title, "Night");
}

TEST_F(ExportMetadataSheetTest, ClearEmptiesEverythingAndKeepsTheSheetOpenDoneAndReturnKeepEverything) {
    model::ExportMetadata tags;
    tags.artist = "Ada";
    tags.genre = "Ambient";
    model->setExportMetadata(tags);
    open();
    EXPECT_EQ(entry("Artist")->text().toStdString(), "Ada");
    auto* clear = sheet->findChild<QAbstractButton*>(QStringLiteral("exportMetadataClear"));
    EXPECT_EQ(clear->focusPolicy(), Qt::NoFocus);
    clear->click();
    EXPECT_TRUE(model->exportMetadata().isEmpty());
    EXPECT_TRUE(entry("Artist")->text().isEmpty());
    clear->click();
    EXPECT_TRUE(model->exportMetadata().isEmpty());
    EXPECT_EQ(closes, 0);

    QTest::keyClicks(entry("Album"), QStringLiteral("Tides"));
    QTest::keyClick(entry("Album"), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    sheet->findChild<QAbstractButton*>(QStringLiteral("exportMetadataDone"))->click();
    EXPECT_EQ(closes, 2);
    open();
    EXPECT_EQ(entry("Album")->text().toStdString(), "Tides");
}

}  // namespace export_metadata_sheet_test
}  // namespace velmar::ui::exports
