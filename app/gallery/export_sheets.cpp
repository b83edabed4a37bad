#include "export_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "ui/export/codec_preview_sheet.h"
#include "ui/kit/motion.h"

namespace velmar::gallery {

namespace {

// One page over a model of its own; the model goes first, so the page's leaving touches nothing.
class ExportSheetCell final : public QWidget {
public:
    explicit ExportSheetCell(const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        document::AppModelServices services;
        services.preferences = preferences_.get();
        services.scheduler = &ui::kit::uiScheduler();
        services.playerOptions.backend = playback::AudioBackendKind::null;
        services.purgeFolder = scratch_.filePath(QStringLiteral("purge")).toStdString();
        services.anotherInstanceIsRunning = [] { return true; };
        services.makeEngine = []() -> std::shared_ptr<const bridge::EngineRunner> { return nullptr; };
        model_ = std::make_unique<document::AppModel>(std::move(services));
        model_->setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        const auto result = [](model::ExportFormat format, double peak, double lufs) {
            return document::CodecPreviewResult{model::Uuid::random(), format, peak, lufs, -1.0,
                                                "/nonexistent/velmar_codec_gallery.mp3"};
        };
        if (state == QStringLiteral("running")) model_->setCodecPreviewRunning(true);
        if (state == QStringLiteral("results") || state == QStringLiteral("stale")) {
            model_->setCodecPreviewResults({result(model::ExportFormat::mp3High, -1.18, -9.04),
                                            result(model::ExportFormat::aacHigh, -0.62, -9.41)});
            model_->setCodecPreviewFingerprint(state == QStringLiteral("results")
                                                   ? model_->currentRenderFingerprintData()
                                                   : std::optional<std::string>("an older master"));
            model_->setCodecPreviewRate(0);
        }
        if (state == QStringLiteral("error")) {
            model_->setCodecPreviewError("High Quality AAC export failed: The encoder ended with status 1.");
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ui::exports::CodecPreviewSheet(*model_, std::nullopt, nullptr, [] {}, this));
    }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
};

}  // namespace

int exportSheetCount() { return 1; }

QStringList writeExportSheets(const QString& folder) {
    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("export-codec-preview.png");
    sheet.title = QStringLiteral("Codec preview page (inline width 740; 520 high with results, 420 without)");
    sheet.states = {QStringLiteral("empty"), QStringLiteral("running"), QStringLiteral("results"),
                    QStringLiteral("stale"), QStringLiteral("error")};
    sheet.cell = QSize(740, 520);
    sheet.build = [](const QString& state) -> std::unique_ptr<QWidget> { return std::make_unique<ExportSheetCell>(state); };
    QStringList written;
    if (renderWidgetSheet(sheet).save(QDir(folder).filePath(sheet.fileName), "PNG")) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
