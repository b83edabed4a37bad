#include "ui/export/codec_preview_sheet.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "document/app_model.h"
#include "text/decimal_rounding.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::exports {

using kit::Theme;

namespace {

constexpr double CODEC_SHEET_MARGIN = 22.0;
constexpr double CODEC_SHEET_FLAG_TOLERANCE_DB = 0.05;

QString codecSheetText(const std::string& text) { return QString::fromStdString(text); }

QLinearGradient codecSheetAccent(const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0.0, Theme::accentStart.toQColor());
    gradient.setColorAt(0.5, Theme::accentMid.toQColor());
    gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
    return gradient;
}

// A symbol filled with the accent gradient (the page's header mark).
class CodecSheetGradientGlyph final : public QWidget {
public:
    CodecSheetGradientGlyph(QString name, double size, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
        setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        QImage mask = kit::Glyphs::pixmap(name_, width(), Qt::white, ratio).toImage();
        {
            QPainter tint(&mask);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRectF(0, 0, width(), height()), codecSheetAccent(QRectF(0, 0, width(), height())));
        }
        QPainter painter(this);
        painter.drawImage(QRectF(0, 0, width(), height()), mask);
    }

private:
    QString name_;
};

// The rounded frame of one result row.
class CodecSheetRowFrame final : public QWidget {
public:
    CodecSheetRowFrame(bool flagged, QWidget* parent) : QWidget(parent), flagged_(flagged) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = flagged_ ? Theme::meterWarn.withAlpha(0.06).toQColor() : Theme::lift(0.04).resolve();
        const QColor border = flagged_ ? Theme::meterWarn.withAlpha(0.30).toQColor() : Theme::stroke.resolve();
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1.0));
        painter.drawRoundedRect(shape, 12, 12);
    }

private:
    bool flagged_;
};

// A full-width area at least 120 points high with its content centred.
QWidget* codecSheetCentredArea(QWidget* inside, QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setMinimumHeight(120);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* line = new QHBoxLayout();
    line->addStretch(1);
    line->addWidget(inside);
    line->addStretch(1);
    column->addLayout(line);
    column->addStretch(1);
    return area;
}

}  // namespace

// ---- Texts ----

QString codecPreviewFormatName(model::ExportFormat format) {
    return format == model::ExportFormat::mp3High ? QStringLiteral("MP3 320") : QStringLiteral("AAC 256");
}

QString codecPreviewLoudnessText(double lufs) { return codecSheetText(text::fixed_text(lufs, 1) + " LUFS"); }

QString codecPreviewTruePeakText(double truePeakDB) {
    return codecSheetText(text::fixed_text(truePeakDB, 2, true) + " dBTP");
}

bool codecPreviewFlagged(const document::CodecPreviewResult& result) {
    return result.truePeakDB > 0.0 || result.truePeakDB > result.ceilingDB + CODEC_SHEET_FLAG_TOLERANCE_DB;
}

QString codecPreviewVerdict(const document::CodecPreviewResult& result) {
    if (result.truePeakDB > 0.0) return QStringLiteral("Clips (over 0 dBTP)");
    if (result.truePeakDB > result.ceilingDB + CODEC_SHEET_FLAG_TOLERANCE_DB) {
        return codecSheetText("Over " + text::fixed_text(result.ceilingDB, 1) + " ceiling");
    }
    return QStringLiteral("Within ceiling");
}

// ---- Buttons ----

CodecPlayButton::CodecPlayButton(QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Play"));
}

void CodecPlayButton::setSymbol(const QString& name) {
    if (symbol_ == name) return;
    symbol_ = name;
    setAccessibleName(name == QStringLiteral("pause.fill") ? QStringLiteral("Pause") : QStringLiteral("Play"));
    update();
}

QSizeF CodecPlayButton::contentSize() const { return {12 + 2 * 9, 12 + 2 * 9}; }

void CodecPlayButton::paintContent(QPainter& painter, const QRectF& rect) {
    // The kit dims a disabled button to 0.38; this one is specified at 0.4.
    painter.setOpacity(contentOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(codecSheetAccent(rect));
    painter.drawEllipse(rect);
    kit::Glyphs::paint(painter, rect.adjusted(9, 9, -9, -9), symbol_, Qt::white);
}

CodecRunButton::CodecRunButton(const QString& title, const QString& symbol, QWidget* parent)
    : KitButtonBase(parent), symbol_(symbol) {
    setText(title);
    setAccessibleName(title);
    setButtonStyle(kit::PlainButtonStyle{});
}

QSizeF CodecRunButton::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(13, QFont::Bold));
    return {13 + 6 + metrics.horizontalAdvance(text()) + 2 * 20, metrics.height() + 2 * 10};
}

void CodecRunButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(codecSheetAccent(rect));
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    const QColor ink = Theme::selectedAccentInk.resolve();
    const QRectF label = rect.adjusted(20, 10, -20, -10);
    kit::Glyphs::paint(painter, QRectF(label.left(), label.center().y() - 6.5, 13, 13), symbol_, ink);
    painter.setPen(ink);
    painter.setFont(kit::kitFont(13, QFont::Bold));
    painter.drawText(label.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

CodecTextButton::CodecTextButton(const QString& title, QWidget* parent) : KitButtonBase(parent) {
    setText(title);
    setAccessibleName(title);
    setButtonStyle(kit::PlainButtonStyle{});
}

QSizeF CodecTextButton::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(11, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

void CodecTextButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setPen(Theme::textSecondary.resolve());
    painter.setFont(kit::kitFont(11, QFont::DemiBold));
    painter.drawText(rect, Qt::AlignCenter, text());
}

// ---- The page ----

CodecPreviewSheet::CodecPreviewSheet(document::AppModel& model, std::optional<tools::ToolWindow> detachedTool,
                                     tools::ToolWindowStore* toolWindows, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent),
      model_(model),
      detachedTool_(detachedTool),
      toolWindows_(toolWindows),
      onClose_(std::move(onClose)),
      guard_(&model) {
    setObjectName(QStringLiteral("CodecPreviewSheet"));
    setAccessibleName(QStringLiteral("Codec Preview"));
    kit::repaintOnThemeChange(this);
    if (!detachedTool_) setFixedWidth(CODEC_PREVIEW_INLINE_WIDTH);

    column_ = new QVBoxLayout(this);
    const int margin = static_cast<int>(CODEC_SHEET_MARGIN);
    column_->setContentsMargins(margin, margin, margin, margin);
    column_->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new CodecSheetGradientGlyph(QStringLiteral("waveform.badge.exclamationmark"), 18, this),
                      0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new kit::TextLabel(QStringLiteral("Codec Preview"), kit::kitFont(Theme::Typography::dialogTitle),
                                     Theme::textPrimary, this);
    title->setObjectName(QStringLiteral("CodecPreviewTitle"));
    titles->addWidget(title);
    titles->addWidget(new kit::TextLabel(QStringLiteral("How the master survives lossy MP3 / AAC encoding."),
                                         kit::kitFont(11, QFont::Normal), Theme::textSecondary, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto* back = new kit::VelmarChip(QStringLiteral("Back to Review"), QStringLiteral("arrow.left"),
                                     kit::VelmarChipKind::quiet, false, true, std::nullopt, false, this);
    back->setObjectName(QStringLiteral("CodecPreviewBack"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    header->addWidget(back, 0, Qt::AlignVCenter);
    column_->addLayout(header);
    column_->addSpacing(16);

    // The stale notice, shown only while results exist and no longer match the master.
    stale_ = new QWidget(this);
    auto* staleLine = new QHBoxLayout(stale_);
    staleLine->setContentsMargins(0, 0, 0, 14);
    staleLine->setSpacing(6);
    staleLine->addWidget(new kit::GlyphView(QStringLiteral("arrow.clockwise"), 12, Theme::Semantic::warningInk, stale_));
    auto* staleText = new kit::TextLabel(QString::fromUtf8(CODEC_PREVIEW_STALE_TEXT),
                                         kit::kitFont(Theme::Typography::supporting), Theme::Semantic::warningInk, stale_);
    staleText->setObjectName(QStringLiteral("CodecPreviewStale"));
    staleLine->addWidget(staleText, 1);
    stale_->hide();
    column_->addWidget(stale_);

    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(body_);
    column_->addStretch(1);

    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { scheduleRefresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this,
            [this](settings::Prop) { scheduleRefresh(); });
    refresh();
}

CodecPreviewSheet::~CodecPreviewSheet() { dismiss(); }

void CodecPreviewSheet::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    if (!guard_) return;
    const bool movingIntoReviewWindow = !detachedTool_ && toolWindows_ &&
                                        toolWindows_->transferringTools().count(tools::ToolWindow::review) != 0;
    if (movingIntoReviewWindow) {
        guard_->pauseCodecAudition();
    } else {
        guard_->stopCodecPreview();
    }
}

int CodecPreviewSheet::preferredHeight() const { return height_; }

QSize CodecPreviewSheet::sizeHint() const {
    return {detachedTool_ ? QWidget::sizeHint().width() : CODEC_PREVIEW_INLINE_WIDTH, height_};
}

void CodecPreviewSheet::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void CodecPreviewSheet::refresh() {
    if (!guard_) return;
    const bool current = model_.codecPreviewIsCurrent();
    // The first turn to stale pauses what plays; the first display does not.
    if (wasCurrent_ && *wasCurrent_ && !current) model_.pauseCodecAudition();
    wasCurrent_ = current;

    const auto results = model_.codecPreviewResults();
    // Most model changes do not touch the page: it is rebuilt only when what it shows changed.
    std::string shown(model_.codecPreviewRunning() ? "R" : "r");
    shown.append(current ? "C" : "c");
    for (const auto& part : {model_.codecPreviewError(), model_.codecPreviewPlayingURL(),
                             model_.codecPreviewLoadingURL()}) {
        shown.append("|").append(part.value_or("-"));
    }
    for (const document::CodecPreviewResult& result : results) shown.append("|").append(result.id.text());
    if (shown == shown_) return;
    shown_ = std::move(shown);

    staleShown_ = !results.empty() && !current;
    stale_->setVisible(staleShown_);

    // The body is built anew; the old one goes once the event loop is back.
    auto* bodyLayout = static_cast<QVBoxLayout*>(body_->layout());
    while (QLayoutItem* item = bodyLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    QWidget* built = buildContent();
    built->setParent(body_);
    bodyLayout->addWidget(built);
    built->show();

    const int height = results.empty() ? CODEC_PREVIEW_HEIGHT_EMPTY : CODEC_PREVIEW_HEIGHT_WITH_RESULTS;
    if (height != height_) {
        height_ = height;
        updateGeometry();
        Q_EMIT preferredHeightChanged(height_);
    }
    update();
}

QWidget* CodecPreviewSheet::buildContent() {
    const auto results = model_.codecPreviewResults();
    const auto error = model_.codecPreviewError();
    if (model_.codecPreviewRunning()) {
        content_ = Content::running;
        auto* group = new QWidget(this);
        auto* line = new QHBoxLayout(group);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new kit::Spinner(16.0, group));
        auto* text = new kit::TextLabel(QString::fromUtf8(CODEC_PREVIEW_RUNNING_TEXT), kit::kitFont(12, QFont::Normal),
                                        Theme::textSecondary, group);
        text->setObjectName(QStringLiteral("CodecPreviewRunning"));
        line->addWidget(text);
        return codecSheetCentredArea(group, this);
    }
    if (error) {
        content_ = Content::error;
        auto* area = new QWidget(this);
        area->setMinimumHeight(120);
        auto* column = new QVBoxLayout(area);
        column->setContentsMargins(0, 0, 0, 0);
        auto* text = new kit::TextLabel(QString::fromStdString(*error), kit::kitFont(12, QFont::Normal),
                                        Theme::Semantic::warningInk, area);
        text->setObjectName(QStringLiteral("CodecPreviewError"));
        text->setWrapping(true);
        column->addWidget(text);
        column->addStretch(1);
        return area;
    }
    if (!results.empty()) {
        content_ = Content::results;
        const bool current = model_.codecPreviewIsCurrent();
        auto* list = new QWidget(this);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);  // the rows, then "Re-run" 4 points below them
        if (model_.codecPreviewLoadingURL()) {
            auto* preparing = new QHBoxLayout();
            preparing->setSpacing(6);
            preparing->addWidget(new kit::Spinner(12.0, list));
            preparing->addWidget(new kit::TextLabel(QString::fromUtf8(CODEC_PREVIEW_PREPARING_TEXT),
                                                    kit::kitFont(10, QFont::Normal), Theme::textSecondary, list));
            preparing->addStretch(1);
            column->addLayout(preparing);
        }
        auto* rows = new QVBoxLayout();
        rows->setSpacing(10);
        for (const document::CodecPreviewResult& result : results) rows->addWidget(buildRow(result, current));
        column->addLayout(rows);
        auto* rerun = new CodecTextButton(QStringLiteral("Re-run"), list);
        rerun->setObjectName(QStringLiteral("CodecPreviewRerun"));
        QPointer<document::AppModel> model = guard_;
        connect(rerun, &QAbstractButton::clicked, this, [model] {
            if (model) model->runCodecPreview();
        });
        column->addWidget(rerun, 0, Qt::AlignLeft);
        return list;
    }
    content_ = Content::empty;
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* text = new kit::TextLabel(QString::fromUtf8(CODEC_PREVIEW_EMPTY_TEXT), kit::kitFont(12, QFont::Normal),
                                    Theme::textSecondary, group);
    text->setObjectName(QStringLiteral("CodecPreviewExplanation"));
    text->setWrapping(true);
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(560);
    column->addWidget(text);
    auto* run = new CodecRunButton(QStringLiteral("Run Codec Preview"), QStringLiteral("play.circle.fill"), group);
    run->setObjectName(QStringLiteral("CodecPreviewRun"));
    QPointer<document::AppModel> model = guard_;
    connect(run, &QAbstractButton::clicked, this, [model] {
        if (model) model->runCodecPreview();
    });
    column->addWidget(run, 0, Qt::AlignHCenter);
    return codecSheetCentredArea(group, this);
}

QWidget* CodecPreviewSheet::buildRow(const document::CodecPreviewResult& result, bool current) {
    const bool flagged = codecPreviewFlagged(result);
    auto* frame = new CodecSheetRowFrame(flagged, this);
    frame->setObjectName(QStringLiteral("CodecPreviewRow"));
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);

    auto* left = new QVBoxLayout();
    left->setSpacing(2);
    auto* name = new kit::TextLabel(codecPreviewFormatName(result.format), kit::kitFont(13, QFont::ExtraBold),
                                    Theme::textPrimary, frame);
    name->setObjectName(QStringLiteral("CodecPreviewFormat"));
    left->addWidget(name);
    auto* loudness = new kit::TextLabel(codecPreviewLoudnessText(result.lufs), kit::kitFont(10, QFont::Medium),
                                        Theme::textDim, frame);
    loudness->setTabularDigits(true);
    loudness->setObjectName(QStringLiteral("CodecPreviewLoudness"));
    left->addWidget(loudness);
    line->addLayout(left);
    line->addStretch(1);

    auto* right = new QVBoxLayout();
    right->setSpacing(2);
    auto* peak = new kit::TextLabel(codecPreviewTruePeakText(result.truePeakDB), kit::kitFont(14, QFont::Bold),
                                    flagged ? Theme::Semantic::warningInk : Theme::positive, frame);
    peak->setTabularDigits(true);
    peak->setAlignment(Qt::AlignRight);
    peak->setObjectName(QStringLiteral("CodecPreviewTruePeak"));
    right->addWidget(peak, 0, Qt::AlignRight);
    auto* verdict = new kit::TextLabel(codecPreviewVerdict(result), kit::kitFont(9, QFont::DemiBold),
                                       flagged ? Theme::Semantic::warningInk : Theme::textDim, frame);
    verdict->setAlignment(Qt::AlignRight);
    verdict->setObjectName(QStringLiteral("CodecPreviewVerdict"));
    right->addWidget(verdict, 0, Qt::AlignRight);
    line->addLayout(right);

    auto* play = new CodecPlayButton(frame);
    play->setObjectName(QStringLiteral("CodecPreviewPlay"));
    play->setSymbol(model_.codecPreviewPlayingURL() == result.previewURL ? QStringLiteral("pause.fill")
                                                                          : QStringLiteral("play.fill"));
    play->setEnabled(current);
    kit::tip(play, QString::fromUtf8(CODEC_PREVIEW_PLAY_TIP));
    QPointer<document::AppModel> model = guard_;
    const std::string url = result.previewURL;
    connect(play, &QAbstractButton::clicked, this, [model, url] {
        if (model) model->toggleCodecPreview(url);
    });
    line->addWidget(play, 0, Qt::AlignVCenter);
    return frame;
}

void CodecPreviewSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::exports
