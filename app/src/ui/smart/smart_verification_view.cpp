#include "ui/smart/smart_verification_view.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSignalBlocker>

#include "document/app_model.h"
#include "document/guided/guided_attention.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"

namespace velmar::ui::smartcheck {

using document::AppModel;
using kit::Theme;

namespace {

constexpr kit::AdaptiveColor ACCENT{Theme::accent, Theme::accent};

QString qs(const std::string& text) { return QString::fromStdString(text); }

// "1 passage", "2 passages": the singular only for exactly one.
QString counted(std::int64_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

constexpr int SUMMARY_MIN_WIDTH = 280;
constexpr int EMBEDDED_ACTION_INDENT = 58;

}  // namespace

SmartCheckPanelInput smartCheckPanelInput(const AppModel& model) {
    SmartCheckPanelInput in;
    const document::SmartVerificationController& check = model.smartVerification();
    in.working = check.working();
    if (check.isCurrent(model)) {
        in.report = check.report();
        in.error = check.error();
    }
    in.canReview = model.canReviewFullSong();
    const document::FullSongReviewController& review = model.fullSongReview();
    in.fullSongWorking = review.working();
    in.hasFullSongResults = review.baseline().has_value() && review.isCurrent(model);
    return in;
}

SmartCheckPanelState smartCheckPanelState(const SmartCheckPanelInput& in) {
    SmartCheckPanelState s;
    const model::SmartVerificationReport* report = in.report ? &*in.report : nullptr;
    const bool checked = report != nullptr && report->status == "checked";
    const bool concerned = report != nullptr && !report->concerns.empty();
    const bool refinement = report != nullptr && document::GuidedAttention::offersRefinement(*report);

    if (in.error) s.tone = SmartCheckTone::warning;
    else if (concerned) s.tone = SmartCheckTone::warning;
    else if (checked) s.tone = SmartCheckTone::positive;
    else s.tone = SmartCheckTone::accent;

    const QString magnifier = QStringLiteral("waveform.badge.magnifyingglass");
    if (in.working) {
        s.spinner = true;
        s.title = QStringLiteral("Checking your settings");
        s.detail = QStringLiteral("Comparing alternatives. You can keep listening.");
    } else if (in.error) {
        s.icon = magnifier;
        s.title = QStringLiteral("Check unavailable");
        s.detail = qs(*in.error);
    } else if (report == nullptr) {
        s.icon = QStringLiteral("slider.horizontal.3");
        s.title = QStringLiteral("Ready to check");
        s.detail = QStringLiteral("Compare these settings with lighter processing on selected passages.");
    } else if (!checked) {
        s.icon = concerned ? magnifier : QStringLiteral("slider.horizontal.3");
        s.title = QStringLiteral("Nothing to check yet");
        s.detail = qs(report->title);
    } else if (refinement) {
        s.icon = concerned ? magnifier : QStringLiteral("checkmark.circle");
        s.title = QStringLiteral("A refinement to try");
        s.detail = qs(report->title) + QStringLiteral(". Apply it only if you want to try it.");
    } else if (concerned) {
        s.icon = magnifier;
        s.title = QStringLiteral("Worth a closer listen");
        s.detail = qs(report->concerns.front()) + QStringLiteral(". Current settings are unchanged.");
    } else {
        s.icon = QStringLiteral("checkmark.circle");
        s.title = QStringLiteral("Current settings kept");
        s.detail = QStringLiteral("No tested change offered a clear improvement.");
    }

    // The evidence belongs to a finished check; a running one replaces what it rested on.
    if (checked && !in.working && !in.error) {
        s.passages = counted(report->passages, "passage", "passages");
        s.comparisons = counted(report->tested, "comparison", "comparisons");
        if (refinement && concerned) s.concernNote = qs(report->concerns.front());
    }

    if (in.working) {
        s.chips.push_back({SmartCheckAction::cancel, QStringLiteral("Cancel check"), QStringLiteral("xmark"),
                           kit::VelmarChipKind::quiet, true});
    } else {
        if (refinement)
            s.chips.push_back({SmartCheckAction::apply, QStringLiteral("Use refinement"), QStringLiteral("checkmark"),
                               kit::VelmarChipKind::primary, in.canReview});
        s.chips.push_back({SmartCheckAction::run,
                           report != nullptr ? QStringLiteral("Check again") : QStringLiteral("Check settings"),
                           QStringLiteral("arrow.clockwise"), kit::VelmarChipKind::quiet,
                           in.canReview && !in.fullSongWorking});
    }

    if (in.fullSongWorking) {
        s.fullSongTitle = QStringLiteral("View review progress");
        s.fullSongSymbol = QStringLiteral("waveform");
    } else if (in.hasFullSongResults) {
        s.fullSongTitle = QStringLiteral("View full-song results");
        s.fullSongSymbol = QStringLiteral("arrow.up.right");
    }
    return s;
}

const kit::AdaptiveColor& smartCheckToneColor(SmartCheckTone tone) {
    switch (tone) {
    case SmartCheckTone::warning: return Theme::Semantic::warningInk;
    case SmartCheckTone::positive: return Theme::positive;
    case SmartCheckTone::accent: break;
    }
    return ACCENT;
}

// ---- The automatic review switch ----

SmartAutomaticReviewToggle::SmartAutomaticReviewToggle(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("smartAutomaticReview"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    switch_ = new QCheckBox(this);
    switch_->setAccessibleName(QStringLiteral("Review the whole song after analysis"));
    QPalette palette = switch_->palette();
    palette.setColor(QPalette::Highlight, Theme::accent.toQColor());
    switch_->setPalette(palette);
    kit::tip(switch_, QStringLiteral("Automatically run the longer full-song review after Smart Analysis checks the "
                                     "final settings. Suggestions stay optional."));
    switch_->setChecked(model_.smartVerification().deepReview());
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    lines->addWidget(
        new kit::TextLabel(QStringLiteral("Full-song check after analysis"), kit::kitFont(12, QFont::Medium),
                           Theme::textPrimary, this));
    lines->addWidget(new kit::TextLabel(QStringLiteral("Optional \u00b7 Takes a little longer"),
                                        kit::kitFont(11, QFont::Normal), Theme::textSecondary, this));
    row->addLayout(lines);
    row->addStretch(1);
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        if (model_.smartVerification().deepReview() != on) model_.smartVerification().setDeepReview(on);
    });
    connect(&model_.smartVerification(), &document::SmartVerificationController::changed, this,
            [this](document::SmartVerificationProp prop) {
                if (prop != document::SmartVerificationProp::deepReview) return;
                const QSignalBlocker blocker(switch_);
                switch_->setChecked(model_.smartVerification().deepReview());
            });
}

// ---- The panel ----

// The status icon (or the spinner) centred on a rounded tile of the status colour.
class SmartVerificationPanel::StatusTile final : public QWidget {
public:
    explicit StatusTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(44, 44);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        spinner_ = new kit::Spinner(16.0, this);
        layout_->addWidget(spinner_, 0, Qt::AlignCenter);
    }
    void display(bool spinner, const QString& icon, SmartCheckTone tone) {
        tone_ = tone;
        spinner_->setVisible(spinner);
        if (spinner || icon != icon_ || (glyph_ != nullptr && tone != glyphTone_)) {
            delete glyph_;
            glyph_ = nullptr;
        }
        icon_ = spinner ? QString() : icon;
        if (!spinner && glyph_ == nullptr && !icon_.isEmpty()) {
            glyph_ = new kit::GlyphView(icon_, 20.0, smartCheckToneColor(tone), this);
            glyphTone_ = tone;
            layout_->addWidget(glyph_, 0, Qt::AlignCenter);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = smartCheckToneColor(tone_).resolve();
        fill.setAlphaF(fill.alphaF() * 0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QVBoxLayout* layout_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    kit::GlyphView* glyph_ = nullptr;
    QString icon_;
    SmartCheckTone tone_ = SmartCheckTone::accent;
    SmartCheckTone glyphTone_ = SmartCheckTone::accent;
};

// One evidence badge: a symbol and a count on a capsule.
class SmartVerificationPanel::Badge final : public QWidget {
public:
    Badge(const QString& symbol, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 5, 9, 5);
        row->setSpacing(5);
        row->addWidget(new kit::GlyphView(symbol, 11.0, Theme::textSecondary, this));
        text_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Medium), Theme::textSecondary, this);
        row->addWidget(text_);
    }
    void setText(const QString& text) { text_->setText(text); }
    QString text() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
        painter.setBrush(Theme::chipFill.resolve());
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    }

private:
    kit::TextLabel* text_ = nullptr;
};

SmartVerificationPanel::SmartVerificationPanel(AppModel& model, main::SmartCheckPlacement placement, QWidget* parent)
    : QWidget(parent), model_(model), placement_(std::move(placement)) {
    setObjectName(QStringLiteral("smartVerificationPanel"));
    auto* column = new QVBoxLayout(this);
    const int inset = placement_.embedded ? 0 : (placement_.flat ? 4 : 16);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(18);

    summary_ = new QWidget(this);
    summary_->setAccessibleName(QStringLiteral("Settings check"));
    auto* summaryRow = new QHBoxLayout(summary_);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(14);
    tile_ = new StatusTile(summary_);
    summaryRow->addWidget(tile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(7);
    auto* caption = new kit::TextLabel(QStringLiteral("SETTINGS CHECK"), kit::kitFont(10, QFont::Bold),
                                       Theme::textSecondary, summary_);
    caption->setTracking(1.3);
    texts->addWidget(caption);
    title_ = new kit::TextLabel(QString(), kit::kitFont(19, QFont::DemiBold), Theme::textPrimary, summary_);
    texts->addWidget(title_);
    detail_ = new kit::TextLabel(QString(), kit::kitFont(12, QFont::Normal), Theme::textSecondary, summary_);
    detail_->setWrapping(true);
    texts->addWidget(detail_);
    evidence_ = new QWidget(summary_);
    auto* badges = new QHBoxLayout(evidence_);
    badges->setContentsMargins(0, 3, 0, 0);
    badges->setSpacing(8);
    passages_ = new Badge(QStringLiteral("waveform"), evidence_);
    comparisons_ = new Badge(QStringLiteral("square.on.square"), evidence_);
    badges->addWidget(passages_);
    badges->addWidget(comparisons_);
    badges->addStretch(1);
    texts->addWidget(evidence_);
    concern_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Normal), Theme::Semantic::warningInk, summary_);
    concern_->setWrapping(true);
    texts->addWidget(concern_);
    summaryRow->addLayout(texts, 1);

    actions_ = new QWidget(this);
    auto* chips = new QHBoxLayout(actions_);
    chips->setContentsMargins(placement_.embedded ? EMBEDDED_ACTION_INDENT : 0, 0, 0, 0);
    chips->setSpacing(10);
    cancel_ = new kit::VelmarChip(QStringLiteral("Cancel check"), QStringLiteral("xmark"), kit::VelmarChipKind::quiet,
                                  false, true, std::nullopt, true, actions_);
    apply_ = new kit::VelmarChip(QStringLiteral("Use refinement"), QStringLiteral("checkmark"),
                                 kit::VelmarChipKind::primary, false, true, std::nullopt, false, actions_);
    // The refinement is never one keystroke away: it changes the settings.
    apply_->setKeyboardFocusable(false);
    run_ = new kit::VelmarChip(QStringLiteral("Check settings"), QStringLiteral("arrow.clockwise"),
                               kit::VelmarChipKind::quiet, false, true, std::nullopt, true, actions_);
    kit::tip(run_, QStringLiteral("Compare the current settings without applying changes."));
    for (kit::VelmarChip* chip : {cancel_, apply_, run_}) chips->addWidget(chip, 0, Qt::AlignTop);
    chips->addStretch(1);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.smartVerification().cancel(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { (void)model_.smartVerification().apply(model_); });
    connect(run_, &QAbstractButton::clicked, this, [this] { model_.smartVerification().start(model_); });

    top_ = new QBoxLayout(QBoxLayout::TopToBottom);
    top_->setSpacing(placement_.embedded ? 18 : 20);
    top_->addWidget(summary_, 1);
    top_->addWidget(actions_, 0, Qt::AlignTop);
    column->addLayout(top_);

    if (!placement_.embedded) {
        auto* rule = new QWidget(this);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, Theme::hairline.resolve());
        rule->setPalette(palette);
        column->addWidget(rule);
        reviewRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
        reviewRow_->setSpacing(16);
        toggle_ = new SmartAutomaticReviewToggle(model_, this);
        reviewRow_->addWidget(toggle_, 1);
        progressChip_ = new kit::VelmarChip(QStringLiteral("View review progress"), QStringLiteral("waveform"),
                                            kit::VelmarChipKind::quiet, false, true, std::nullopt, true, this);
        resultsChip_ = new kit::VelmarChip(QStringLiteral("View full-song results"), QStringLiteral("arrow.up.right"),
                                           kit::VelmarChipKind::quiet, false, true, std::nullopt, true, this);
        for (kit::VelmarChip* chip : {progressChip_, resultsChip_}) {
            reviewRow_->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
            connect(chip, &QAbstractButton::clicked, this, [this] {
                if (placement_.openFullSong) placement_.openFullSong();
            });
        }
        column->addLayout(reviewRow_);
    }
    present(smartCheckPanelState(SmartCheckPanelInput{}));
}

SmartVerificationPanel::~SmartVerificationPanel() = default;

void SmartVerificationPanel::present(const SmartCheckPanelState& state) {
    state_ = state;
    tile_->display(state.spinner, state.icon, state.tone);
    title_->setText(state.title);
    detail_->setText(state.detail);
    evidence_->setVisible(state.passages.has_value());
    passages_->setText(state.passages.value_or(QString()));
    comparisons_->setText(state.comparisons.value_or(QString()));
    concern_->setVisible(state.concernNote.has_value());
    concern_->setText(state.concernNote.value_or(QString()));
    summary_->setAccessibleDescription(state.title + QStringLiteral(". ") + state.detail);

    for (kit::VelmarChip* chip : {cancel_, apply_, run_}) chip->setVisible(false);
    for (const SmartCheckChipState& chip : state.chips) {
        kit::VelmarChip* widget = chip.action == SmartCheckAction::cancel  ? cancel_
                                  : chip.action == SmartCheckAction::apply ? apply_
                                                                           : run_;
        if (widget->title() != chip.title) widget->setTitle(chip.title);
        widget->setEnabled(chip.enabled);
        widget->setVisible(true);
    }
    if (progressChip_ != nullptr) {
        progressChip_->setVisible(state.fullSongTitle && state.fullSongSymbol == QStringLiteral("waveform"));
        resultsChip_->setVisible(state.fullSongTitle && state.fullSongSymbol != QStringLiteral("waveform"));
    }
    arrange();
}

QStringList SmartVerificationPanel::chipTitles() const {
    QStringList titles;
    for (const SmartCheckChipState& chip : state_.chips) titles << chip.title;
    return titles;
}

kit::VelmarChip* SmartVerificationPanel::chip(const QString& title) const {
    for (kit::VelmarChip* chip : {cancel_, apply_, run_})
        if (!chip->isHidden() && chip->title() == title) return chip;
    return nullptr;
}

kit::VelmarChip* SmartVerificationPanel::fullSongChip() const {
    for (kit::VelmarChip* chip : {progressChip_, resultsChip_})
        if (chip != nullptr && !chip->isHidden()) return chip;
    return nullptr;
}

void SmartVerificationPanel::paintEvent(QPaintEvent*) {
    if (placement_.embedded || placement_.flat) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::moduleFill.resolve());
    painter.drawRoundedRect(shape, 16, 16);
}

void SmartVerificationPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// The card puts the summary beside its chips, and the switch beside the full-song chip, when the
// width holds both; else each pair stacks.
void SmartVerificationPanel::arrange() {
    if (placement_.embedded) return;
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    const bool sideBySide = available >= SUMMARY_MIN_WIDTH + top_->spacing() + actions_->sizeHint().width();
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (top_->direction() != direction) top_->setDirection(direction);
    const kit::VelmarChip* chip = fullSongChip();
    const int rowWidth = toggle_->sizeHint().width() + (chip ? 16 + chip->sizeHint().width() : 0);
    const auto rowDirection = available >= rowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (reviewRow_->direction() != rowDirection) {
        reviewRow_->setDirection(rowDirection);
        reviewRow_->setSpacing(rowDirection == QBoxLayout::LeftToRight ? 16 : 12);
    }
}

// ---- The view ----

SmartVerificationView::SmartVerificationView(AppModel& model, main::SmartCheckPlacement placement, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("smartVerificationView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    panel_ = new SmartVerificationPanel(model_, std::move(placement), this);
    column->addWidget(panel_);
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    const auto request = [this] { refresher_->request(); };
    connect(&model_.smartVerification(), &document::SmartVerificationController::changed, this, request);
    connect(&model_.fullSongReview(), &document::FullSongReviewController::changed, this, request);
    connect(&model_, &AppModel::documentChanged, this, request);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, request);
    refresh();
}

SmartVerificationView::~SmartVerificationView() = default;

void SmartVerificationView::flush() { refresher_->flush(); }

void SmartVerificationView::refresh() { panel_->present(smartCheckPanelState(smartCheckPanelInput(model_))); }

main::SmartCheckViewFactories smartCheckViewFactories() {
    main::SmartCheckViewFactories views;
    views.panel = [](AppModel& model, const main::SmartCheckPlacement& placement, QWidget* parent) -> QWidget* {
        return new SmartVerificationView(model, placement, parent);
    };
    views.automaticReviewToggle = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new SmartAutomaticReviewToggle(model, parent);
    };
    return views;
}

}  // namespace velmar::ui::smartcheck
