// The export options dialog offscreen: what it loads from the model on opening, which controls
// each format shows, what each action stores (one undo step or none) and hands to the host, the
// status row, the "More exports" menu and the keys.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTemporaryDir>

#include <functional>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/export/export_options_view.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::exports {
namespace export_options_view_test {

using model::DitherMode;
using model::ExportFormat;
using model::ExportSampleRate;

class ExportOptionsViewTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        model->setInputURL("/music/Song.wav");
    }
    void TearDown() override {
        view.reset();
        model.reset();
        ViewTest::TearDown();
    }
    ExportOptionsView& open() {
        ExportOptionsActions actions;
        actions.onClose = [this] { calls.push_back("close"); };
        actions.onExport = [this](ExportFormat format) {
            calls.push_back("export");
            exported = format;
        };
        actions.onExportAll = [this] { calls.push_back("all"); };
        actions.onStemSum = [this] { calls.push_back("stemSum"); };
        actions.onProcessedStems = [this] { calls.push_back("processed"); };
        actions.onReview = [this] { calls.push_back("review"); };
        view = std::make_unique<ExportOptionsView>(*model, actions);
        show(*view, QSize(620, 560));
        return *view;
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    bool visible(const char* name) const {
        auto* widget = view->findChild<QWidget*>(QString::fromLatin1(name));
        return widget != nullptr && widget->isVisibleTo(view.get());
    }
    void key(int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &press);
    }
    static model::ExportMetadata tags(const std::string& title) {
        model::ExportMetadata m;
        m.title = title;
        m.artist = "Ada";
        m.isrc = "USRC17607839";
        return m;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ExportOptionsView> view;
    std::vector<std::string> calls;
    std::optional<ExportFormat> exported;
};

TEST_F(ExportOptionsViewTest, OpensAtTwentyFourBitWavWithTheModelsRateDitherAndTags) {
    model->settings().setExportSampleRate(ExportSampleRate::hz88200);
    model->settings().setDitherMode(DitherMode::shaped);
    model->setExportMetadata(tags("Night Drive"));
    // A first dialog exports MP3; the next one starts over at 24-bit WAV.
    open().selectFormat(ExportFormat::mp3High);
    view->chooseLocation();
    ASSERT_EQ(exported, ExportFormat::mp3High);
    open();
    EXPECT_EQ(view->format(), ExportFormat::wav24);
    EXPECT_EQ(view->rate(), ExportSampleRate::hz88200);
    EXPECT_EQ(view->dither(), DitherMode::shaped);
    EXPECT_TRUE(view->metadata() == tags("Night Drive"));
    EXPECT_FALSE(view->showsMetadata());
    auto* rate = view->findChild<QComboBox*>(QStringLiteral("exportSampleRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->currentText().toStdString(), "88.2 kHz");
    EXPECT_EQ(view->findChild<QComboBox*>(QStringLiteral("exportDither"))->currentText().toStdString(), "Noise Shaped");
    EXPECT_EQ(view->findChild<QLineEdit*>(QStringLiteral("exportTagTitle"))->text().toStdString(), "Night Drive");
    // The cards in order, only the first checked.
    std::vector<std::string> titles;
    std::vector<bool> checked;
    for (auto* card : view->findChildren<QAbstractButton*>(QStringLiteral("exportFormatCard"))) {
        titles.push_back(card->text().toStdString());
        checked.push_back(card->isChecked());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"24-bit WAV", "16-bit WAV", "High Quality MP3", "High Quality AAC",
                                                "FLAC (Lossless)"}));
    EXPECT_EQ(checked, (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(ExportOptionsViewTest, EachFormatShowsOnlyItsOwnControls) {
    struct Case {
        ExportFormat format;
        bool dither, tags;
    };
    const Case cases[] = {{ExportFormat::wav24, false, false},
                          {ExportFormat::wav16, true, false},
                          {ExportFormat::mp3High, false, true},
                          {ExportFormat::aacHigh, false, true},
                          {ExportFormat::flacHigh, false, false}};
    open();
    for (const Case& c : cases) {
        // Through the card itself, as a click does.
        const auto cards = view->findChildren<QAbstractButton*>(QStringLiteral("exportFormatCard"));
        cards[static_cast<qsizetype>(c.format)]->click();
        EXPECT_EQ(view->format(), c.format);
        EXPECT_EQ(visible("exportDither"), c.dither) << model::word(c.format);
        EXPECT_EQ(visible("exportTrackMetadata"), c.tags) << model::word(c.format);
    }
}

TEST_F(ExportOptionsViewTest, CommitAddsOneUndoStepOnlyWhenSomethingChanged) {
    open();
    const size_t before = undoSteps();
    const ExportSampleRate rateBefore = model->settings().exportSampleRate();
    const DitherMode ditherBefore = model->settings().ditherMode();
    ASSERT_NE(rateBefore, ExportSampleRate::hz44100);
    ASSERT_NE(ditherBefore, DitherMode::shaped);
    view->chooseLocation();
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(calls, (std::vector<std::string>{"export"}));

    open();
    view->setRate(ExportSampleRate::hz44100);
    view->setDither(DitherMode::shaped);
    view->setMetadata(tags("Two"));
    view->chooseLocation();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(model->settings().exportSampleRate(), ExportSampleRate::hz44100);
    EXPECT_EQ(model->settings().ditherMode(), DitherMode::shaped);
    EXPECT_TRUE(model->exportMetadata() == tags("Two"));
    // The one step takes all three back.
    model->undo();
    EXPECT_EQ(model->settings().exportSampleRate(), rateBefore);
    EXPECT_EQ(model->settings().ditherMode(), ditherBefore);
}

TEST_F(ExportOptionsViewTest, TagsTypedUnderMp3AndDitherUnderWav16AreKeptForAnotherFormat) {
    open().selectFormat(ExportFormat::mp3High);
    view->setShowsMetadata(true);
    auto* title = view->findChild<QLineEdit*>(QStringLiteral("exportTagTitle"));
    ASSERT_TRUE(title->isVisibleTo(view.get()));
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Typed"));
    view->selectFormat(ExportFormat::wav16);
    view->findChild<QComboBox*>(QStringLiteral("exportDither"))->setCurrentIndex(2);
    Q_EMIT view->findChild<QComboBox*>(QStringLiteral("exportDither"))->activated(2);
    view->selectFormat(ExportFormat::wav24);
    view->chooseLocation();
    EXPECT_EQ(exported, ExportFormat::wav24);
    EXPECT_EQ(model->exportMetadata().title, "Typed");
    EXPECT_EQ(model->settings().ditherMode(), DitherMode::shaped);
}

TEST_F(ExportOptionsViewTest, ActionsThatStoreNothing) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* call;
    };
    const std::vector<Case> cases{
        {"cancel chip", [this] { view->findChild<QAbstractButton*>(QStringLiteral("exportOptionsCancel"))->click(); }, "close"},
        {"escape", [this] { key(Qt::Key_Escape); }, "close"},
        {"summed stems", [this] { view->stemSum(); }, "stemSum"},
    };
    for (const Case& c : cases) {
        calls.clear();
        open();
        const size_t before = undoSteps();
        view->setRate(ExportSampleRate::hz96000);
        view->setDither(DitherMode::gentle);
        view->setMetadata(tags("Lost"));
        c.act();
        EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.name;
        EXPECT_EQ(undoSteps(), before) << c.name;
        EXPECT_EQ(model->settings().exportSampleRate(), ExportSampleRate::source) << c.name;
        EXPECT_TRUE(model->exportMetadata().isEmpty()) << c.name;
    }
}

TEST_F(ExportOptionsViewTest, ReturnCommitsAndExportsTheChosenFormat) {
    open().selectFormat(ExportFormat::flacHigh);
    view->setRate(ExportSampleRate::hz48000);
    key(Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"export"});
    EXPECT_EQ(exported, ExportFormat::flacHigh);
    EXPECT_EQ(model->settings().exportSampleRate(), ExportSampleRate::hz48000);
}

// The columns of `a` where some pixel differs from `b` (same size), as a first and last column;
// none when the two are equal.
std::optional<std::pair<int, int>> differingColumns(const QImage& a, const QImage& b) {
    std::optional<std::pair<int, int>> span;
    for (int x = 0; x < a.width(); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            span = span ? std::pair{span->first, x} : std::pair{x, x};
            break;
        }
    }
    return span;
}

TEST_F(ExportOptionsViewTest, TheMoreExportsArrowIsDrawnBesideItsTextNotOverIt) {
    open();
    auto* more = view->findChild<QAbstractButton*>(QStringLiteral("exportMoreExports"));
    ASSERT_NE(more, nullptr);
    // The arrow's ink is what the menu adds to the button without text; the text's ink is what
    // the text adds to the button with its menu. Drawn at the size the sheet gives it.
    QMenu* menu = more->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    const auto setMenu = [&](QMenu* m) {
        if (auto* push = qobject_cast<QPushButton*>(more)) push->setMenu(m);
        if (auto* tool = qobject_cast<QToolButton*>(more)) tool->setMenu(m);
    };
    const QSize size = more->size();
    const auto draw = [&] {
        more->resize(size);
        return more->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QString text = more->text();
    const QImage withText = draw();
    more->setText(QString());
    const QImage arrowOnly = draw();
    setMenu(nullptr);
    const QImage bare = draw();
    setMenu(menu);
    more->setText(text);

    const std::optional<std::pair<int, int>> arrow = differingColumns(arrowOnly, bare);
    const std::optional<std::pair<int, int>> label = differingColumns(withText, arrowOnly);
    ASSERT_TRUE(arrow.has_value());
    ASSERT_TRUE(label.has_value());
    EXPECT_LT(label->second, arrow->first) << "text in columns " << label->first << ".." << label->second
                                           << ", arrow in " << arrow->first << ".." << arrow->second;
}

TEST_F(ExportOptionsViewTest, MoreExportsFollowTheStemsAndOnlyChooseLocationWaitsForARunningExport) {
    open();
    EXPECT_EQ(view->moreExportsItems(), QStringList{QStringLiteral("All formats as ZIP\u2026")});
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.name = "Drums";
    model->setStems({stem});
    EXPECT_EQ(view->moreExportsItems(),
              (QStringList{QStringLiteral("All formats as ZIP\u2026"), QStringLiteral("Summed stems (unmastered)\u2026"),
                           QStringLiteral("Processed stems + master\u2026")}));

    model->setIsExporting(true);
    EXPECT_FALSE(view->chooseLocationEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(calls.empty());
    view->setRate(ExportSampleRate::hz44100);
    view->exportAll();
    view->processedStems();
    view->findChild<QAbstractButton*>(QStringLiteral("exportOptionsReview"))->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"all", "processed", "review"}));
    EXPECT_EQ(model->settings().exportSampleRate(), ExportSampleRate::hz44100);
    model->setIsExporting(false);
    EXPECT_TRUE(view->chooseLocationEnabled());
}

TEST_F(ExportOptionsViewTest, StatusSaysMeasuredOnlyWithACurrentMasterAndAReport) {
    struct Case {
        bool current, report;
        const char* symbol;
        const char* text;
    };
    const Case cases[] = {
        {false, false, "waveform.badge.magnifyingglass", "Final loudness and peak will be measured during export."},
        {true, false, "waveform.badge.magnifyingglass", "Final loudness and peak will be measured during export."},
        {false, true, "waveform.badge.magnifyingglass", "Final loudness and peak will be measured during export."},
        {true, true, "checkmark.circle", "Measurements match the current settings."},
    };
    open();
    for (const Case& c : cases) {
        model->setReport(c.report ? std::optional<model::MasterReport>(model::MasterReport{}) : std::nullopt);
        model->setIsExportCurrent(c.current);
        EXPECT_EQ(view->statusText().toStdString(), c.text) << c.current << c.report;
        EXPECT_EQ(view->statusSymbol().toStdString(), c.symbol) << c.current << c.report;
    }
}

TEST_F(ExportOptionsViewTest, DrawsInBothSchemes) {
    for (const auto scheme : {kit::ColorScheme::dark, kit::ColorScheme::light}) {
        forceScheme(scheme);
        open().selectFormat(ExportFormat::mp3High);
        view->setShowsMetadata(true);
        show(*view, QSize(620, 620));
        const QImage image = grabOpaque(*view, scheme == kit::ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // The background is the kit's own for the scheme.
        EXPECT_TRUE(testing::near(testing::probe(image, 3, 3), kit::Theme::bg.resolve(scheme), 3));
    }
}

}  // namespace export_options_view_test
}  // namespace velmar::ui::exports
