// The export windows reached from the Export menu until the main window's sheet host takes them
// over: a format item opens the export options as a window-modal dialog over the main window,
// "Metadata…" the metadata sheet, and every finished export shows its receipt.
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

#include "document/app_model.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "ui/export/export_completion_view.h"
#include "ui/export/export_metadata_sheet.h"
#include "ui/export/export_options_view.h"
#include "ui/kit/motion.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

namespace {

// The follow-ups run this long after the dialog has gone, so a save panel never stacks on it.
constexpr double EXPORT_WINDOWS_FOLLOW_UP_DELAY = 0.25;

// Puts `content` into `dialog` and opens it window-modal over the main window.
void exportWindowsDialog(QDialog* dialog, const QString& title, QWidget* content) {
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(dialog);
    layout->addWidget(content);
    dialog->open();
    content->setFocus();
}

QString exportWindowsExtension(model::ExportFormat format) {
    switch (format) {
    case model::ExportFormat::wav24:
    case model::ExportFormat::wav16: return QStringLiteral("wav");
    case model::ExportFormat::mp3High: return QStringLiteral("mp3");
    case model::ExportFormat::aacHigh: return QStringLiteral("m4a");
    case model::ExportFormat::flacHigh: return QStringLiteral("flac");
    }
    return {};
}

}  // namespace

void AppDelegate::wireExportWindows() {
    document::AppModel& model = *model_;
    ui::exports::ExportCompletionPresentation::Actions receipt;
    receipt.onReview = [this] {
        if (toolWindows_) toolWindows_->show(ui::tools::ToolWindow::review, ui::tools::ReviewPage::delivery);
    };
    receipt.onCloseSession = [this] { closeSession(); };
    receipt.onSaveSession = [this] { saveSession(false); };
    new ui::exports::ExportCompletionPresentation(model, window_, std::move(receipt), this);

    connect(&events_, &AppEvents::exportCommand, this, [this, &model](const QString& command) {
        if (!window_) return;
        if (command == QStringLiteral("metadata")) {
            auto* dialog = new QDialog(window_);
            QPointer<QDialog> guard(dialog);
            auto* sheet = new ui::exports::ExportMetadataSheet(ui::exports::ExportMetadataBinding::to(model), [guard] {
                if (guard) guard->accept();
            });
            exportWindowsDialog(dialog, QString::fromUtf8(ui::exports::EXPORT_METADATA_TITLE), sheet);
            return;
        }
        if (!model::fromWord<model::ExportFormat>(command.toStdString())) return;
        auto* dialog = new QDialog(window_);
        QPointer<QDialog> guard(dialog);
        const auto later = [guard](std::function<void()> step) {
            if (guard) guard->accept();
            ui::kit::uiScheduler().schedule(EXPORT_WINDOWS_FOLLOW_UP_DELAY, std::move(step));
        };
        ui::exports::ExportOptionsActions actions;
        actions.onClose = [guard] {
            if (guard) guard->reject();
        };
        QPointer<AppDelegate> self(this);
        actions.onExport = [later, self, &model](model::ExportFormat format) {
            later([self, &model, format] {
                if (!self || !self->window_) return;
                const QString name = QString::fromStdString(model.documentBaseName()) + QStringLiteral("_master.") +
                                     exportWindowsExtension(format);
                const QString path = QFileDialog::getSaveFileName(self->window_, QStringLiteral("Export"), name);
                if (!path.isEmpty()) model.exportTo(path.toStdString(), format);
            });
        };
        actions.onExportAll = [later, self, &model] {
            later([self, &model] {
                if (!self || !self->window_) return;
                const std::string base = model.documentBaseName();
                const QString path = QFileDialog::getSaveFileName(
                    self->window_, QStringLiteral("Export All Formats"),
                    QString::fromStdString(base) + QStringLiteral("_master_exports.zip"));
                if (path.isEmpty()) return;
                using model::ExportFormat;
                model.exportAll(path.toStdString(), base,
                                {ExportFormat::wav24, ExportFormat::wav16, ExportFormat::flacHigh, ExportFormat::mp3High,
                                 ExportFormat::aacHigh});
            });
        };
        // The summed stems' save is the export commands' own; until they land the menu item
        // of that name stays the way there.
        actions.onStemSum = [later] { later([] {}); };
        actions.onProcessedStems = [later, self, &model] {
            later([self, &model] {
                if (!self || !self->window_) return;
                const QString folder = QFileDialog::getExistingDirectory(self->window_, QStringLiteral("Processed Stems"));
                if (!folder.isEmpty()) model.exportProcessedStems(folder.toStdString());
            });
        };
        actions.onReview = [later, self] {
            later([self] {
                if (self && self->toolWindows_)
                    self->toolWindows_->show(ui::tools::ToolWindow::review, ui::tools::ReviewPage::overview);
            });
        };
        exportWindowsDialog(dialog, QString::fromUtf8(ui::exports::EXPORT_OPTIONS_TITLE),
                            new ui::exports::ExportOptionsView(model, std::move(actions)));
    });
}

}  // namespace velmar::shell
