#pragma once
// The Review tool window's content until the review workspace exists: the page the registry
// names (the codec preview page, the delivery review page, the full-song review page, otherwise
// the tool's placeholder),
// swapped when the page changes. A codec preview page that is swapped out or closed stops the
// preview (its files go); a delivery review page stops its audition and deletes its copies; a full-song review
// page that goes cancels a running review (stops listening to a finished one).
#include <QPointer>
#include <QWidget>

#include "shell/tool_window.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::exports {
class CodecPreviewSheet;
}

namespace velmar::shell {

class ReviewToolPage final : public QWidget {
    Q_OBJECT
public:
    ReviewToolPage(ui::tools::ToolWindowStore& store, QWidget* parent = nullptr);
    // The codec preview page when it is the one shown, else none.
    ui::exports::CodecPreviewSheet* codecPreview() const;

private:
    enum class Shown { codec, delivery, song, other };
    void showPage();
    QPointer<ui::tools::ToolWindowStore> store_;
    QWidget* page_ = nullptr;
    Shown shown_ = Shown::other;
};

}  // namespace velmar::shell
