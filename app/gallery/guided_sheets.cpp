#include "guided_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "contact_sheet.h"
#include "document/core/app_model.h"
#include "ui/guided/guided_mastering_view.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::gallery {

namespace {

// The card over a model of its own; the model goes first, so the card's leaving touches nothing.
class GuidedSheetCell final : public QWidget {
public:
    explicit GuidedSheetCell(const QString& state) {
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
        if (state != QStringLiteral("before analysis")) {
            model_->settings().setAnalysis(model::Analysis{});
            model_->setAnalysisCompletedAt(model::Date{800000000.0});
        }
        // Where the listening view sits in the card.
        auto* listening = new ui::kit::TextLabel(QStringLiteral("Listening"), ui::kit::kitFont(12, QFont::Normal),
                                                 ui::kit::Theme::textDim);
        listening->setAlignment(Qt::AlignCenter);
        listening->setMinimumHeight(120);
        auto* view = new ui::guided::GuidedMasteringView(*model_, nullptr, listening, {}, this);
        if (state == QStringLiteral("Warm chosen")) {
            view->chooseStyle(ui::guided::GuidedStyle::warm);
            view->setTarget("club");
            view->setLoudnessDetailsExpanded(true);
        }
        view->flush();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        column->addStretch(1);
    }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
};

}  // namespace

int guidedSheetCount() { return 1; }

QStringList writeGuidedSheets(const QString& folder) {
    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("guided-workspace.png");
    sheet.title = QStringLiteral("Guided workspace card (1048 wide: the Guided column at the minimum window)");
    sheet.states = {QStringLiteral("before analysis"), QStringLiteral("after analysis"),
                    QStringLiteral("Warm chosen")};
    sheet.cell = QSize(1048, 760);
    sheet.build = [](const QString& state) -> std::unique_ptr<QWidget> { return std::make_unique<GuidedSheetCell>(state); };
    QStringList written;
    if (renderWidgetSheet(sheet).save(QDir(folder).filePath(sheet.fileName), "PNG")) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
