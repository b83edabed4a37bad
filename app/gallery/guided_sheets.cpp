#include "guided_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/guided/guided_delivery_summary.h"
#include "ui/guided/guided_details.h"
#include "ui/guided/guided_finish_bar.h"
#include "ui/guided/guided_mastering_view.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::gallery {

namespace {

// A model of its own for a cell, without an engine.
std::unique_ptr<document::AppModel> guidedSheetModel(QTemporaryDir& scratch, std::unique_ptr<QSettings>& preferences) {
    preferences = std::make_unique<QSettings>(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    document::AppModelServices services = sheetModelServices(*preferences, scratch);
    auto model = std::make_unique<document::AppModel>(std::move(services));
    model->setInputURL("/home/user/Music/Night Drive (mix 7).wav");
    return model;
}

// The card over a model of its own; the model goes first, so the card's leaving touches nothing.
class GuidedSheetCell final : public QWidget {
public:
    explicit GuidedSheetCell(const QString& state) {
        model_ = guidedSheetModel(scratch_, preferences_);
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

// The finish bar at one of its steps (and with the attention link, and narrow).
class GuidedFinishCell final : public QWidget {
public:
    explicit GuidedFinishCell(const QString& state) {
        model_ = guidedSheetModel(scratch_, preferences_);
        auto* bar = new ui::guided::GuidedFinishBar(*model_, {}, this);
        ui::guided::GuidedFinishInputs in;
        in.analysed = state != QStringLiteral("create");
        in.measured = state == QStringLiteral("export") || state == QStringLiteral("delivery check, narrow");
        if (state == QStringLiteral("delivery check, narrow")) in.attention = document::GuidedAttention::make(1, 0, 0, false);
        bar->setInputsSource([in] { return in; });
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, state.endsWith(QStringLiteral("narrow")) ? 600 : 0, 0);
        column->addWidget(bar);
        column->addStretch(1);
    }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::AppModel> model_;
};

// The card's optional controls open, after an analysis with trims away from Smart and a few
// audible moves; the delivery check before and after a measurement.
class GuidedDetailsCell final : public QWidget {
public:
    explicit GuidedDetailsCell(const QString& state) {
        model_ = guidedSheetModel(scratch_, preferences_);
        model_->settings().setAnalysis(model::Analysis{});
        model_->setAnalysisCompletedAt(model::Date{800000000.0});
        model_->captureSmartRecommendationState();
        model_->setGuidedToneTrim(0.3);
        model_->setGuidedWidthTrim(-0.1);
        model_->settings().setBassMono(0.4);
        auto* view = new ui::guided::GuidedMasteringView(*model_, nullptr, nullptr, {}, this);
        view->setFineTuneExpanded(true);
        view->setDetailsExpanded(true);
        if (state == QStringLiteral("measured")) {
            ui::guided::GuidedDeliveryInputs in;
            model::Analysis after;
            after.lufs = -13.96;
            after.truePeakDB = -1.04;
            in.currentRender = after;
            in.target = model_->settings().target();
            view->processingDetails()->deliverySummary()->setInputsSource([in] { return in; });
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

int guidedSheetCount() { return 3; }

QStringList writeGuidedSheets(const QString& folder) {
    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("guided-workspace.png");
    sheet.title = QStringLiteral("Guided workspace card (1048 wide: the Guided column at the minimum window)");
    sheet.states = {QStringLiteral("before analysis"), QStringLiteral("after analysis"),
                    QStringLiteral("Warm chosen")};
    sheet.cell = QSize(1048, 760);
    sheet.build = [](const QString& state) -> std::unique_ptr<QWidget> { return std::make_unique<GuidedSheetCell>(state); };
    QStringList written;
    if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);

    WidgetSheet finish;
    finish.fileName = QStringLiteral("guided-finish-bar.png");
    finish.title = QStringLiteral("Guided finish bar: create, review and export steps, a delivery check link (narrow)");
    finish.states = {QStringLiteral("create"), QStringLiteral("review"), QStringLiteral("export"),
                     QStringLiteral("delivery check, narrow")};
    finish.cell = QSize(1048, 130);
    finish.build = [](const QString& state) -> std::unique_ptr<QWidget> { return std::make_unique<GuidedFinishCell>(state); };
    if (saveSheetImage(renderWidgetSheet(finish), QDir(folder).filePath(finish.fileName))) written.append(finish.fileName);

    WidgetSheet details;
    details.fileName = QStringLiteral("guided-details.png");
    details.title = QStringLiteral("Guided fine tune and processing details, before and after measuring");
    details.states = {QStringLiteral("ready to measure"), QStringLiteral("measured")};
    details.cell = QSize(1048, 940);
    details.build = [](const QString& state) -> std::unique_ptr<QWidget> { return std::make_unique<GuidedDetailsCell>(state); };
    if (saveSheetImage(renderWidgetSheet(details), QDir(folder).filePath(details.fileName))) written.append(details.fileName);
    return written;
}

}  // namespace velmar::gallery
