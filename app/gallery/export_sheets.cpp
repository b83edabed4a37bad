#include "export_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "ui/export/codec_preview_sheet.h"
#include "ui/export/export_completion_view.h"
#include "ui/export/export_metadata_sheet.h"
#include "ui/export/export_options_view.h"
#include "ui/kit/motion.h"
#include "ui/review/app_model_delivery_review.h"
#include "ui/review/delivery_review_view.h"
#include "ui/review/full_song_review_view.h"
#include "ui/compare/smart_comparison_view.h"

#ifndef VELMAR_GALLERY_ENGINE
#define VELMAR_GALLERY_ENGINE ""
#endif

namespace velmar::gallery {

namespace {

// One page over a model of its own; the model goes first, so the page's leaving touches nothing.
class ExportSheetCell final : public QWidget {
public:
    explicit ExportSheetCell(const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        document::AppModelServices services = sheetModelServices(*preferences_, scratch_);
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

// One export window over a model of its own.
class ExportWindowCell final : public QWidget {
public:
    ExportWindowCell(const QString& kind, const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        document::AppModelServices services = sheetModelServices(*preferences_, scratch_);
        model_ = std::make_unique<document::AppModel>(std::move(services));
        model_->setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (kind == QStringLiteral("options")) {
            column->addWidget(options(state));
        } else if (kind == QStringLiteral("receipt")) {
            column->addWidget(receipt(state));
        } else {
            model::ExportMetadata tags;
            if (state == QStringLiteral("filled")) {
                tags.title = "Night Drive";
                tags.artist = "Ada Lumen";
                tags.year = "2026";
                tags.isrc = "USRC17607839";
            }
            model_->setExportMetadata(tags);
            column->addWidget(new ui::exports::ExportMetadataSheet(ui::exports::ExportMetadataBinding::to(*model_), [] {}, this));
        }
        column->addStretch(1);
    }

private:
    QWidget* options(const QString& state) {
        if (state == QStringLiteral("measured")) {
            model_->setReport(model::MasterReport{});
            model_->setIsExportCurrent(true);
        }
        if (state == QStringLiteral("stems, exporting")) {
            model::Stem stem;
            stem.name = "Drums";
            model_->setStems({stem});
            model_->setIsExporting(true);
        }
        auto* view = new ui::exports::ExportOptionsView(*model_, {}, this);
        if (state == QStringLiteral("16-bit WAV")) view->selectFormat(model::ExportFormat::wav16);
        if (state == QStringLiteral("MP3 with tags")) {
            model::ExportMetadata tags;
            tags.title = "Night Drive";
            tags.artist = "Ada Lumen";
            view->setMetadata(tags);
            view->selectFormat(model::ExportFormat::mp3High);
            view->setShowsMetadata(true);
        }
        return view;
    }

    QWidget* receipt(const QString& state) {
        const auto file = [](model::ExportFormat format, const std::string& name, int rate, int channels, double lufs,
                             double peak) {
            exporting::FinishedExportReview review;
            review.name = name;
            review.format = format;
            review.assessment.measurement.sampleRate = rate;
            review.assessment.measurement.channels = channels;
            review.assessment.measurement.lufs = lufs;
            review.assessment.measurement.truePeakDB = peak;
            review.assessment.measurement.durationSec = 221.4;
            return review;
        };
        exporting::ExportCompletion completion;
        if (state == QStringLiteral("ZIP of five, saved")) {
            completion.destination = "/home/user/Music/Night Drive (mix 7)_master_exports.zip";
            completion.files = {file(model::ExportFormat::wav24, "a_24bit.wav", 44100, 2, -9.04, -1.02),
                                file(model::ExportFormat::wav16, "a_16bit.wav", 44100, 2, -9.04, -1.05),
                                file(model::ExportFormat::flacHigh, "a.flac", 44100, 2, -9.04, -1.02),
                                file(model::ExportFormat::mp3High, "a.mp3", 44100, 2, -9.1, -1.21),
                                file(model::ExportFormat::aacHigh, "a.m4a", 44100, 2, -9.2, -1.33)};
            model_->setCurrentSessionURL("/home/user/Music/Night Drive.velmar");
            model_->setIsSessionDirty(false);
        } else {
            completion.destination = "/home/user/Music/Night Drive (mix 7)_master.wav";
            auto one = file(model::ExportFormat::wav24, "Night Drive (mix 7)_master.wav", 48000, 2, -9.04, -1.02);
            if (state == QStringLiteral("warnings and moments")) {
                one.assessment.warnings = {"True peak sits within 0.2 dB of the ceiling.",
                                           "Loudness is 1.1 LU above the target."};
                one.assessment.hotspots = {model::ExportQualityHotspot{}, model::ExportQualityHotspot{},
                                           model::ExportQualityHotspot{}};
            }
            completion.files = {one};
        }
        return new ui::exports::ExportCompletionView(*model_, completion, {}, this);
    }

    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
};

// The delivery review page over a model of its own: no export yet, or an all-formats ZIP whose
// files carry warnings and findings beside a render that is current or stale.
class DeliverySheetCell final : public QWidget {
public:
    explicit DeliverySheetCell(const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        document::AppModelServices services = sheetModelServices(*preferences_, scratch_);
        model_ = std::make_unique<document::AppModel>(std::move(services));
        model_->setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        if (state != QStringLiteral("no export")) {
            model::MasterReport report;
            report.after.lufs = -9.04;
            report.after.truePeakDB = -1.02;
            model_->setReport(report);
            model_->setIsExportCurrent(state == QStringLiteral("exported"));
            const auto file = [](const char* name, int rate, double lufs, double peak, model::ExportFormat format) {
                exporting::FinishedExportReview review;
                review.name = name;
                review.archiveURL = "/home/user/Music/Night Drive_master_exports.zip";
                review.archiveEntryName = std::string("Night Drive_exports/") + name;
                review.format = format;
                review.assessment.measurement.sampleRate = rate;
                review.assessment.measurement.channels = 2;
                review.assessment.measurement.lufs = lufs;
                review.assessment.measurement.truePeakDB = peak;
                return review;
            };
            auto wav = file("Night Drive.wav", 48000, -9.04, -1.02, model::ExportFormat::wav24);
            auto mp3 = file("Night Drive_320.mp3", 44100, -9.11, -0.71, model::ExportFormat::mp3High);
            mp3.assessment.warnings = {"True peak -0.7 dBTP is above the -1.0 dBTP ceiling."};
            mp3.assessment.hotspots = {model::ExportQualityHotspot{"overshoot", 42.5, "Lossy overshoot", -0.71},
                                       model::ExportQualityHotspot{"overshoot", 131.0, "Lossy overshoot", -0.84}};
            auto aac = file("Night Drive_256.m4a", 44100, -9.2, -1.1, model::ExportFormat::aacHigh);
            aac.assessment.hotspots = {model::ExportQualityHotspot{"click", 75.0, "A click in the left channel", std::nullopt}};
            model_->setFinishedExportReviews({wav, mp3, aac});
        }
        adapter_ = std::make_unique<ui::review::AppModelDeliveryReview>(*model_);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ui::review::DeliveryReviewView(*adapter_, {}, false, nullptr, this));
    }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
    std::unique_ptr<ui::review::AppModelDeliveryReview> adapter_;
};

// A 4 s stereo song of decaying 110 Hz hits every half second, as 16-bit PCM WAV.
bool writeGallerySong(const QString& path) {
    constexpr int rate = 44100;
    constexpr int frames = rate * 4;
    std::vector<int16_t> samples;
    samples.reserve(frames * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double hit = std::fmod(t, 0.5);
        const double value = 0.6 * std::exp(-hit * 9.0) * std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                             0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * t);
        const auto pcm = static_cast<int16_t>(std::lround(value * 32767.0));
        samples.push_back(pcm);
        samples.push_back(pcm);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto u32 = [&file](uint32_t v) {
        const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
        file.write(b, 4);
    };
    const auto u16 = [&file](uint16_t v) {
        const char b[2] = {char(v & 0xff), char(v >> 8)};
        file.write(b, 2);
    };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    file.write("RIFF", 4);
    u32(36 + bytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    file.write("data", 4);
    u32(bytes);
    file.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return true;
}

// Runs the event loop until `done` or `seconds` pass.
template <class Done>
void galleryWait(Done done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    // Waits for the next event, at most 20 ms away, instead of polling: processEvents() alone
    // returns at once when nothing is pending and kept a core busy while the engine reviewed.
    while (!done() && timer.elapsed() < qint64(seconds * 1000)) {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// The full-song review page over a model with a generated song, reviewed by the engine built in
// this tree: running (its first stage) or at its verdict.
class FullSongReviewSheetCell final : public QWidget {
public:
    explicit FullSongReviewSheetCell(const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        document::AppModelServices services = sheetModelServices(*preferences_, scratch_);
        const std::string temp = scratch_.filePath(QStringLiteral("engine")).toStdString();
        QDir().mkpath(QString::fromStdString(temp));
        services.makeEngine = [temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            try {
                return std::make_shared<const bridge::EngineRunner>(VELMAR_GALLERY_ENGINE,
                                                                    bridge::PrivateTempFolder::under(temp));
            } catch (const std::exception&) {
                return nullptr;
            }
        };
        model_ = std::make_unique<document::AppModel>(std::move(services));
        const QString song = scratch_.filePath(QStringLiteral("Night Drive.wav"));
        if (writeGallerySong(song)) {
            model_->load(song.toStdString(), std::nullopt, std::nullopt, false);
            galleryWait([this] { return model_->realtimePlayer().hasData() && !model_->isInitialProcessing(); }, 20);
            model_->settings().setAnalysis(model::Analysis{});
            model_->settings().setCompression(0.35);
            galleryWait([] { return false; }, 0.2);
        }
        // The page shows the review of the present song and settings that runs or finished.
        model_->fullSongReview().start(*model_);
        if (state != QStringLiteral("running")) {
            galleryWait([this] { return !model_->fullSongReview().working(); }, 60);
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        page_ = new ui::review::FullSongReviewView(*model_, {}, false, this);
        column->addWidget(page_);
    }
    ~FullSongReviewSheetCell() override {
        delete page_;
        if (model_) model_->fullSongReview().cancel();
    }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
    ui::review::FullSongReviewView* page_ = nullptr;
};

// Compare strengths over a model with a generated song, rendered by the engine built in this
// tree: before rendering, while the second direction renders, prepared, and stale after a trim.
class SmartComparisonSheetCell final : public QWidget {
public:
    explicit SmartComparisonSheetCell(const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        document::AppModelServices services = sheetModelServices(*preferences_, scratch_);
        const std::string temp = scratch_.filePath(QStringLiteral("engine")).toStdString();
        QDir().mkpath(QString::fromStdString(temp));
        services.makeEngine = [temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            try {
                return std::make_shared<const bridge::EngineRunner>(VELMAR_GALLERY_ENGINE,
                                                                    bridge::PrivateTempFolder::under(temp));
            } catch (const std::exception&) {
                return nullptr;
            }
        };
        model_ = std::make_unique<document::AppModel>(std::move(services));
        const QString song = scratch_.filePath(QStringLiteral("Night Drive.wav"));
        if (writeGallerySong(song)) {
            model_->load(song.toStdString(), std::nullopt, std::nullopt, false);
            galleryWait([this] { return model_->realtimePlayer().hasData() && !model_->isInitialProcessing(); }, 20);
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        page_ = new ui::compare::SmartComparisonView(*model_, nullptr, std::nullopt, {}, this);
        column->addWidget(page_);
        document::SmartComparisonController& comparison = page_->comparison();
        if (state != QStringLiteral("idle")) {
            comparison.render();
            if (state == QStringLiteral("rendering")) {
                galleryWait([&comparison] { return !comparison.preparedIntents().empty() || !comparison.working(); }, 60);
            } else {
                galleryWait([&comparison] { return !comparison.working(); }, 120);
            }
        }
        if (state == QStringLiteral("stale")) model_->settings().setTrimStart(0.25);
        page_->refresh();
    }
    ~SmartComparisonSheetCell() override { delete page_; }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
    ui::compare::SmartComparisonView* page_ = nullptr;
};

}  // namespace

int exportSheetCount() { return 7; }

QStringList writeExportSheets(const QString& folder) {
    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("export-codec-preview.png");
    sheet.title = QStringLiteral("Codec preview page (inline width 740; 520 high with results, 420 without)");
    sheet.states = {QStringLiteral("empty"), QStringLiteral("running"), QStringLiteral("results"),
                    QStringLiteral("stale"), QStringLiteral("error")};
    sheet.cell = QSize(740, 520);
    sheet.build = [](const QString& state) -> std::unique_ptr<QWidget> { return std::make_unique<ExportSheetCell>(state); };
    QStringList written;
    if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);

    struct Window {
        const char* kind;
        const char* file;
        const char* title;
        QStringList states;
        QSize cell;
    };
    const Window windows[] = {
        {"options", "export-options.png", "Export options dialog (620 wide)",
         {QStringLiteral("24-bit WAV"), QStringLiteral("16-bit WAV"), QStringLiteral("MP3 with tags"),
          QStringLiteral("measured"), QStringLiteral("stems, exporting")},
         QSize(620, 560)},
        {"receipt", "export-receipt.png", "Export receipt (650 wide)",
         {QStringLiteral("one file"), QStringLiteral("warnings and moments"), QStringLiteral("ZIP of five, saved")},
         QSize(650, 640)},
        {"metadata", "export-metadata.png", "Export metadata sheet (440 wide)",
         {QStringLiteral("empty"), QStringLiteral("filled")}, QSize(440, 520)},
    };
    WidgetSheet delivery;
    delivery.fileName = QStringLiteral("review-delivery.png");
    delivery.title = QStringLiteral("Delivery review page (inline: 740 x 600)");
    delivery.states = {QStringLiteral("no export"), QStringLiteral("exported"), QStringLiteral("settings changed")};
    delivery.cell = QSize(740, 600);
    delivery.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        return std::make_unique<DeliverySheetCell>(state);
    };
    if (saveSheetImage(renderWidgetSheet(delivery), QDir(folder).filePath(delivery.fileName))) {
        written.append(delivery.fileName);
    }

    WidgetSheet song;
    song.fileName = QStringLiteral("review-full-song.png");
    song.title = QStringLiteral("Full-song review page (inline: 740 wide; 260 high running, 640 with a result)");
    song.states = {QStringLiteral("running"), QStringLiteral("verdict")};
    song.cell = QSize(740, 640);
    song.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        return std::make_unique<FullSongReviewSheetCell>(state);
    };
    if (saveSheetImage(renderWidgetSheet(song), QDir(folder).filePath(song.fileName))) written.append(song.fileName);

    WidgetSheet compare;
    compare.fileName = QStringLiteral("review-compare-strengths.png");
    compare.title = QStringLiteral("Compare strengths (sheet: 760 wide)");
    compare.states = {QStringLiteral("idle"), QStringLiteral("rendering"), QStringLiteral("prepared"),
                      QStringLiteral("stale")};
    compare.cell = QSize(760, 620);
    compare.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        return std::make_unique<SmartComparisonSheetCell>(state);
    };
    // Prepared and stale each render and analyse the song three ways, the same in every appearance.
    const QStringList rendered = {QStringLiteral("prepared"), QStringLiteral("stale")};
    if (saveSheetImage(renderWidgetSheet(compare, rendered), QDir(folder).filePath(compare.fileName))) {
        written.append(compare.fileName);
    }

    for (const Window& window : windows) {
        WidgetSheet each;
        each.fileName = QString::fromLatin1(window.file);
        each.title = QString::fromLatin1(window.title);
        each.states = window.states;
        each.cell = window.cell;
        const QString kind = QString::fromLatin1(window.kind);
        each.build = [kind](const QString& state) -> std::unique_ptr<QWidget> {
            return std::make_unique<ExportWindowCell>(kind, state);
        };
        if (saveSheetImage(renderWidgetSheet(each), QDir(folder).filePath(each.fileName))) written.append(each.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
