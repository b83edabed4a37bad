#include "ui/compare/smart_comparison_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"
#include "settings/settings_store.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/motion.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::compare {

using document::SmartComparisonCandidate;
using document::SmartComparisonController;
using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using CompareViewOwner = playback::PlaybackCoordinator::Owner;

QString smartComparisonProgress(size_t prepared) {
    return QString::number(qulonglong(prepared)) + QStringLiteral(" of 3 directions prepared");
}

double smartComparisonCardBorderWidth(bool increasedContrast) { return increasedContrast ? 1.75 : 1.0; }

namespace {

QString compareText(const std::string& text) { return QString::fromStdString(text); }

// The accent reads the same on both schemes.
constexpr kit::AdaptiveColor COMPARE_ACCENT{Theme::accent, Theme::accent};

kit::AdaptiveColor compareFaded(const kit::AdaptiveColor& color, double factor) {
    return {color.dark.withAlpha(color.dark.a * factor), color.light.withAlpha(color.light.a * factor)};
}

// A rounded surface: the card (16) or its result well and the conditions row (11).
class CompareSurface final : public QWidget {
public:
    CompareSurface(const kit::AdaptiveColor& fill, double radius, std::optional<kit::AdaptiveColor> border,
                   double borderWidth, QWidget* parent)
        : QWidget(parent), fill_(fill), radius_(radius), border_(border), borderWidth_(borderWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill_.resolve());
        if (border_) {
            painter.setPen(QPen(border_->resolve(), borderWidth_));
            const double inset = borderWidth_ / 2.0;
            painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
        } else {
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
        }
    }

private:
    kit::AdaptiveColor fill_;
    double radius_;
    std::optional<kit::AdaptiveColor> border_;
    double borderWidth_;
};

TextLabel* compareLabel(const QString& text, const QFont& font, const kit::AdaptiveColor& color, QWidget* parent,
                        const char* name = nullptr, bool wrap = false) {
    auto* label = new TextLabel(text, font, color, parent);
    label->setWrapping(wrap);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    return label;
}

QHBoxLayout* compareRow(int spacing) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A symbol beside a text.
QWidget* compareSymbolLabel(const QString& symbol, const QString& text, const QFont& font,
                            const kit::AdaptiveColor& color, QWidget* parent, const char* name = nullptr,
                            bool wrap = false) {
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new kit::GlyphView(symbol, font.pointSizeF(), color, widget), 0, Qt::AlignTop);
    row->addWidget(compareLabel(text, font, color, widget, name, wrap), 1);
    return widget;
}

kit::VelmarChip* compareChip(const QString& title, const std::optional<QString>& symbol, kit::VelmarChipKind kind,
                             bool compact, bool enabled, const std::optional<QString>& reason, const char* name,
                             QWidget* parent) {
    auto* chip = new kit::VelmarChip(title, symbol, kind, compact, enabled, reason, false, parent);
    chip->setObjectName(QString::fromLatin1(name));
    return chip;
}

// One measurement: the label over the value with one decimal and its unit.
QWidget* measurement(const QString& label, double value, const QString& unit, QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("CompareMeasurement.") + label);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(compareLabel(label, kitFont(9, QFont::Normal), Theme::textDim, cell));
    auto* row = compareRow(3);
    row->addWidget(compareLabel(compareText(document::smartComparisonValue(value)), kitFont(13, QFont::DemiBold),
                                Theme::textPrimary, cell),
                   0, Qt::AlignBottom);
    row->addWidget(compareLabel(unit, kitFont(8, QFont::Normal), Theme::textSecondary, cell), 0, Qt::AlignBottom);
    row->addStretch(1);
    column->addLayout(row);
    cell->setAccessibleName(label + QLatin1Char(' ') + compareText(document::smartComparisonValue(value)) +
                            QLatin1Char(' ') + unit);
    return cell;
}

}  // namespace

// A direction card: the card fill with its outline, the stroke turning to the accent at 65 % as
// the card is selected (the emphasis, eased by the view) and at once while it renders. The width
// and colours are read at paint time, so a change of contrast or scheme shows without a rebuild.
class SmartComparisonCard final : public QWidget {
public:
    explicit SmartComparisonCard(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }
    void setEmphasis(double emphasis) {
        if (emphasis == emphasis_) return;
        emphasis_ = emphasis;
        update();
    }
    void setPreparing(bool preparing) { preparing_ = preparing; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double e = preparing_ ? 1.0 : std::clamp(emphasis_, 0.0, 1.0);
        const QColor stroke = Theme::stroke.resolve();
        const QColor accent = compareFaded(COMPARE_ACCENT, 0.65).resolve();
        const auto mix = [e](double a, double b) { return a + (b - a) * e; };
        QColor border;
        border.setRgbF(float(mix(stroke.redF(), accent.redF())), float(mix(stroke.greenF(), accent.greenF())),
                       float(mix(stroke.blueF(), accent.blueF())), float(mix(stroke.alphaF(), accent.alphaF())));
        const double width = smartComparisonCardBorderWidth(kit::ThemeState::instance().increasedContrast());
        const double inset = width / 2.0;
        painter.setBrush(Theme::cardFill.resolve());
        painter.setPen(QPen(border, width));
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 16.0 - inset, 16.0 - inset);
    }

private:
    double emphasis_ = 0.0;
    bool preparing_ = false;
};

SmartComparisonView::SmartComparisonView(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                         std::optional<tools::ToolWindow> detachedTool, std::function<void()> onClose,
                                         QWidget* parent)
    : SmartComparisonView(model, std::make_unique<SmartComparisonController>(model), toolWindows, detachedTool,
                          std::move(onClose), parent) {}

SmartComparisonView::SmartComparisonView(document::AppModel& model,
                                         std::unique_ptr<SmartComparisonController> controller,
                                         tools::ToolWindowStore* toolWindows,
                                         std::optional<tools::ToolWindow> detachedTool, std::function<void()> onClose,
                                         QWidget* parent)
    : QWidget(parent), model_(&model), comparison_(std::move(controller)), toolWindows_(toolWindows),
      detachedTool_(detachedTool), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("SmartComparisonView"));
    setFocusPolicy(Qt::StrongFocus);
    for (size_t i = 0; i < emphasis_.size(); ++i) {
        emphasis_[i] = std::make_unique<kit::Animator>([this, i](double value) {
            if (cards_[i]) cards_[i]->setEmphasis(value);
        });
    }
    ticker_ = new QTimer(this);
    ticker_->setInterval(200);
    connect(ticker_, &QTimer::timeout, this, [this] { scheduleRefresh(); });
    build();
    seenSession_ = model.sessionGeneration();
    seenCurrent_ = comparison_->comparisonsCurrent();
    connect(comparison_.get(), &SmartComparisonController::changed, this, [this] { observe(); });
    connect(&model, &document::AppModel::documentChanged, this, [this] { observe(); });
    connect(&model, &document::AppModel::sessionGenerationChanged, this, [this] { observe(); });
    connect(&model.settings(), &settings::SettingsStore::propertyChanged, this, [this] { observe(); });
    refresh();
}

SmartComparisonView::~SmartComparisonView() {
    // The comparison's last notifications must not reach a view that is going.
    disconnect(comparison_.get(), nullptr, this, nullptr);
    if (appeared_) disappear();
    comparison_->cancel();
}

double SmartComparisonView::selectionEmphasis(model::SmartIntent intent) const {
    for (size_t i = 0; i < emphasis_.size(); ++i) {
        if (document::SMART_COMPARISON_INTENTS[i] == intent) return emphasis_[i]->value();
    }
    return 0.0;
}

QSize SmartComparisonView::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    return {detachedTool_ ? natural.width() : SMART_COMPARISON_INLINE_WIDTH, natural.height()};
}

void SmartComparisonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::overlayFill.resolve());
}

void SmartComparisonView::build() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(20);
    if (!detachedTool_) setFixedWidth(SMART_COMPARISON_INLINE_WIDTH);

    auto* header = compareRow(12);
    header->addWidget(new kit::ToolPanelTitle(QString::fromLatin1(SMART_COMPARISON_TITLE),
                                              QStringLiteral("square.on.square"),
                                              QStringLiteral("Three approaches to the same song. Choose by listening."),
                                              this),
                      1);
    if (toolWindows_ && detachedTool_ != tools::ToolWindow::comparisons) {
        QPointer<SmartComparisonView> guard(this);
        auto* detach = new tools::DetachToolButton(toolWindows_.data(), detachedTool_, tools::ToolWindow::comparisons,
                                                   [guard] {
                                                       if (guard) guard->handOver();
                                                   },
                                                   std::nullopt, this);
        detach->setObjectName(QStringLiteral("SmartComparisonDetach"));
        detach_ = detach;
        header->addWidget(detach, 0, Qt::AlignTop);
    }
    auto* close = new kit::VelmarIconButton(QStringLiteral("Close comparisons"), QStringLiteral("xmark"), this);
    close->setObjectName(QStringLiteral("SmartComparisonClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeView(); });
    header->addWidget(close, 0, Qt::AlignTop);
    page->addLayout(header);

    auto* body = new QWidget(this);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(20);
    page->addWidget(body);
    page->addStretch(1);
}

void SmartComparisonView::closeView() {
    comparison_->cancel();
    if (onClose_) onClose_();
}

void SmartComparisonView::handOver() {
    if (!toolWindows_ || comparison_->working()) return;
    auto [candidates, fingerprint] = comparison_->park();
    tools::ToolWindowStore::ComparisonSnapshot snapshot;
    if (fingerprint) snapshot.fingerprint = QByteArray::fromStdString(*fingerprint);
    snapshot.candidates = std::move(candidates);
    toolWindows_->setComparisonSnapshot(std::move(snapshot));
    if (onClose_) onClose_();
}

void SmartComparisonView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeView();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && comparison_->candidates().empty() &&
        !comparison_->working() && model_ && model_->inputURL() && !model_->isExporting()) {
        comparison_->render();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SmartComparisonView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) appear();
}

void SmartComparisonView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && appeared_) disappear();
}

void SmartComparisonView::appear() {
    appeared_ = true;
    QPointer<SmartComparisonView> guard(this);
    playback::PlaybackCoordinator::shared().stops[CompareViewOwner::smartCompare] = [guard] {
        if (guard) guard->comparison_->stopPlayback();
    };
    if (toolWindows_ && toolWindows_->comparisonSnapshot()) {
        tools::ToolWindowStore::ComparisonSnapshot snapshot = *toolWindows_->comparisonSnapshot();
        // Taken: the registry no longer owns these files.
        snapshot.candidateFiles.clear();
        auto candidates = std::move(snapshot.candidates);
        std::optional<std::string> fingerprint;
        if (snapshot.fingerprint) fingerprint = snapshot.fingerprint->toStdString();
        toolWindows_->setComparisonSnapshot(std::nullopt);
        comparison_->adopt(std::move(candidates), fingerprint);
    }
    if (model_) seenSession_ = model_->sessionGeneration();
    seenCurrent_ = comparison_->comparisonsCurrent();
    scheduleRefresh();
}

void SmartComparisonView::disappear() {
    appeared_ = false;
    comparison_->cancel();
    playback::PlaybackCoordinator::shared().stops[CompareViewOwner::smartCompare] = [] {};
}

void SmartComparisonView::observe() {
    if (!model_) return;
    const uint64_t session = model_->sessionGeneration();
    if (session != seenSession_) {
        seenSession_ = session;
        comparison_->cancel();
    }
    const bool current = comparison_->comparisonsCurrent();
    if (current != seenCurrent_) {
        seenCurrent_ = current;
        if (!current) comparison_->stopPlayback();
    }
    scheduleRefresh();
}

void SmartComparisonView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QPointer<SmartComparisonView> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard] {
            if (!guard) return;
            guard->refreshQueued_ = false;
            guard->refresh();
        },
        Qt::QueuedConnection);
}

void SmartComparisonView::refresh() {
    if (!model_ || body_ == nullptr) return;
    refreshQueued_ = false;
    // A comparison being rendered cannot move: its run belongs to this view.
    if (detach_) detach_->setEnabled(!comparison_->working());
    // The area follows a player's position about five times a second; otherwise only changes.
    if (comparison_->playing()) {
        if (!ticker_->isActive()) ticker_->start();
    } else {
        ticker_->stop();
    }
    // Refreshes run from the event loop (never inside a control's own handler), so the old
    // widgets can go at once.
    while (QLayoutItem* item = body_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* host = body_->parentWidget();

    // Listening conditions.
    auto* conditions = new CompareSurface(Theme::insetWell, 11.0, std::nullopt, 0.0, host);
    auto* conditionsRow = new QHBoxLayout(conditions);
    conditionsRow->setContentsMargins(13, 10, 13, 10);
    conditionsRow->setSpacing(18);
    const model::MasterTarget target = model_->settings().target();
    char lufs[32];
    std::snprintf(lufs, sizeof lufs, "%.0f", target.lufs);
    const QFont small = kitFont(10, QFont::Medium);
    conditionsRow->addWidget(compareSymbolLabel(QStringLiteral("scope"),
                                                compareText(target.label) + QStringLiteral(" \u00B7 ") +
                                                    QString::fromLatin1(lufs) + QStringLiteral(" LUFS"),
                                                small, Theme::textSecondary, conditions, "CompareTarget"));
    conditionsRow->addStretch(1);
    conditionsRow->addWidget(compareSymbolLabel(QStringLiteral("equal.circle"), QStringLiteral("Matched playback level"),
                                                small, Theme::textSecondary, conditions));
    conditionsRow->addWidget(compareSymbolLabel(QStringLiteral("link"), QStringLiteral("Linked song position"), small,
                                                Theme::textSecondary, conditions));
    body_->addWidget(conditions);

    const bool current = comparison_->comparisonsCurrent();
    if (!comparison_->candidates().empty() && !current) {
        body_->addWidget(compareSymbolLabel(QStringLiteral("arrow.clockwise"), QString::fromLatin1(SMART_COMPARISON_STALE),
                                            kitFont(Theme::Typography::supporting), Theme::Semantic::warningInk, host,
                                            "CompareStale", true));
    }

    auto* area = new QWidget(host);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(18);
    auto* cards = compareRow(12);
    for (model::SmartIntent intent : document::SMART_COMPARISON_INTENTS) {
        cards->addWidget(directionCard(intent, comparison_->candidate(intent), current), 1, Qt::AlignTop);
    }
    // A change of selection eases each outline to its new colour; the first look shows it as is.
    for (size_t i = 0; i < emphasis_.size(); ++i) {
        const bool selected = comparison_->selected() == document::SMART_COMPARISON_INTENTS[i];
        if (selected != shownSelected_[i]) {
            shownSelected_[i] = selected;
            emphasis_[i]->animateTo(selected ? 1.0 : 0.0, kit::Motion::micro);
        }
        if (cards_[i]) cards_[i]->setEmphasis(emphasis_[i]->value());
    }
    areaColumn->addLayout(cards);
    // Renders that did not step from Gentle to Bold in dynamics say so, with their figures.
    if (current) {
        if (const std::optional<std::string> alike = document::smartComparisonAlikeNote(comparison_->candidates())) {
            areaColumn->addWidget(compareSymbolLabel(QStringLiteral("equal.circle"), compareText(*alike),
                                                     kitFont(Theme::Typography::supporting), Theme::textSecondary, area,
                                                     "CompareAlike", true));
        }
    }
    areaColumn->addWidget(footer());
    body_->addWidget(area);

    if (const auto& error = comparison_->error()) {
        body_->addWidget(compareSymbolLabel(QStringLiteral("exclamationmark.triangle"), compareText(*error),
                                            kitFont(11, QFont::Normal), Theme::Semantic::warningInk, host,
                                            "CompareError", true));
    }
    // New children of a shown view appear only on a later turn unless shown here; a view grabbed
    // right after a refresh (the gallery) shows them at once.
    for (int i = 0; i < body_->count(); ++i) {
        if (QWidget* widget = body_->itemAt(i)->widget()) widget->show();
    }
    updateGeometry();
}

QWidget* SmartComparisonView::directionCard(model::SmartIntent intent, const SmartComparisonCandidate* candidate,
                                            bool current) {
    SmartComparisonController& c = *comparison_;
    const std::string raw(model::word(intent));
    const bool selected = c.selected() == intent;
    const bool playing = selected && c.playing() && c.playing()->isPlaying();
    const bool preparing = c.working() && c.preparingIntent() == intent;
    const bool prepared = c.preparedIntents().contains(raw);
    const QString name = compareText(document::smartComparisonName(intent));

    auto* card = new SmartComparisonCard(body_->parentWidget());
    card->setPreparing(preparing);
    card->setObjectName(QStringLiteral("CompareCard.") + QString::fromStdString(raw));
    for (size_t i = 0; i < cards_.size(); ++i) {
        if (document::SMART_COMPARISON_INTENTS[i] == intent) cards_[i] = card;
    }
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* title = compareRow(7);
    title->addWidget(compareLabel(name, kitFont(15, QFont::Bold), Theme::textPrimary, card));
    title->addStretch(1);
    if (model_->smartIntent() == intent) {
        auto* badge = new CompareSurface(Theme::chipFill, 8.0, std::nullopt, 0.0, card);
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(7, 4, 7, 4);
        badgeRow->addWidget(compareLabel(QStringLiteral("Current"), kitFont(8, QFont::DemiBold), Theme::textSecondary,
                                         badge, "CompareCurrent"));
        title->addWidget(badge);
    }
    column->addLayout(title);
    auto* description = compareLabel(compareText(document::smartComparisonDescription(intent)),
                                     kitFont(11, QFont::Normal), Theme::textSecondary, card, nullptr, true);
    description->setFixedHeight(36);
    column->addWidget(description);

    auto* well = new CompareSurface(Theme::insetWell, 11.0, std::nullopt, 0.0, card);
    well->setFixedHeight(86 + 22);
    auto* wellColumn = new QVBoxLayout(well);
    wellColumn->setContentsMargins(11, 11, 11, 11);
    if (candidate) {
        wellColumn->setSpacing(12);
        const model::MasterReport& r = candidate->report;
        auto* first = compareRow(8);
        first->addWidget(measurement(QStringLiteral("Loudness"), r.after.lufs, QStringLiteral("LUFS"), well), 1);
        first->addWidget(measurement(QStringLiteral("True peak"), r.after.truePeakDB, QStringLiteral("dBTP"), well), 1);
        auto* second = compareRow(8);
        second->addWidget(measurement(QStringLiteral("Crest"), r.after.crestFactorDB, QStringLiteral("dB"), well), 1);
        second->addWidget(measurement(QStringLiteral("Limiting"), r.limiterGainReductionDB, QStringLiteral("dB"), well), 1);
        wellColumn->addLayout(first);
        wellColumn->addLayout(second);
    } else {
        wellColumn->setSpacing(8);
        const bool check = prepared && !preparing;
        wellColumn->addWidget(new kit::GlyphView(check ? QStringLiteral("checkmark.circle") : QStringLiteral("waveform"),
                                                 21, check ? Theme::positive : Theme::textDim, well),
                              0, Qt::AlignHCenter);
        const QString status = preparing ? compareText(c.stage())
                               : prepared ? QStringLiteral("Render prepared")
                                          : QStringLiteral("Full-quality audio");
        wellColumn->addWidget(compareLabel(status, kitFont(10.5, QFont::Medium),
                                           preparing ? COMPARE_ACCENT : Theme::textSecondary, well, "CompareStatus"),
                              0, Qt::AlignHCenter);
        const QString hint = preparing  ? QStringLiteral("Preparing this direction")
                             : prepared ? QStringLiteral("Waiting for the other directions")
                             : c.working() ? QStringLiteral("Queued for rendering")
                                           : QStringLiteral("Render all three to audition");
        wellColumn->addWidget(compareLabel(hint, kitFont(9, QFont::Normal), Theme::textDim, well, "CompareHint"), 0,
                              Qt::AlignHCenter);
    }
    column->addWidget(well);

    auto* bottom = compareRow(8);
    if (candidate) {
        const bool enabled = current && !c.preparingMonitoring();
        auto* listen = compareChip(playing ? QStringLiteral("Pause") : QStringLiteral("Listen"),
                                   playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                   playing ? kit::VelmarChipKind::signal : kit::VelmarChipKind::quiet, true, enabled,
                                   std::nullopt, "CompareListen", card);
        listen->setAccessibleName((playing ? QStringLiteral("Pause ") : QStringLiteral("Listen to ")) + name);
        auto* use = compareChip(QStringLiteral("Use"), QStringLiteral("checkmark"),
                                selected ? kit::VelmarChipKind::primary : kit::VelmarChipKind::quiet, true, enabled,
                                std::nullopt, "CompareUse", card);
        use->setAccessibleName(QStringLiteral("Use ") + name + QStringLiteral(" direction"));
        const SmartComparisonCandidate chosen = *candidate;
        connect(listen, &QAbstractButton::clicked, this, [this, chosen] { comparison_->play(chosen); });
        connect(use, &QAbstractButton::clicked, this, [this, chosen] {
            if (comparison_->choose(chosen) && onClose_) onClose_();
        });
        bottom->addWidget(listen);
        bottom->addStretch(1);
        bottom->addWidget(use);
    } else {
        const kit::AdaptiveColor dot = preparing ? COMPARE_ACCENT
                                       : prepared ? Theme::positive
                                                  : compareFaded(Theme::textDim, 0.4);
        const QString word = preparing  ? QStringLiteral("In progress")
                             : prepared ? QStringLiteral("Prepared")
                             : c.working() ? QStringLiteral("Waiting")
                                           : QStringLiteral("Ready to render");
        auto* dotView = new kit::GlyphView(QStringLiteral("circle.fill"), 5, dot, card);
        bottom->addWidget(dotView, 0, Qt::AlignVCenter);
        bottom->addWidget(compareLabel(word, kitFont(10, QFont::Medium), Theme::textSecondary, card, "CompareWord"));
        bottom->addStretch(1);
    }
    auto* bottomBox = new QWidget(card);
    bottomBox->setFixedHeight(26);
    bottomBox->setLayout(bottom);
    column->addWidget(bottomBox);
    return card;
}

QWidget* SmartComparisonView::footer() {
    SmartComparisonController& c = *comparison_;
    auto* strip = new QWidget(body_->parentWidget());
    strip->setObjectName(QStringLiteral("CompareFooter"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    auto* hairline = new CompareSurface(Theme::hairline, 0.0, std::nullopt, 0.0, strip);
    hairline->setFixedHeight(1);
    column->addWidget(hairline);

    auto* row = compareRow(10);
    if (c.working()) {
        row->addWidget(new kit::Spinner(16.0, strip));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        texts->addWidget(compareLabel(compareText(c.stage()), kitFont(12, QFont::Medium), Theme::textPrimary, strip,
                                      "CompareStage"));
        texts->addWidget(compareLabel(smartComparisonProgress(c.preparedIntents().size()), kitFont(10, QFont::Normal),
                                      Theme::textSecondary, strip, "CompareProgress"));
        row->addLayout(texts);
        row->addStretch(1);
        auto* cancel = compareChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                   std::nullopt, "CompareCancel", strip);
        connect(cancel, &QAbstractButton::clicked, this, [this] { comparison_->cancel(); });
        row->addWidget(cancel);
        column->addLayout(row);
        auto* bar = new kit::ProgressBar(double(c.preparedIntents().size()) / 3.0, {}, strip);
        bar->setObjectName(QStringLiteral("CompareProgressBar"));
        bar->setAccessibleName(QStringLiteral("Directions prepared"));
        column->addWidget(bar);
    } else if (c.preparingMonitoring()) {
        row->addWidget(new kit::Spinner(16.0, strip));
        row->addWidget(compareLabel(QStringLiteral("Preparing monitoring\u2026"), kitFont(Theme::Typography::supporting),
                                    Theme::textPrimary, strip, "ComparePreparing"));
        row->addStretch(1);
        auto* cancel = compareChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                   std::nullopt, "CompareCancel", strip);
        connect(cancel, &QAbstractButton::clicked, this, [this] { comparison_->stopPlayback(); });
        row->addWidget(cancel);
        column->addLayout(row);
    } else if (!c.candidates().empty()) {
        row->setSpacing(12);
        playback::MonitoredAudioPlayer* player = c.playing();
        auto* stop = compareChip(QStringLiteral("Stop"), QStringLiteral("stop.fill"), kit::VelmarChipKind::quiet, true,
                                 player != nullptr, QStringLiteral("Listen to a direction first."), "CompareStop", strip);
        connect(stop, &QAbstractButton::clicked, this, [this] { comparison_->stopPlayback(); });
        row->addWidget(stop);
        auto* elapsed = compareLabel(compareText(document::smartComparisonTimeLabel(player ? player->currentTime() : 0.0)),
                                     kitFont(10, QFont::Medium), Theme::textPrimary, strip, "CompareElapsed");
        elapsed->setFixedWidth(30);
        row->addWidget(elapsed);
        const double d0 = player ? player->duration() : c.candidates().front().report.after.durationSec;
        const double span = std::max(d0, 0.01);
        QPointer<SmartComparisonView> guard(this);
        auto* slider = new kit::ProgressBar(player ? std::clamp(player->currentTime() / span, 0.0, 1.0) : 0.0,
                                            player ? kit::ProgressBar::SeekAction([guard, span](double fraction) {
                                                if (guard && guard->comparison_->playing())
                                                    guard->comparison_->playing()->setCurrentTime(fraction * span);
                                            })
                                                   : kit::ProgressBar::SeekAction{},
                                            strip);
        slider->setObjectName(QStringLiteral("ComparePosition"));
        slider->setAccessibleName(QStringLiteral("Comparison position"));
        slider->setEnabled(player != nullptr);
        row->addWidget(slider, 1, Qt::AlignVCenter);
        row->addWidget(compareLabel(compareText(document::smartComparisonTimeLabel(d0)), kitFont(10, QFont::Normal),
                                    Theme::textDim, strip, "CompareTotal"));
        auto* again = compareChip(QStringLiteral("Render again"), QStringLiteral("arrow.clockwise"),
                                  kit::VelmarChipKind::quiet, false, true, std::nullopt, "CompareRenderAgain", strip);
        connect(again, &QAbstractButton::clicked, this, [this] { comparison_->render(); });
        row->addWidget(again);
        column->addLayout(row);
    } else {
        row->setSpacing(18);
        row->addWidget(compareLabel(QStringLiteral("Prepare the three renders, then listen and choose your direction."),
                                    kitFont(11, QFont::Normal), Theme::textSecondary, strip, "CompareInvite", true),
                       1);
        const bool song = model_->inputURL().has_value();
        const bool exporting = model_->isExporting();
        const std::optional<QString> reason = !song ? QStringLiteral("Load audio to compare directions.")
                                                    : QStringLiteral("Wait for the export to finish.");
        auto* start = compareChip(QStringLiteral("Render comparisons"), QStringLiteral("waveform"),
                                  kit::VelmarChipKind::primary, false, song && !exporting, reason, "CompareRender", strip);
        connect(start, &QAbstractButton::clicked, this, [this] { comparison_->render(); });
        row->addWidget(start);
        column->addLayout(row);
    }
    column->addWidget(compareSymbolLabel(
        QStringLiteral("checkmark.shield"),
        c.candidates().empty()
            ? QStringLiteral("Your current settings stay unchanged until you use a direction.")
            : QStringLiteral("Matched playback uses your current headphone monitoring. Monitoring leaves exports unchanged."),
        kitFont(10, QFont::Normal), Theme::textDim, strip, "CompareNote", true));
    return strip;
}

}  // namespace velmar::ui::compare
