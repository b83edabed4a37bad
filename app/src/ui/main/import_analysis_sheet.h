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
#include <optional>

#include "model/documents/pending_import.h"
#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"

class QGraphicsOpacityEffect;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

// One answer of the question: symbol, title with an optional badge, and a detail that wraps onto
// as many lines as it needs; the whole rounded card takes the click.
class ImportAnswerCard final : public kit::KitButtonBase {
    Q_OBJECT
public:
    ImportAnswerCard(QString icon, QString title, std::optional<QString> badge, QString detail, bool highlighted,
                     QWidget* parent = nullptr);
    const QString& icon() const { return icon_; }
    const QString& title() const { return title_; }
    // The badge as drawn (in capitals), empty without one.
    QString badgeText() const { return badge_ ? badge_->toUpper() : QString(); }
    const QString& detail() const { return detail_; }
    bool highlighted() const { return highlighted_; }
    // The lines the detail takes at the card's width.
    int detailLines() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 13.0; }

private:
    double detailHeight(double width) const;
    QString icon_;
    QString title_;
    std::optional<QString> badge_;
    QString detail_;
    bool highlighted_;
};

// The detail lines of the two answers.
QString importSmartDetail(model::PendingImport::Kind kind);
QString importSkipDetail();

class ImportAnalysisSheet final : public QDialog {
    Q_OBJECT
public:
    ImportAnalysisSheet(const model::PendingImport& request, std::function<void(bool)> onChoose,
                        std::function<void()> onCancel, QWidget* parent = nullptr);
    const model::PendingImport& request() const { return request_; }
    // What the buttons do.
    void choose(bool smartAnalysis);
    void cancel();
    static constexpr int WIDTH = 430;
    // The answers' entrance: they fade in and rise this far, once the sheet is on screen.
    static constexpr double ENTRANCE_SEC = 0.22;
    static constexpr double ENTRANCE_RISE = 6.0;
    ImportAnswerCard* smartButton() const { return smart_; }
    ImportAnswerCard* skipButton() const { return skip_; }
    kit::VelmarChip* cancelButton() const { return cancel_; }
    kit::TextLabel* subjectLabel() const { return subject_; }
    // How far the entrance has come (0 before the sheet is shown, 1 once it has played).
    double entrance() const { return entrance_.value(); }
    QWidget* answers() const { return answers_; }
    // Closes without answering (the hook replaces or drops the sheet).
    void dismissQuietly();
    // Escape or the window's close: the same as Cancel.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeAnswers(double progress);
    model::PendingImport request_;
    std::function<void(bool)> onChoose_;
    std::function<void()> onCancel_;
    ImportAnswerCard* smart_ = nullptr;
    ImportAnswerCard* skip_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    kit::TextLabel* subject_ = nullptr;
    QWidget* answers_ = nullptr;
    QGraphicsOpacityEffect* answersOpacity_ = nullptr;
    kit::Animator entrance_;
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
