// The export receipt offscreen: its texts for one file and for a ZIP package, the measured-file
// picker, the metrics and the duration text, the delivery notes, the session row following a save,
// the next steps run only after the sheet has gone, and the reveal request.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QKeyEvent>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "ui/export/export_completion_view.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::exports {
namespace export_completion_view_test {

using exporting::ExportCompletion;
using exporting::FinishedExportReview;
using model::ExportFormat;

FinishedExportReview receiptFile(std::optional<ExportFormat> format, const std::string& name, int rate, int channels,
                                 std::optional<double> lufs, double truePeak, double seconds) {
    FinishedExportReview file;
    file.name = name;
    file.format = format;
    file.assessment.measurement.sampleRate = rate;
    file.assessment.measurement.channels = channels;
    file.assessment.measurement.lufs = lufs;
    file.assessment.measurement.truePeakDB = truePeak;
    file.assessment.measurement.durationSec = seconds;
    return file;
}

ExportCompletion zipOfFive() {
    ExportCompletion receipt;
    receipt.destination = "/music/Song_master_exports.ZIP";
    receipt.files = {receiptFile(ExportFormat::wav24, "Song_24bit.wav", 44100, 2, -9.04, -1.02, 200.0),
                     receiptFile(ExportFormat::wav16, "Song_16bit.wav", 48000, 2, -9.1, -1.1, 200.0),
                     receiptFile(ExportFormat::flacHigh, "Song_lossless.flac", 88200, 1, -9.2, -1.2, 200.0),
                     receiptFile(ExportFormat::mp3High, "Song_320.mp3", 48000, 2, -11.25, -1.3, 200.0),
                     receiptFile(ExportFormat::aacHigh, "Song_256.m4a", 44100, 2, std::nullopt, -1.4, 200.0)};
    return receipt;
}

TEST(ExportCompletionText, DurationTable) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.4, "0:00"},
        {0.5, "0:01"},  // halves away from zero
        {-0.0, "0:00"},
        {59.5, "1:00"},
        {3725.0, "62:05"},
        {-1.0, "\u2014"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
        {4611686018427387904.0, "\u2014"},     // 2^62
        {4611686018427387904.0 - 1024.0, "76861433640456448:00"},  // just below 2^62 (a whole number of minutes): still printed
    };
    for (const Case& c : cases) EXPECT_EQ(ExportCompletionView::duration(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(ExportCompletionText, FormatLevelsNotesAndSubtitles) {
    EXPECT_EQ(exportCompletionFormatText(44100, 2).toStdString(), "44.1 kHz \u00b7 Stereo");
    EXPECT_EQ(exportCompletionFormatText(48000, 2).toStdString(), "48 kHz \u00b7 Stereo");
    EXPECT_EQ(exportCompletionFormatText(88200, 1).toStdString(), "88.2 kHz \u00b7 1 ch");
    EXPECT_EQ(exportCompletionLevelText(std::nullopt).toStdString(), "\u2014");
    EXPECT_EQ(exportCompletionLevelText(std::numeric_limits<double>::quiet_NaN()).toStdString(), "\u2014");
    EXPECT_EQ(exportCompletionLevelText(-9.04).toStdString(), "-9.0");
    EXPECT_EQ(exportCompletionWarningsHeight(1), 32);
    EXPECT_EQ(exportCompletionWarningsHeight(2), 64);
    EXPECT_EQ(exportCompletionWarningsHeight(3), 88);
    EXPECT_EQ(exportCompletionWarningsHeight(5), 88);
    EXPECT_EQ(exportCompletionMomentsText(1).toStdString(), "1 moment to audition in Delivery Review.");
    EXPECT_EQ(exportCompletionMomentsText(3).toStdString(), "3 moments to audition in Delivery Review.");

    ExportCompletion none;
    none.destination = "/music/Song.zip";
    EXPECT_EQ(exportCompletionSubtitle(none, nullptr).toStdString(), "0 formats \u00b7 ZIP package");
    none.destination = "/music/Song.wav";
    EXPECT_EQ(exportCompletionSubtitle(none, nullptr).toStdString(), "Audio file");
    const auto mp3 = receiptFile(ExportFormat::mp3High, "a.mp3", 48000, 2, -9.0, -1.0, 1.0);
    EXPECT_EQ(exportCompletionSubtitle(none, &mp3).toStdString(), "High Quality MP3");
    const auto unnamed = receiptFile(std::nullopt, "stem.wav", 48000, 2, -9.0, -1.0, 1.0);
    EXPECT_EQ(exportCompletionSubtitle(none, &unnamed).toStdString(), "Audio file");
    EXPECT_EQ(exportCompletionFileLabel(unnamed).toStdString(), "stem.wav");
}

class ExportCompletionViewTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        model->setInputURL("/music/Song.wav");
    }
    void TearDown() override {
        view.reset();
        presentation.reset();
        model.reset();
        ViewTest::TearDown();
    }
    ExportCompletionView& make(ExportCompletion receipt) {
        ExportCompletionView::Actions actions;
        actions.onClose = [this] { calls.push_back("close"); };
        actions.onAnotherSong = [this] { calls.push_back("another"); };
        actions.onReview = [this] { calls.push_back("review"); };
        actions.onSaveSession = [this] { calls.push_back("save"); };
        actions.reveal = [this](const std::string& path) { calls.push_back("reveal " + path); };
        view = std::make_unique<ExportCompletionView>(*model, std::move(receipt), std::move(actions));
        show(*view, QSize(650, 640));
        return *view;
    }
    std::string text(const char* name) const {
        auto* label = view->findChild<kit::TextLabel*>(QString::fromLatin1(name));
        return label != nullptr && label->isVisibleTo(view.get()) ? label->text().toStdString() : std::string("<none>");
    }
    std::vector<std::string> metricValues() const {
        std::vector<std::string> values;
        for (auto* label : view->findChildren<kit::TextLabel*>(QStringLiteral("exportCompletionMetricValue"))) {
            values.push_back(label->text().toStdString());
        }
        return values;
    }
    void key(QWidget& target, int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ExportCompletionView> view;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<ExportCompletionPresentation> presentation;
    std::vector<std::string> calls;
};

TEST_F(ExportCompletionViewTest, OneCleanFile) {
    ExportCompletion receipt;
    receipt.destination = "/music/Song_master.wav";
    receipt.files = {receiptFile(ExportFormat::wav24, "Song_master.wav", 44100, 2, -9.04, -1.06, 3725.0)};
    make(receipt);
    EXPECT_EQ(view->findChild<kit::GlyphView*>(QStringLiteral("exportCompletionSeal"))->name().toStdString(),
              "checkmark.seal.fill");
    EXPECT_EQ(text("exportCompletionTitle"), "Export complete");
    EXPECT_EQ(text("exportCompletionLine"), "Saved, measured, and ready for your next step.");
    EXPECT_EQ(text("exportCompletionSubtitle"), "24-bit WAV");
    EXPECT_EQ(text("exportCompletionFormat"), "44.1 kHz \u00b7 Stereo");
    EXPECT_EQ(metricValues(), (std::vector<std::string>{"-9.0", "-1.1", "62:05"}));
    // Each figure is one accessible element: its title the name, the figure with its unit the value.
    std::vector<std::pair<std::string, std::string>> figures;
    for (QWidget* cell : view->findChildren<QWidget*>(QStringLiteral("exportCompletionMetric"))) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(cell);
        ASSERT_NE(face, nullptr);
        figures.emplace_back(face->text(QAccessible::Name).toStdString(), face->text(QAccessible::Value).toStdString());
    }
    EXPECT_EQ(figures, (std::vector<std::pair<std::string, std::string>>{
                           {"Loudness", "-9.0 LUFS"}, {"True peak", "-1.1 dBTP"}, {"Duration", "62:05"}}));
    EXPECT_EQ(view->findChild<QComboBox*>(), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("exportCompletionNotes")), nullptr);
}

TEST_F(ExportCompletionViewTest, ZipPickerChangesTheMetricsAtOnce) {
    make(zipOfFive());
    EXPECT_EQ(text("exportCompletionSubtitle"), "5 formats \u00b7 ZIP package");
    auto* picker = view->findChild<QComboBox*>(QStringLiteral("exportCompletionPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->accessibleName().toStdString(), "Measured file in ZIP");
    QStringList items;
    for (int i = 0; i < picker->count(); ++i) items.append(picker->itemText(i));
    EXPECT_EQ(items, (QStringList{"24-bit WAV", "16-bit WAV", "FLAC (Lossless)", "High Quality MP3", "High Quality AAC"}));
    EXPECT_EQ(text("exportCompletionFormat"), "44.1 kHz \u00b7 Stereo");
    Q_EMIT picker->activated(2);
    EXPECT_EQ(text("exportCompletionFormat"), "88.2 kHz \u00b7 1 ch");
    EXPECT_EQ(metricValues(), (std::vector<std::string>{"-9.2", "-1.2", "3:20"}));
    Q_EMIT picker->activated(4);
    EXPECT_EQ(metricValues().front(), "\u2014");
    // Still a ZIP package: the subtitle does not follow the picker.
    EXPECT_EQ(text("exportCompletionSubtitle"), "5 formats \u00b7 ZIP package");
}

TEST_F(ExportCompletionViewTest, WarningsAndMomentsShowTheNotes) {
    struct Case {
        int warnings;
        int moments;
        int scrollHeight;  // 0: no scroll area
        const char* momentsText;
    };
    const Case cases[] = {{1, 0, 32, "<none>"},
                          {2, 1, 64, "1 moment to audition in Delivery Review."},
                          {5, 3, 88, "3 moments to audition in Delivery Review."},
                          {0, 3, 0, "3 moments to audition in Delivery Review."}};
    for (const Case& c : cases) {
        ExportCompletion receipt;
        receipt.destination = "/music/Song.mp3";
        auto file = receiptFile(ExportFormat::mp3High, "Song.mp3", 48000, 2, -9.0, -1.0, 10.0);
        for (int i = 0; i < c.warnings; ++i) file.assessment.warnings.push_back("Warning " + std::to_string(i));
        for (int i = 0; i < c.moments; ++i) file.assessment.hotspots.push_back(model::ExportQualityHotspot{});
        receipt.files = {file};
        make(receipt);
        EXPECT_EQ(text("exportCompletionLine"), c.warnings > 0 ? "Your export is saved. Review the notes below."
                                                               : "Saved, measured, and ready for your next step.");
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("exportCompletionWarnings"));
        EXPECT_EQ(scroll == nullptr ? 0 : scroll->height(), c.scrollHeight) << c.warnings;
        EXPECT_EQ(text("exportCompletionMoments"), c.momentsText) << c.moments;
        view->findChild<QAbstractButton*>(QStringLiteral("exportCompletionReview"))->click();
        EXPECT_EQ(calls.back(), "review");
    }
}

TEST_F(ExportCompletionViewTest, SessionRowFollowsASaveAndTheKeysOnlyClose) {
    ExportCompletion receipt;
    receipt.destination = "/music/Song.wav";
    make(receipt);
    // Never saved: the reminder, even though nothing is unsaved.
    EXPECT_FALSE(model->isSessionDirty());
    EXPECT_EQ(text("exportCompletionSessionTitle"), "Keep this master editable");
    auto* save = view->findChild<QAbstractButton*>(QStringLiteral("exportCompletionSave"));
    ASSERT_TRUE(save->isVisibleTo(view.get()) && save->isEnabled());
    save->click();
    EXPECT_EQ(calls, std::vector<std::string>{"save"});
    model->setCurrentSessionURL("/music/Song.velmar");
    model->setIsSessionDirty(false);
    EXPECT_EQ(text("exportCompletionSessionTitle"), "Session saved");
    auto* saved = view->findChild<QAbstractButton*>(QStringLiteral("exportCompletionSaved"));
    EXPECT_TRUE(saved->isVisibleTo(view.get()));
    EXPECT_FALSE(saved->isEnabled());
    model->setIsSessionDirty(true);
    EXPECT_EQ(text("exportCompletionSessionTitle"), "Keep this master editable");

    calls.clear();
    key(*view, Qt::Key_Return);
    key(*view, Qt::Key_Escape);
    view->findChild<QAbstractButton*>(QStringLiteral("exportCompletionDone"))->click();
    view->findChild<QAbstractButton*>(QStringLiteral("exportCompletionReveal"))->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "close", "close", "reveal /music/Song.wav"}));
}

// Escape closes the sheet wherever the focus is: on the view, on the ZIP's file picker, on any
// control of the sheet that takes the focus.
TEST_F(ExportCompletionViewTest, EscapeClosesTheSheetWhereverTheFocusIs) {
    host = std::make_unique<QWidget>();
    show(*host, QSize(800, 600));
    ExportCompletionPresentation::Actions actions;
    actions.reveal = [](const std::string&) {};
    presentation = std::make_unique<ExportCompletionPresentation>(*model, host.get(), actions);
    model->setExportCompletion(zipOfFive());
    ASSERT_NE(presentation->dialog(), nullptr);
    QStringList targets;
    for (QWidget* child : presentation->dialog()->findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::TabFocus && child->isVisibleTo(presentation->dialog()))
            targets.append(child->objectName().isEmpty() ? QString::fromLatin1(child->metaObject()->className())
                                                           : child->objectName());
    }
    ASSERT_TRUE(targets.contains(QStringLiteral("exportCompletionPicker")));
    for (int index = 0; index < targets.size(); ++index) {
        if (!presentation->dialog()) model->setExportCompletion(zipOfFive());
        ASSERT_NE(presentation->dialog(), nullptr);
        QDialog* dialog = presentation->dialog();
        dialog->activateWindow();
        QCoreApplication::processEvents();
        QWidget* target = nullptr;
        int seen = 0;
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (!(child->focusPolicy() & Qt::TabFocus && child->isVisibleTo(dialog))) continue;
            if (seen++ == index) target = child;
        }
        ASSERT_NE(target, nullptr) << targets[index].toStdString();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(model->exportCompletion().has_value()) << targets[index].toStdString();
        model->setExportCompletion(std::nullopt);
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(presentation->dialog(), nullptr) << targets[index].toStdString();
    }
}

TEST_F(ExportCompletionViewTest, PresentationRunsTheChosenStepOnlyAfterTheSheetHasGone) {
    struct Case {
        const char* button;  // nullptr: Escape
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{{"exportCompletionAnother", {"closeSession"}},
                                  {"exportCompletionReview", {"openReview"}},
                                  {"exportCompletionDone", {}},
                                  {nullptr, {}}};
    host = std::make_unique<QWidget>();
    show(*host, QSize(800, 600));
    ExportCompletionPresentation::Actions actions;
    bool sheetGoneFirst = true;
    actions.onReview = [&] {
        sheetGoneFirst = sheetGoneFirst && presentation->dialog() == nullptr;
        calls.push_back("openReview");
    };
    actions.onCloseSession = [&] {
        sheetGoneFirst = sheetGoneFirst && presentation->dialog() == nullptr;
        calls.push_back("closeSession");
    };
    actions.reveal = [](const std::string&) {};
    presentation = std::make_unique<ExportCompletionPresentation>(*model, host.get(), actions);
    for (const Case& c : cases) {
        calls.clear();
        ExportCompletion receipt;
        receipt.destination = "/music/Song.wav";
        auto file = receiptFile(ExportFormat::wav24, "Song.wav", 48000, 2, -9.0, -1.0, 10.0);
        file.assessment.warnings = {"Loud"};
        receipt.files = {file};
        model->setExportCompletion(receipt);
        ASSERT_NE(presentation->view(), nullptr);
        if (c.button != nullptr) {
            presentation->view()->findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
        } else {
            key(*presentation->view(), Qt::Key_Escape);
        }
        EXPECT_FALSE(model->exportCompletion().has_value());
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(presentation->dialog(), nullptr);
        EXPECT_EQ(calls, c.after) << (c.button ? c.button : "escape");
        EXPECT_FALSE(presentation->pendingNextAction().has_value());
    }
    EXPECT_TRUE(sheetGoneFirst);
}

}  // namespace export_completion_view_test
}  // namespace velmar::ui::exports
