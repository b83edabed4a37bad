#include "review_sheets.h"

#include <QDir>

#include <memory>

#include "contact_sheet.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/translation_check.h"
#include "sheet_models.h"
#include "ui/export/codec_preview_sheet.h"
#include "ui/review/app_model_delivery_review.h"
#include "ui/review/delivery_review_view.h"
#include "ui/review/full_song_review_view.h"
#include "ui/review/master_quality_preview.h"
#include "ui/review/review_rules.h"
#include "ui/review/review_workspace_view.h"
#include "ui/review/translation_check_view.h"

namespace velmar::gallery {

int reviewSheetCount() { return 2; }

QStringList writeReviewSheets(const QString& folder) {
    QStringList written;
    SheetModels models;

    WidgetSheet workspace;
    workspace.fileName = QStringLiteral("review-workspace.png");
    workspace.title = QStringLiteral("Review your master, each page");
    workspace.states = {QStringLiteral("Overview"),     QStringLiteral("Overview, measured"),
                        QStringLiteral("Full song"),    QStringLiteral("Export sound"),
                        QStringLiteral("Codec"),        QStringLiteral("Delivery"),
                        QStringLiteral("Export sound, exporting")};
    // The tallest page, Delivery, fits whole.
    workspace.cell = QSize(ui::review::REVIEW_WORKSPACE_WIDTH, 760);
    workspace.build = [&models](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = models.newModel(true);
        if (state == QStringLiteral("Overview, measured")) {
            model.setIsExportCurrent(true);
            model.setReport(model::MasterReport{});
        }
        if (state.endsWith(QStringLiteral("exporting"))) model.setIsExporting(true);
        ui::review::ReviewWorkspacePages pages;
        pages.song = [&model](std::function<void()> back, QWidget* parent) -> QWidget* {
            ui::review::FullSongReviewActions actions;
            actions.onClose = std::move(back);
            return new ui::review::FullSongReviewView(model, std::move(actions), false, parent);
        };
        pages.sound = [&model](std::function<void()> back, QWidget* parent) -> QWidget* {
            return new ui::review::MasterQualityPreview(model, nullptr, std::nullopt, QStringLiteral("Back to Review"),
                                                        std::move(back), parent);
        };
        pages.codec = [&model](std::function<void()> back, QWidget* parent) -> QWidget* {
            return new ui::exports::CodecPreviewSheet(model, std::nullopt, nullptr, std::move(back), parent);
        };
        pages.delivery = [&model](std::function<void()> back, std::function<void()> quality,
                                  std::function<void()> codec, QWidget* parent) -> QWidget* {
            ui::review::DeliveryReviewActions actions;
            actions.onClose = std::move(back);
            actions.onQualityPreview = std::move(quality);
            actions.onCodecPreview = std::move(codec);
            auto* adapter = new ui::review::AppModelDeliveryReview(model);
            auto* page = new ui::review::DeliveryReviewView(*adapter, std::move(actions), false, nullptr, parent);
            // The model's form lives as long as the page.
            adapter->setParent(page);
            return page;
        };
        const auto page = ui::review::reviewPageFromTitle(state.section(QLatin1Char(','), 0, 0).toStdString());
        return std::make_unique<ui::review::ReviewWorkspaceView>(model, nullptr, std::nullopt,
                                                                 page.value_or(ui::tools::ReviewPage::overview),
                                                                 std::move(pages), [] {}, [] {});
    };
    if (saveSheetImage(renderWidgetSheet(workspace), QDir(folder).filePath(workspace.fileName))) {
        written.append(workspace.fileName);
    }

    WidgetSheet translation;
    translation.fileName = QStringLiteral("translation-check.png");
    translation.title = QStringLiteral("Translation Check, each perspective");
    translation.states = {QStringLiteral("normal"), QStringLiteral("mono"), QStringLiteral("nearfield"),
                          QStringLiteral("car"), QStringLiteral("club"), QStringLiteral("club, exporting")};
    translation.cell = QSize(620, 640);
    translation.build = [&models](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = models.newModel(true);
        auto view = std::make_unique<ui::review::TranslationCheckView>(model, nullptr);
        playback::TranslationCheck& check = model.realtimePlayer().translationCheck();
        check.begin();
        if (const auto perspective =
                playback::translationPerspectiveFromText(state.section(QLatin1Char(','), 0, 0).toStdString())) {
            check.select(*perspective);
        }
        // The perspective's monitor is built on a worker; the sheet shows it built, not "Preparing".
        const playback::HeadphoneHandoff& headphones = model.realtimePlayer().headphones();
        waitWhile([&headphones] { return headphones.reconfiguring(); });
        if (state.endsWith(QStringLiteral("exporting"))) model.setIsExporting(true);
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(translation), QDir(folder).filePath(translation.fileName))) {
        written.append(translation.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
