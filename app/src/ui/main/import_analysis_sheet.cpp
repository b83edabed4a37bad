#include "ui/main/import_analysis_sheet.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::main {

using kit::Theme;

ImportAnalysisSheet::ImportAnalysisSheet(const model::PendingImport& request, std::function<void(bool)> onChoose,
                                         std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), request_(request), onChoose_(std::move(onChoose)), onCancel_(std::move(onCancel)) {
    setWindowTitle(QString::fromStdString(request.title()));
    setAccessibleName(QString::fromStdString(request.title()));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 22);
    column->setSpacing(10);
    auto* title = new kit::TextLabel(QString::fromStdString(request.title()), kit::kitFont(20, QFont::DemiBold),
                                     Theme::textPrimary, this);
    auto* subject = new kit::TextLabel(QString::fromStdString(request.subject()),
                                       kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    column->addWidget(title);
    column->addWidget(subject);
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    cancel_ = new kit::VelmarChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                  std::nullopt, true, this);
    skip_ = new kit::VelmarChip(QStringLiteral("Skip Analysis"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                std::nullopt, true, this);
    smart_ = new kit::VelmarChip(QStringLiteral("Smart Analysis"), QStringLiteral("sparkles"),
                                 kit::VelmarChipKind::primary, false, true, std::nullopt, true, this);
    row->addWidget(cancel_);
    row->addStretch(1);
    row->addWidget(skip_);
    row->addWidget(smart_);
    column->addLayout(row);
    connect(smart_, &QAbstractButton::clicked, this, [this] { choose(true); });
    connect(skip_, &QAbstractButton::clicked, this, [this] { choose(false); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    // Return answers with the recommended choice.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] { choose(true); });
    }
    setMinimumWidth(440);
}

void ImportAnalysisSheet::choose(bool smartAnalysis) {
    if (answered_) return;
    answered_ = true;
    QDialog::accept();
    if (onChoose_) onChoose_(smartAnalysis);
}

void ImportAnalysisSheet::cancel() {
    if (answered_) return;
    answered_ = true;
    QDialog::reject();
    if (onCancel_) onCancel_();
}

void ImportAnalysisSheet::dismissQuietly() {
    if (answered_ && !isVisible()) return;
    answered_ = true;
    QDialog::done(QDialog::Rejected);
}

void ImportAnalysisSheet::reject() { cancel(); }

void ImportAnalysisSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::cardFill.resolve());
}

ImportAnalysisSheetModifier::ImportAnalysisSheetModifier(document::AppModel& model, QWidget* host)
    : QObject(host), model_(model), host_(host) {
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::pendingImport) follow();
    });
    follow();
}

ImportAnalysisSheetModifier::~ImportAnalysisSheetModifier() {
    if (sheet_) {
        sheet_->dismissQuietly();
        sheet_->deleteLater();
    }
}

void ImportAnalysisSheetModifier::follow() {
    const std::optional<model::PendingImport> pending = model_.pendingImport();
    bool went = false;
    if (sheet_ && (!pending || pending->id != sheet_->request().id)) {
        // Answered, dropped or replaced: this sheet goes (later: it may be inside its own click).
        sheet_->dismissQuietly();
        sheet_->deleteLater();
        sheet_ = nullptr;
        went = true;
    }
    // A replacement asks at once; a new question waits while another sheet is on screen.
    if (!pending || sheet_ || (!went && otherSheet_ && otherSheet_())) {
        if (went) Q_EMIT closed();
        return;
    }
    QPointer<ImportAnalysisSheetModifier> guard(this);
    sheet_ = new ImportAnalysisSheet(
        *pending,
        [guard](bool smart) {
            if (guard) guard->model_.completeImport(smart);
        },
        [guard] {
            if (guard) guard->model_.setPendingImport(std::nullopt);
        },
        host_ ? host_->window() : nullptr);
    sheet_->open();
}

}  // namespace velmar::ui::main
