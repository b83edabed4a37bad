#pragma once
// The question asked before imported audio loads, and the hook that asks it. While the model
// holds a pending import the window shows the sheet for it; a new pending import (another id)
// replaces the sheet's content. "Smart Analysis" and "Skip Analysis" complete the import with that
// choice; "Cancel", Escape or closing the sheet drop the pending import, so nothing loads and the
// current song stays as it was. The sheet is window-modal and never blocks the event loop. While
// another sheet of the window is on screen the question waits, and asks once that one has gone.
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

#include "model/documents/pending_import.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class VelmarChip;
}

namespace velmar::ui::main {

class ImportAnalysisSheet final : public QDialog {
    Q_OBJECT
public:
    ImportAnalysisSheet(const model::PendingImport& request, std::function<void(bool)> onChoose,
                        std::function<void()> onCancel, QWidget* parent = nullptr);
    const model::PendingImport& request() const { return request_; }
    // What the buttons do.
    void choose(bool smartAnalysis);
    void cancel();
    kit::VelmarChip* smartButton() const { return smart_; }
    kit::VelmarChip* skipButton() const { return skip_; }
    kit::VelmarChip* cancelButton() const { return cancel_; }
    // Closes without answering (the hook replaces or drops the sheet).
    void dismissQuietly();
    // Escape or the window's close: the same as Cancel.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::PendingImport request_;
    std::function<void(bool)> onChoose_;
    std::function<void()> onCancel_;
    kit::VelmarChip* smart_ = nullptr;
    kit::VelmarChip* skip_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    bool answered_ = false;
};

class ImportAnalysisSheetModifier final : public QObject {
    Q_OBJECT
public:
    // `host` is the window the sheet covers; the model outlives the hook.
    ImportAnalysisSheetModifier(document::AppModel& model, QWidget* host);
    ~ImportAnalysisSheetModifier() override;
    ImportAnalysisSheet* sheet() const { return sheet_; }

    // Whether another sheet of the window is on screen; call `otherSheetClosed()` when it goes.
    void setOtherSheet(std::function<bool()> showing) { otherSheet_ = std::move(showing); }
    void otherSheetClosed() { follow(); }

Q_SIGNALS:
    // The question is no longer on screen (answered, dropped or gone).
    void closed();

private:
    void follow();
    std::function<bool()> otherSheet_;
    document::AppModel& model_;
    QPointer<QWidget> host_;
    QPointer<ImportAnalysisSheet> sheet_;
};

}  // namespace velmar::ui::main
