#include "shell/review_tool_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/review_sheets.h"
#include "ui/export/codec_preview_sheet.h"
#include "ui/tools/tool_layouts.h"

namespace velmar::shell {

ReviewToolPage::ReviewToolPage(ui::tools::ToolWindowStore& store, QWidget* parent) : QWidget(parent), store_(&store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&store, &ui::tools::ToolWindowStore::reviewPageChanged, this, [this] { showPage(); });
    showPage();
}

ui::exports::CodecPreviewSheet* ReviewToolPage::codecPreview() const {
    return shown_ == Shown::codec ? static_cast<ui::exports::CodecPreviewSheet*>(page_) : nullptr;
}

void ReviewToolPage::showPage() {
    if (!store_) return;
    const ui::tools::ReviewPage page = store_->reviewPage();
    const Shown shown = page == ui::tools::ReviewPage::codec      ? Shown::codec
                        : page == ui::tools::ReviewPage::delivery ? Shown::delivery
                        : page == ui::tools::ReviewPage::song     ? Shown::song
                                                                  : Shown::other;
    if (page_ != nullptr && shown == shown_) return;
    if (page_ != nullptr) {
        if (auto* sheet = codecPreview()) sheet->dismiss();
        layout()->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    shown_ = shown;
    if (shown == Shown::codec) {
        QPointer<ui::tools::ToolWindowStore> store = store_;
        // "Back to Review" returns to the Review window's overview.
        page_ = new ui::exports::CodecPreviewSheet(store_->model(), ToolWindow::review, store_.data(), [store] {
            if (store) store->show(ToolWindow::review, ui::tools::ReviewPage::overview);
        }, this);
    } else if (shown == Shown::delivery) {
        page_ = makeDeliveryReviewPage(store_->model(), *store_, this);
    } else if (shown == Shown::song) {
        page_ = makeFullSongReviewPage(store_->model(), *store_, this);
    } else {
        page_ = new ui::tools::ToolPlaceholderView(ToolWindow::review, this);
    }
    layout()->addWidget(page_);
}

}  // namespace velmar::shell
