#include "shell/review_sheets.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "document/app_model.h"
#include "shell/tool_window.h"
#include "ui/export/codec_preview_sheet.h"
#include "ui/main/app_bus.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/review/app_model_delivery_review.h"
#include "ui/review/delivery_review_view.h"
#include "ui/review/full_song_review_view.h"
#include "ui/review/master_quality_preview.h"
#include "ui/review/review_workspace_view.h"

namespace velmar::shell {

namespace {

ui::review::DeliveryReviewView* reviewSheetsPage(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows,
                                                 ui::review::DeliveryReviewActions actions, bool detached,
                                                 QWidget* parent) {
    auto* adapter = new ui::review::AppModelDeliveryReview(model);
    auto* headphones = new ui::main::HeadphoneReferenceControl(ui::main::HeadphoneReferenceControl::Presentation::compact,
                                                               model, toolWindows);
    headphones->setObjectName(QStringLiteral("DeliveryReviewHeadphones"));
    auto* page = new ui::review::DeliveryReviewView(*adapter, std::move(actions), detached, headphones, parent);
    // The model's form lives as long as the page; the page's audition lets go of it first.
    adapter->setParent(page);
    return page;
}

// The workspace's pages over the model; `detached` inside the Review window.
ui::review::ReviewWorkspacePages reviewWorkspacePages(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows,
                                                      bool detached) {
    QPointer<ui::tools::ToolWindowStore> store(toolWindows);
    const std::optional<ToolWindow> tool = detached ? std::optional<ToolWindow>(ToolWindow::review) : std::nullopt;
    ui::review::ReviewWorkspacePages pages;
    pages.song = [&model, store, detached](std::function<void()> back, QWidget* parent) -> QWidget* {
        ui::review::FullSongReviewActions actions;
        actions.onClose = std::move(back);
        // Moving the page into the Review window keeps a running review going there.
        if (!detached) {
            actions.transferring = [store] { return store && store->transferringTools().contains(ToolWindow::review); };
        }
        return new ui::review::FullSongReviewView(model, std::move(actions), detached, parent);
    };
    pages.sound = [&model, store, tool](std::function<void()> back, QWidget* parent) -> QWidget* {
        return new ui::review::MasterQualityPreview(model, store.data(), tool, QStringLiteral("Back to Review"),
                                                    std::move(back), parent);
    };
    pages.codec = [&model, store, tool](std::function<void()> back, QWidget* parent) -> QWidget* {
        return new ui::exports::CodecPreviewSheet(model, tool, store.data(), std::move(back), parent);
    };
    pages.delivery = [&model, store, detached](std::function<void()> back, std::function<void()> quality,
                                               std::function<void()> codec, QWidget* parent) -> QWidget* {
        ui::review::DeliveryReviewActions actions;
        actions.onClose = std::move(back);
        actions.onQualityPreview = std::move(quality);
        actions.onCodecPreview = std::move(codec);
        return reviewSheetsPage(model, store.data(), std::move(actions), detached, parent);
    };
    return pages;
}

}  // namespace

ui::main::SheetHost::Factory reviewWorkspaceSheetFactory(document::AppModel& model,
                                                         ui::tools::ToolWindowStore* toolWindows) {
    QPointer<ui::tools::ToolWindowStore> store(toolWindows);
    return [&model, store](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet != ui::main::RootSheet::qualityPreview && sheet != ui::main::RootSheet::codecPreview &&
            sheet != ui::main::RootSheet::deliveryReview && sheet != ui::main::RootSheet::fullSongReview) {
            return nullptr;
        }
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("reviewWorkspaceSheet"));
        dialog->setWindowTitle(QStringLiteral("Review your master"));
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // The sheet follows the workspace's height as it changes with the page, down as well as up.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* workspace = new ui::review::ReviewWorkspaceView(model, store.data(), std::nullopt, calls.reviewPage,
                                                              reviewWorkspacePages(model, store.data(), false),
                                                              calls.close, calls.exportFromReview, dialog);
        layout->addWidget(workspace, 0, Qt::AlignCenter);
        return dialog;
    };
}

QWidget* makeReviewWorkspacePage(document::AppModel& model, ui::tools::ToolWindowStore& store, QWidget* parent) {
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    auto close = [guard] {
        if (guard) guard->close(ToolWindow::review);
    };
    auto exportOptions = [guard] {
        if (guard) guard->close(ToolWindow::review);
        ui::main::AppBus::shared().post(QLatin1String(ui::main::bus::exportCommand), QStringLiteral("options"));
    };
    return new ui::review::ReviewWorkspaceView(model, &store, ToolWindow::review, store.reviewPage(),
                                               reviewWorkspacePages(model, &store, true), close, exportOptions,
                                               parent);
}

}  // namespace velmar::shell
