#include "ui/export/export_completion_view.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/number_text.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/reveal_in_files.h"

namespace velmar::ui::exports {

using kit::Theme;

namespace {

constexpr int EXPORT_COMPLETION_MARGIN = 26;
constexpr int EXPORT_COMPLETION_LINE = 32;
constexpr int EXPORT_COMPLETION_LINES_MAX = 88;

QString exportCompletionFormatLabel(model::ExportFormat format) {
    switch (format) {
    case model::ExportFormat::wav24: return QStringLiteral("24-bit WAV");
    case model::ExportFormat::wav16: return QStringLiteral("16-bit WAV");
    case model::ExportFormat::mp3High: return QStringLiteral("High Quality MP3");
    case model::ExportFormat::aacHigh: return QStringLiteral("High Quality AAC");
    case model::ExportFormat::flacHigh: return QStringLiteral("FLAC (Lossless)");
    }
    return {};
}

bool exportCompletionIsZip(const std::string& destination) {
    return QFileInfo(QString::fromStdString(destination)).suffix().toLower() == QLatin1String("zip");
}

kit::TextLabel* exportCompletionText(const QString& text, const QFont& font, const kit::AdaptiveColor& color,
                                     QWidget* parent, const char* name = nullptr) {
    auto* label = new kit::TextLabel(text, font, color, parent);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    return label;
}

kit::TextLabel* exportCompletionSection(const QString& text, QWidget* parent) {
    auto* label = exportCompletionText(text, kit::kitFont(10, QFont::Bold), Theme::textDim, parent);
    label->setTracking(0.8);
    return label;
}

// A rounded module panel behind a group of rows.
class ExportCompletionPanel final : public QWidget {
public:
    explicit ExportCompletionPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Theme::moduleFill.resolve());
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

QFrame* exportCompletionDivider(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    if (orientation == Qt::Vertical) line->setFixedHeight(42);
    return line;
}

}  // namespace

QString exportCompletionSubtitle(const exporting::ExportCompletion& receipt,
                                 const exporting::FinishedExportReview* selected) {
    if (exportCompletionIsZip(receipt.destination)) {
        return QString::number(receipt.files.size()) + QStringLiteral(" formats \u00b7 ZIP package");
    }
    if (selected != nullptr && selected->format) return exportCompletionFormatLabel(*selected->format);
    return QStringLiteral("Audio file");
}

QString exportCompletionFormatText(int sampleRate, int channels) {
    const QString rate = kit::printfText("%g", sampleRate / 1000.0);
    const QString layout = channels == 2 ? QStringLiteral("Stereo") : QString::number(channels) + QStringLiteral(" ch");
    return rate + QStringLiteral(" kHz \u00b7 ") + layout;
}

QString exportCompletionLevelText(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return QStringLiteral("\u2014");
    return kit::printfText("%.1f", *value);
}

int exportCompletionWarningsHeight(std::size_t warnings) {
    // Three lines already pass the cap; counting no further keeps the product small.
    const auto lines = static_cast<int>(std::min<std::size_t>(warnings, 3));
    return std::min(EXPORT_COMPLETION_LINE * lines, EXPORT_COMPLETION_LINES_MAX);
}

QString exportCompletionMomentsText(std::size_t moments) {
    return QString::number(moments) + (moments == 1 ? QStringLiteral(" moment") : QStringLiteral(" moments")) +
           QStringLiteral(" to audition in Delivery Review.");
}

QString exportCompletionFileLabel(const exporting::FinishedExportReview& file) {
    return file.format ? exportCompletionFormatLabel(*file.format) : QString::fromStdString(file.name);
}

void revealExportInFiles(const std::string& path) { revealInFiles(path); }

QString ExportCompletionView::duration(double seconds) {
    constexpr double LIMIT = 4611686018427387904.0;  // 2^62
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= LIMIT) return QStringLiteral("\u2014");
    const auto whole = static_cast<long long>(std::round(seconds));
    return kit::printfText("%lld:%02lld", whole / 60, whole % 60);
}

ExportCompletionView::ExportCompletionView(document::AppModel& model, exporting::ExportCompletion receipt,
                                           Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), guard_(&model), receipt_(std::move(receipt)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("exportCompletion"));
    setFocusPolicy(Qt::StrongFocus);
    kit::repaintOnThemeChange(this);
    const std::vector<std::string> warnings = receipt_.warnings();
    const std::size_t moments = receipt_.momentCount();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(EXPORT_COMPLETION_MARGIN, EXPORT_COMPLETION_MARGIN, EXPORT_COMPLETION_MARGIN,
                               EXPORT_COMPLETION_MARGIN);
    column->setSpacing(16);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* seal = new kit::GlyphView(warnings.empty() ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checkmark.seal"),
                                    30, Theme::positive, this);
    seal->setObjectName(QStringLiteral("exportCompletionSeal"));
    header->addWidget(seal, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(exportCompletionText(QString::fromUtf8(EXPORT_COMPLETION_TITLE),
                                           kit::kitFont(Theme::Typography::dialogTitle), Theme::textPrimary, this,
                                           "exportCompletionTitle"));
    titles->addWidget(exportCompletionText(
        QString::fromUtf8(warnings.empty() ? EXPORT_COMPLETION_CLEAN_TEXT : EXPORT_COMPLETION_WARNED_TEXT),
        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this, "exportCompletionLine"));
    header->addLayout(titles, 1);
    auto* done = new kit::VelmarChip(QStringLiteral("Done"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                     std::nullopt, true, this);
    done->setObjectName(QStringLiteral("exportCompletionDone"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (actions_.onClose) actions_.onClose();
    });
    header->addWidget(done, 0, Qt::AlignTop);
    column->addLayout(header);

    // 2. File card.
    auto* card = new ExportCompletionPanel(this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 14);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    fileRow->addWidget(new kit::GlyphView(exportCompletionIsZip(receipt_.destination) ? QStringLiteral("archivebox")
                                                                                       : QStringLiteral("waveform"),
                                          22, kit::AdaptiveColor{Theme::accent, Theme::accent}, card));
    auto* names = new QVBoxLayout;
    auto* fileName = exportCompletionText(QFileInfo(QString::fromStdString(receipt_.destination)).fileName(),
                                          kit::kitFont(13, QFont::DemiBold), Theme::textPrimary, card,
                                          "exportCompletionFileName");
    fileName->setWrapping(true);
    fileName->setMaximumLines(2);
    names->addWidget(fileName);
    subtitle_ = exportCompletionText(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, card,
                                     "exportCompletionSubtitle");
    names->addWidget(subtitle_);
    fileRow->addLayout(names, 1);
    cardColumn->addLayout(fileRow);
    if (receipt_.files.size() >= 2) {
        cardColumn->addWidget(exportCompletionDivider(card, Qt::Horizontal));
        auto* pickRow = new QHBoxLayout;
        pickRow->addWidget(exportCompletionSection(QStringLiteral("MEASURED FILE"), card));
        pickRow->addStretch(1);
        auto* picker = new QComboBox(card);
        picker->setObjectName(QStringLiteral("exportCompletionPicker"));
        picker->setAccessibleName(QStringLiteral("Measured file in ZIP"));
        for (const auto& file : receipt_.files) picker->addItem(exportCompletionFileLabel(file));
        connect(picker, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && static_cast<std::size_t>(index) < receipt_.files.size()) {
                selectFile(receipt_.files[static_cast<std::size_t>(index)].id);
            }
        });
        pickRow->addWidget(picker);
        cardColumn->addLayout(pickRow);
    }
    column->addWidget(card);

    // 3. Measurements.
    measurements_ = new QWidget(this);
    measurementsLayout_ = new QVBoxLayout(measurements_);
    measurementsLayout_->setContentsMargins(0, 0, 0, 0);
    measurementsLayout_->setSpacing(8);
    column->addWidget(measurements_);

    // 4. Delivery notes.
    if (!warnings.empty() || moments > 0) {
        auto* notes = new ExportCompletionPanel(this);
        notes->setObjectName(QStringLiteral("exportCompletionNotes"));
        auto* notesColumn = new QVBoxLayout(notes);
        notesColumn->setContentsMargins(16, 12, 16, 12);
        auto* notesHeader = new QHBoxLayout;
        notesHeader->addWidget(new kit::GlyphView(QStringLiteral("waveform.badge.magnifyingglass"), 14, Theme::textSecondary, notes));
        notesHeader->addWidget(exportCompletionText(QStringLiteral("Delivery notes"), kit::kitFont(12, QFont::DemiBold),
                                                    Theme::textPrimary, notes));
        notesHeader->addStretch(1);
        auto* reviewChip = new kit::VelmarChip(QStringLiteral("Review notes"), std::nullopt, kit::VelmarChipKind::quiet,
                                               true, true, std::nullopt, true, notes);
        reviewChip->setObjectName(QStringLiteral("exportCompletionReview"));
        connect(reviewChip, &QAbstractButton::clicked, this, [this] {
            if (actions_.onReview) actions_.onReview();
        });
        notesHeader->addWidget(reviewChip);
        notesColumn->addLayout(notesHeader);
        if (!warnings.empty()) {
            auto* scroll = new QScrollArea(notes);
            scroll->setObjectName(QStringLiteral("exportCompletionWarnings"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            auto* lines = new QWidget(scroll);
            auto* linesColumn = new QVBoxLayout(lines);
            linesColumn->setContentsMargins(0, 0, 0, 0);
            linesColumn->setSpacing(0);
            for (const std::string& warning : warnings) {
                auto* line = exportCompletionText(QString::fromStdString(warning), kit::kitFont(12, QFont::Normal),
                                                  Theme::Semantic::warningInk, lines, "exportCompletionWarning");
                line->setFixedHeight(EXPORT_COMPLETION_LINE);
                linesColumn->addWidget(line);
            }
            scroll->setWidget(lines);
            scroll->setFixedHeight(exportCompletionWarningsHeight(warnings.size()));
            notesColumn->addWidget(scroll);
        }
        if (moments > 0) {
            notesColumn->addWidget(exportCompletionText(exportCompletionMomentsText(moments),
                                                        kit::kitFont(12, QFont::Normal), Theme::textSecondary, notes,
                                                        "exportCompletionMoments"));
        }
        column->addWidget(notes);
    }

    // 5. Session row.
    auto* session = new ExportCompletionPanel(this);
    auto* sessionRow = new QHBoxLayout(session);
    sessionRow->setContentsMargins(16, 12, 16, 12);
    sessionRow->setSpacing(12);
    sessionGlyphHolder_ = new QWidget(session);
    sessionGlyphHolder_->setFixedSize(20, 20);
    auto* holderLayout = new QHBoxLayout(sessionGlyphHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    sessionRow->addWidget(sessionGlyphHolder_);
    auto* sessionTexts = new QVBoxLayout;
    sessionTitle_ = exportCompletionText(QString(), kit::kitFont(12, QFont::DemiBold), Theme::textPrimary, session,
                                         "exportCompletionSessionTitle");
    sessionLine_ = exportCompletionText(QString(), kit::kitFont(11, QFont::Normal), Theme::textSecondary, session,
                                        "exportCompletionSessionLine");
    sessionTexts->addWidget(sessionTitle_);
    sessionTexts->addWidget(sessionLine_);
    sessionRow->addLayout(sessionTexts, 1);
    sessionChipSave_ = new kit::VelmarChip(QStringLiteral("Save session\u2026"), QStringLiteral("square.and.arrow.down"),
                                           kit::VelmarChipKind::quiet, true, true, std::nullopt, true, session);
    sessionChipSave_->setObjectName(QStringLiteral("exportCompletionSave"));
    connect(sessionChipSave_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onSaveSession) actions_.onSaveSession();
    });
    sessionChipSaved_ = new kit::VelmarChip(QStringLiteral("Saved"), QStringLiteral("square.and.arrow.down"),
                                            kit::VelmarChipKind::quiet, true, false, std::nullopt, true, session);
    sessionChipSaved_->setObjectName(QStringLiteral("exportCompletionSaved"));
    sessionRow->addWidget(sessionChipSave_);
    sessionRow->addWidget(sessionChipSaved_);
    column->addWidget(session);

    // 6. Actions.
    column->addWidget(exportCompletionDivider(this, Qt::Horizontal));
    auto* actionsRow = new QHBoxLayout;
    auto* another = new kit::VelmarChip(QStringLiteral("Master another song"), QStringLiteral("plus"),
                                        kit::VelmarChipKind::quiet, false, true, std::nullopt, true, this);
    another->setObjectName(QStringLiteral("exportCompletionAnother"));
    connect(another, &QAbstractButton::clicked, this, [this] {
        if (actions_.onAnotherSong) actions_.onAnotherSong();
    });
    actionsRow->addWidget(another);
    actionsRow->addStretch(1);
    auto* reveal = new kit::VelmarChip(QString::fromUtf8(EXPORT_COMPLETION_REVEAL_TITLE), QStringLiteral("folder"),
                                       kit::VelmarChipKind::primary, false, true, std::nullopt, true, this);
    reveal->setObjectName(QStringLiteral("exportCompletionReveal"));
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (actions_.reveal) actions_.reveal(receipt_.destination);
    });
    actionsRow->addWidget(reveal);
    column->addLayout(actionsRow);

    rebuildMeasurements();
    followSession();
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::currentSessionURL || prop == document::DocProp::isSessionDirty) followSession();
    });
}

QSize ExportCompletionView::sizeHint() const { return {EXPORT_COMPLETION_WIDTH, QWidget::sizeHint().height()}; }

const exporting::FinishedExportReview* ExportCompletionView::selectedFile() const {
    if (receipt_.files.empty()) return nullptr;
    if (selectedFileID_) {
        for (const auto& file : receipt_.files) {
            if (file.id == *selectedFileID_) return &file;
        }
    }
    return &receipt_.files.front();
}

void ExportCompletionView::selectFile(const model::Uuid& id) {
    selectedFileID_ = id;
    rebuildMeasurements();
}

bool ExportCompletionView::sessionSaved() const {
    if (guard_.isNull() || !model_.currentSessionURL()) return false;
    return !model_.isSessionDirty();
}

void ExportCompletionView::rebuildMeasurements() {
    const exporting::FinishedExportReview* file = selectedFile();
    subtitle_->setText(exportCompletionSubtitle(receipt_, file));
    if (auto* picker = findChild<QComboBox*>(QStringLiteral("exportCompletionPicker")); picker != nullptr && file) {
        picker->setCurrentIndex(static_cast<int>(file - receipt_.files.data()));
    }
    while (QLayoutItem* item = measurementsLayout_->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    measurements_->setVisible(file != nullptr);
    if (file == nullptr) return;
    const model::ExportQualityMeasurement& m = file->assessment.measurement;
    auto* heading = new QHBoxLayout;
    heading->addWidget(exportCompletionSection(QStringLiteral("MEASURED FROM THE EXPORTED FILE"), measurements_));
    heading->addStretch(1);
    heading->addWidget(exportCompletionText(exportCompletionFormatText(m.sampleRate, m.channels),
                                            kit::kitFont(11, QFont::Normal), Theme::textSecondary, measurements_,
                                            "exportCompletionFormat"));
    auto* headingWidget = new QWidget(measurements_);
    headingWidget->setLayout(heading);
    heading->setContentsMargins(0, 0, 0, 0);
    measurementsLayout_->addWidget(headingWidget);

    auto* panel = new ExportCompletionPanel(measurements_);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 14, 16, 14);
    struct Metric {
        QString title, value, unit;
    };
    const Metric metrics[] = {
        {QStringLiteral("Loudness"), exportCompletionLevelText(m.lufs), QStringLiteral("LUFS")},
        {QStringLiteral("True peak"), exportCompletionLevelText(m.truePeakDB), QStringLiteral("dBTP")},
        {QStringLiteral("Duration"), duration(m.durationSec), QString()},
    };
    bool first = true;
    for (const Metric& metric : metrics) {
        if (!first) row->addWidget(exportCompletionDivider(panel, Qt::Vertical));
        first = false;
        auto* cell = new QWidget(panel);
        cell->setObjectName(QStringLiteral("exportCompletionMetric"));
        // One element of its own: the figure is its value, the title its label (value first).
        kit::setKitAccessibleValue(cell, metric.unit.isEmpty() ? metric.value
                                                               : metric.value + QLatin1Char(' ') + metric.unit);
        cell->setAccessibleName(metric.title);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(2);
        auto* valueRow = new QHBoxLayout;
        valueRow->setSpacing(4);
        auto* value = exportCompletionText(metric.value, kit::kitFont(25, QFont::Medium), Theme::textPrimary, cell,
                                           "exportCompletionMetricValue");
        value->setTabularDigits(true);
        valueRow->addWidget(value, 0, Qt::AlignBaseline);
        if (!metric.unit.isEmpty()) {
            valueRow->addWidget(exportCompletionText(metric.unit, kit::kitFont(11, QFont::DemiBold), Theme::textSecondary,
                                                     cell),
                                0, Qt::AlignBottom);
        }
        valueRow->addStretch(1);
        cellColumn->addLayout(valueRow);
        cellColumn->addWidget(exportCompletionText(metric.title, kit::kitFont(11, QFont::Normal), Theme::textDim, cell));
        row->addWidget(cell, 1);
    }
    measurementsLayout_->addWidget(panel);
    // A layout shows new children only on the next turn; the picker's choice shows at once.
    headingWidget->show();
    panel->show();
}

void ExportCompletionView::followSession() {
    const bool saved = sessionSaved();
    if (shownSaved_ == saved) return;
    shownSaved_ = saved;
    for (auto* old : sessionGlyphHolder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    auto* glyph = saved ? new kit::GlyphView(QStringLiteral("checkmark.circle.fill"), 18, Theme::positive, sessionGlyphHolder_)
                        : new kit::GlyphView(QStringLiteral("doc.badge.clock"), 18, Theme::textSecondary, sessionGlyphHolder_);
    sessionGlyphHolder_->layout()->addWidget(glyph);
    sessionTitle_->setText(saved ? QStringLiteral("Session saved") : QStringLiteral("Keep this master editable"));
    sessionLine_->setText(saved ? QStringLiteral("Your settings and saved versions are preserved.")
                                : QStringLiteral("Save your settings and versions to return to them later."));
    sessionChipSaved_->setVisible(saved);
    sessionChipSave_->setVisible(!saved);
}

void ExportCompletionView::keyPressEvent(QKeyEvent* event) {
    // Done is the default action, and the exit key closes too.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (actions_.onClose) actions_.onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExportCompletionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

// ---- Presentation ----

ExportCompletionPresentation::ExportCompletionPresentation(document::AppModel& model, QWidget* host, Actions actions,
                                                           QObject* parent)
    : QObject(parent), model_(model), guard_(&model), host_(host), actions_(std::move(actions)) {
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::exportCompletion) follow();
    });
    follow();
}

ExportCompletionPresentation::~ExportCompletionPresentation() {
    if (dialog_) {
        dialog_->disconnect(this);
        delete dialog_.data();
    }
}

ExportCompletionView* ExportCompletionPresentation::view() const {
    return dialog_ ? dialog_->findChild<ExportCompletionView*>() : nullptr;
}

void ExportCompletionPresentation::follow() {
    if (guard_.isNull()) return;
    const auto receipt = model_.exportCompletion();
    if (dialog_ && (!receipt || !shownID_ || !(receipt->id == *shownID_))) {
        // Emptied (or replaced): the sheet goes; its dismissal runs the chosen step.
        dialog_->done(QDialog::Rejected);
    }
    if (!receipt || dialog_) return;
    shownID_ = receipt->id;
    auto* dialog = new QDialog(host_);
    dialog->setObjectName(QStringLiteral("exportCompletionDialog"));
    dialog->setWindowTitle(QString::fromUtf8(EXPORT_COMPLETION_TITLE));
    dialog->setWindowModality(host_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    ExportCompletionView::Actions viewActions;
    QPointer<ExportCompletionPresentation> self(this);
    viewActions.onClose = [self] {
        if (self && self->guard_) self->model_.setExportCompletion(std::nullopt);
    };
    viewActions.onAnotherSong = [self] {
        if (!self || !self->guard_) return;
        self->nextAction_ = NextAction::anotherSong;
        self->model_.setExportCompletion(std::nullopt);
    };
    viewActions.onReview = [self] {
        if (!self || !self->guard_) return;
        self->nextAction_ = NextAction::review;
        self->model_.setExportCompletion(std::nullopt);
    };
    viewActions.onSaveSession = actions_.onSaveSession;
    viewActions.reveal = actions_.reveal;
    auto* view = new ExportCompletionView(model_, *receipt, std::move(viewActions), dialog);
    layout->addWidget(view);
    dialog->setFixedWidth(EXPORT_COMPLETION_WIDTH);
    // The dialog's own Escape would only hide it: route it through the view's close.
    connect(dialog, &QDialog::rejected, this, [self] {
        if (self && self->guard_ && self->model_.exportCompletion()) self->model_.setExportCompletion(std::nullopt);
    });
    // Escape closes as Done does wherever the focus is: a focused control that keeps the key for
    // itself (the ZIP's file picker searches its items by what is typed) must not hold it. An open
    // picker list is a window of its own and still takes its Escape first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [self] {
        if (self && self->guard_) self->model_.setExportCompletion(std::nullopt);
    });
    connect(dialog, &QObject::destroyed, this, [this] { dismissed(); });
    dialog_ = dialog;
    dialog->open();
    view->setFocus();
}

void ExportCompletionPresentation::dismissed() {
    dialog_ = nullptr;
    shownID_.reset();
    const std::optional<NextAction> next = std::exchange(nextAction_, std::nullopt);
    if (next == NextAction::review) {
        if (actions_.onReview) actions_.onReview();
    } else if (next == NextAction::anotherSong) {
        if (actions_.onCloseSession) actions_.onCloseSession();
    }
    // A receipt published while the old sheet was leaving gets its own sheet.
    if (guard_ && model_.exportCompletion()) follow();
}

}  // namespace velmar::ui::exports
