#include "ui/guided/guided_finish_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

#include "document/app_model.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"
#include "model/reports/release_checks.h"
#include "text/decimal_rounding.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/tools/tool_window.h"

namespace velmar::ui::guided {

using document::GuidedAttention;
using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

GuidedFinishInputs GuidedFinishInputs::of(const document::AppModel& model) {
    GuidedFinishInputs in;
    in.busy = model.isAnalyzing() || model.isInitialProcessing() || model.isSummingStems();
    in.stemsStale = model.settings().stemAnalysisStaleVisible();
    in.analysed = model.settings().analysis().has_value();
    in.smartChecking = model.smartVerification().working();
    in.reviewing = model.fullSongReview().working();
    in.measured = (model.isExportCurrent() && model.report()) || model.currentFullSongReviewReport().has_value();
    in.exporting = model.isExporting();
    if (model.isExportCurrent() && model.report()) {
        in.targetShortfallLU = model::loudnessTargetShortfallLU(*model.report(), model.settings().target().lufs);
    }
    in.attention = GuidedAttention::current(model);
    return in;
}

GuidedFinishReading GuidedFinishReading::of(const GuidedFinishInputs& in) {
    GuidedFinishReading r;
    if (in.busy) {
        r.statusText = QStringLiteral("Updating your master…");
    } else if (in.stemsStale) {
        r.statusText = QStringLiteral("Stems changed · Recheck in More options");
    } else if (!in.analysed) {
        r.statusText = QStringLiteral("Start with Smart Analysis");
    } else if (in.smartChecking) {
        r.statusText = QStringLiteral("Checking settings in the background");
    } else if (in.reviewing) {
        r.statusText = QStringLiteral("Reviewing the complete master");
    } else if (in.measured && in.targetShortfallLU) {
        r.statusText = QStringLiteral("Current master measured · Target missed by ") +
                       QString::fromStdString(text::fixed_text(*in.targetShortfallLU, 1)) + QStringLiteral(" LU");
    } else if (in.measured) {
        r.statusText = QStringLiteral("Current master measured · Ready to export");
    } else {
        r.statusText = QStringLiteral("Ready for a full-song review");
    }
    if (!in.busy && !in.stemsStale) r.link = in.attention;
    r.step = !in.analysed ? GuidedFinishStep::create
                          : (in.measured ? GuidedFinishStep::exportMaster : GuidedFinishStep::review);
    r.chipsEnabled = !in.busy && !in.exporting;
    return r;
}

// ---- The attention link ----

class GuidedFinishLink final : public kit::KitButtonBase {
public:
    explicit GuidedFinishLink(QWidget* parent) : KitButtonBase(parent) {
        setButtonStyle(kit::PlainButtonStyle{});
        setKeyboardFocusable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void show(const GuidedAttention& attention) {
        if (attention_ && *attention_ == attention) return;
        attention_ = attention;
        setAccessibleName(QString::fromStdString(attention.title));
        updateGeometry();
        update();
    }
    const std::optional<GuidedAttention>& attention() const { return attention_; }

protected:
    QSizeF contentSize() const override {
        const QString title = attention_ ? QString::fromStdString(attention_->title) : QString();
        const QFontMetricsF metrics(font11());
        return {13 + 5 + metrics.horizontalAdvance(title), std::max(14.0, metrics.height())};
    }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        if (!attention_) return;
        const QColor ink = attention_->destination == GuidedAttention::Destination::delivery
                               ? Theme::Semantic::warningInk.resolve()
                               : Theme::accent.toQColor();
        const QRectF glyph(rect.left(), rect.center().y() - 6.5, 13, 13);
        kit::Glyphs::paint(painter, glyph, QStringLiteral("arrow.up.right.circle"), ink);
        painter.setFont(font11());
        painter.setPen(ink);
        painter.drawText(QRectF(glyph.right() + 5, rect.top(), rect.right() - glyph.right() - 5, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(attention_->title));
    }

private:
    static QFont font11() { return kitFont(11, QFont::DemiBold); }
    std::optional<GuidedAttention> attention_;
};

namespace {

// The 6-point status dot: accent while busy or before any analysis.
class GuidedFinishDot final : public QWidget {
public:
    explicit GuidedFinishDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(6, 6);
        kit::repaintOnThemeChange(this);
    }
    void setAccent(bool accent) {
        if (accent_ == accent) return;
        accent_ = accent;
        update();
    }
    bool accent() const { return accent_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent_ ? Theme::accent.toQColor()
                                 : Theme::textSecondary.resolve());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool accent_ = true;
};

}  // namespace

// ---- The bar ----

GuidedFinishBar::GuidedFinishBar(document::AppModel& model, GuidedFinishActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("guidedFinishBar"));
    setAccessibleName(QStringLiteral("Finish your master"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<main::Refresher>([this] { gate_.run(*this, [this] { refresh(); }); });

    status_ = new QWidget(this);
    status_->setObjectName(QStringLiteral("guidedFinishStatus"));
    dot_ = new GuidedFinishDot(status_);
    statusText_ = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, status_);
    statusText_->setWrapping(true);
    link_ = new GuidedFinishLink(this);
    connect(link_, &QAbstractButton::clicked, this, [this] {
        if (!link_->attention()) return;
        switch (link_->attention()->destination) {
        case GuidedAttention::Destination::details:
            if (actions_.openDetails) actions_.openDetails();
            break;
        case GuidedAttention::Destination::song:
            if (actions_.reviewFullSong) actions_.reviewFullSong();
            break;
        case GuidedAttention::Destination::delivery:
            if (actions_.reviewDelivery) actions_.reviewDelivery();
            break;
        }
    });
    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("guidedFinishActions"));

    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    // The background Smart check and the full-song review are parts of their own: their start and
    // end change what this shows without a document change.
    connect(&model_.smartVerification(), &document::SmartVerificationController::changed, this,
            [this] { refresher_->request(); });
    connect(&model_.fullSongReview(), &document::FullSongReviewController::changed, this,
            [this] { refresher_->request(); });
    refresh();
}

GuidedFinishBar::~GuidedFinishBar() = default;

kit::KitButtonBase* GuidedFinishBar::attentionLink() const { return link_; }

void GuidedFinishBar::setInputsSource(std::function<GuidedFinishInputs()> inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void GuidedFinishBar::flush() {
    refresher_->flush();
    gate_.catchUp([this] { refresh(); });
}

void GuidedFinishBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    gate_.catchUp([this] { refresh(); });
}

void GuidedFinishBar::createMaster() {
    // No Guided receipt: the bar only starts the first analysis.
    const std::string preset = model_.selectedPresetID();
    const bool guidedStyle = preset == "warm" || preset == "universal" || preset == "open";
    model_.checkpoint();
    model_.analyzeAudio(std::nullopt, guidedStyle ? std::optional<std::string>(preset) : std::nullopt,
                        model_.settings().target());
}

void GuidedFinishBar::rebuildChips() {
    if (builtStep_ == reading_.step) return;
    builtStep_ = reading_.step;
    delete secondary_;
    delete primary_;
    secondary_ = nullptr;
    primary_ = nullptr;
    using Kind = kit::VelmarChipKind;
    switch (reading_.step) {
    case GuidedFinishStep::create:
        primary_ = new kit::VelmarChip(QStringLiteral("Create master"), QStringLiteral("wand.and.stars"), Kind::primary,
                                       false, true, std::nullopt, true, chips_);
        connect(primary_, &QAbstractButton::clicked, this, [this] { createMaster(); });
        break;
    case GuidedFinishStep::review:
        secondary_ = new kit::VelmarChip(QStringLiteral("Export…"), QStringLiteral("square.and.arrow.up"), Kind::quiet,
                                         false, true, std::nullopt, false, chips_);
        kit::tip(secondary_, QStringLiteral("Export directly when you are ready. A full-song review is optional."));
        connect(secondary_, &QAbstractButton::clicked, this, [this] {
            if (actions_.exportMaster) actions_.exportMaster();
        });
        primary_ = new kit::VelmarChip(QStringLiteral("Review master"), QStringLiteral("headphones"), Kind::primary,
                                       false, true, std::nullopt, true, chips_);
        connect(primary_, &QAbstractButton::clicked, this, [this] {
            if (actions_.reviewFullSong) actions_.reviewFullSong();
        });
        break;
    case GuidedFinishStep::exportMaster:
        secondary_ = new kit::VelmarChip(QStringLiteral("Review master"), QStringLiteral("headphones"), Kind::quiet,
                                         false, true, std::nullopt, false, chips_);
        connect(secondary_, &QAbstractButton::clicked, this, [this] {
            if (actions_.reviewFullSong) actions_.reviewFullSong();
        });
        primary_ = new kit::VelmarChip(QStringLiteral("Export master…"), QStringLiteral("square.and.arrow.up"),
                                       Kind::primary, false, true, std::nullopt, true, chips_);
        connect(primary_, &QAbstractButton::clicked, this, [this] {
            if (actions_.exportMaster) actions_.exportMaster();
        });
        break;
    }
    // The chips stand 12 apart, vertically centred.
    int x = 0;
    int height = 0;
    for (kit::VelmarChip* chip : {secondary_, primary_}) {
        if (chip) height = std::max(height, chip->sizeHint().height());
    }
    for (kit::VelmarChip* chip : {secondary_, primary_}) {
        if (!chip) continue;
        const QSize hint = chip->sizeHint();
        chip->setGeometry(x, (height - hint.height()) / 2, hint.width(), hint.height());
        chip->show();
        x += hint.width() + 12;
    }
    chips_->setFixedSize(std::max(0, x - 12), height);
}

void GuidedFinishBar::refresh() {
    const GuidedFinishInputs in = inputs_ ? inputs_() : GuidedFinishInputs::of(model_);
    reading_ = GuidedFinishReading::of(in);
    statusText_->setText(reading_.statusText);
    static_cast<GuidedFinishDot*>(dot_)->setAccent(in.busy || !in.analysed);
    if (reading_.link) link_->show(*reading_.link);
    link_->setVisible(reading_.link.has_value());
    link_->setEnabled(!in.exporting);
    status_->setVisible(!reading_.link);
    rebuildChips();
    for (kit::VelmarChip* chip : {secondary_, primary_})
        if (chip) chip->setEnabled(reading_.chipsEnabled);
    kit::setKitAccessibleValue(this, reading_.link ? QString::fromStdString(reading_.link->title) : reading_.statusText);
    updateGeometry();
    place();
}

bool GuidedFinishBar::fitsOneRow(int width) const {
    const int statusWidth = reading_.link ? link_->sizeHint().width()
                                     : 6 + 8 + QFontMetrics(statusText_->font()).horizontalAdvance(reading_.statusText) + 1;
    const int inner = width - 2 * INSET_X;
    return statusWidth + ROW_SPACING + MINIMUM_GAP + ROW_SPACING + chips_->width() <= inner;
}

void GuidedFinishBar::place() {
    const int inner = std::max(0, width() - 2 * INSET_X);
    sideBySide_ = fitsOneRow(width());
    const int statusWidth = sideBySide_ ? std::max(0, inner - chips_->width() - 2 * ROW_SPACING - MINIMUM_GAP) : inner;
    // The status row: the dot, 8 apart, the text that may wrap.
    const int textWidth = std::max(0, statusWidth - 14);
    const int textHeight = statusText_->heightForWidth(textWidth) > 0 ? statusText_->heightForWidth(textWidth)
                                                                      : statusText_->sizeHint().height();
    const int statusHeight = std::max(textHeight, 6);
    status_->resize(statusWidth, statusHeight);
    dot_->move(0, (statusHeight - 6) / 2);
    statusText_->setGeometry(14, 0, textWidth, textHeight);
    const QSize linkSize = link_->sizeHint();
    const int shownHeight = reading_.link ? linkSize.height() : statusHeight;
    if (sideBySide_) {
        const int rowHeight = std::max(shownHeight, chips_->height());
        const int top = INSET_Y;
        status_->move(INSET_X, top + (rowHeight - statusHeight) / 2);
        link_->setGeometry(INSET_X, top + (rowHeight - linkSize.height()) / 2, linkSize.width(), linkSize.height());
        chips_->move(width() - INSET_X - chips_->width(), top + (rowHeight - chips_->height()) / 2);
    } else {
        status_->move(INSET_X, INSET_Y);
        link_->setGeometry(INSET_X, INSET_Y, linkSize.width(), linkSize.height());
        chips_->move(INSET_X, INSET_Y + shownHeight + STACK_SPACING);
    }
}

int GuidedFinishBar::heightForWidth(int width) const {
    const int linkHeight = link_->sizeHint().height();
    const int inner = std::max(0, width - 2 * INSET_X);
    if (fitsOneRow(width)) {
        const int statusWidth = std::max(0, inner - chips_->width() - 2 * ROW_SPACING - MINIMUM_GAP) - 14;
        const int text = reading_.link ? linkHeight : std::max(6, statusText_->heightForWidth(std::max(1, statusWidth)));
        return 2 * INSET_Y + std::max(text, chips_->height());
    }
    const int text = reading_.link ? linkHeight : std::max(6, statusText_->heightForWidth(std::max(1, inner - 14)));
    return 2 * INSET_Y + text + STACK_SPACING + chips_->height();
}

QSize GuidedFinishBar::sizeHint() const {
    const int width = 1080;
    return {width, heightForWidth(width)};
}

QSize GuidedFinishBar::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void GuidedFinishBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void GuidedFinishBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    painter.fillPath(shape, Theme::card.resolve());
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);
    painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
    painter.drawPath(border);
}

// ---- The main window's bar ----

QWidget* makeGuidedFinishBar(const main::GuidedWorkspaceParts& parts) {
    main::ContentController* controller = &parts.controller;
    GuidedFinishActions actions;
    actions.openDetails = [controller] { controller->openGuidedDetails(); };
    actions.reviewFullSong = [controller] { controller->presentReview(tools::ReviewPage::song); };
    actions.reviewDelivery = [controller] { controller->presentReview(tools::ReviewPage::delivery); };
    actions.exportMaster = [controller] { controller->state().setShowingExportOptions(true); };
    return new GuidedFinishBar(parts.model, std::move(actions), parts.parent);
}

}  // namespace velmar::ui::guided
