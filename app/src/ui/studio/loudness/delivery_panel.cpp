#include "ui/studio/loudness/delivery_panel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/studio/loudness/limiter_panel.h"
#include "ui/studio/loudness/live_output_meter.h"
#include "ui/studio/loudness/loudness_look.h"
#include "ui/studio/loudness/loudness_target_panel.h"
#include "ui/studio/loudness/loudness_texts.h"
#include "ui/studio/loudness/release_check_panel.h"

namespace velmar::ui::studio::loudness {

using kit::Theme;
using model::DeliveryStatus;

namespace {
constexpr double DELIVERY_CHEVRON = 9.0;
constexpr double DELIVERY_CHEVRON_GAP = 8.0;

QFont deliveryChipFont() { return kit::kitFont(9.5, QFont::Black); }

const QStringList& deliveryLoudnessInfoLines() {
    static const QStringList lines = {
        QStringLiteral("Smart Analysis starts every master at CD / Loud (\u22129 LUFS) as a consistent commercial baseline. "
                       "After analysis, choose any lower or higher target for the actual destination."),
        QStringLiteral("Target sets the integrated loudness in LUFS. Streaming platforms normalize around \u221214 LUFS, CD "
                       "and club masters run hotter, and Ultra pushes to the maximum."),
        QStringLiteral("Ceiling is the true-peak limit the output never exceeds, measured between samples so it stays safe "
                       "after lossy encoding. Most targets use -1.0 dBTP; CD, Club, and Ultra allow -0.3 dBTP."),
        QStringLiteral("Both limiter architectures ramp attenuation across the look-ahead window and briefly hold recovery "
                       "for 10 ms, reducing abrupt gain changes and bass-cycle distortion. This slightly delays recovery "
                       "after isolated peaks."),
        QStringLiteral("Limiter Push drives extra level into the limiter for more density beyond the target. More push "
                       "means more loudness but more limiting, which can flatten transients."),
        QStringLiteral("Input Gain trims the signal before the whole chain, and True Peak Safety adds inter-sample "
                       "overshoot protection. Higher targets reduce dynamics, so choose loudness only when it matters "
                       "more than openness."),
        QStringLiteral("Live meters label what they measure: \u2014 means no measurement yet, 0.0 is a valid measured zero, "
                       "and Off or Bypassed is processor state. A Live caption marks a result so it cannot be mistaken "
                       "for a setting such as Max Reduction."),
        QStringLiteral("Loudness is one integrated final-delivery chain. Its On/Bypassed control sits in this header upper "
                       "right and skips target gain and limiting together in playback and export while preserving every "
                       "setting."),
    };
    return lines;
}

const QStringList& deliverySurviveInfoLines() {
    static const QStringList lines = {
        QStringLiteral("Release Check above asks whether the master is healthy and hit the target you chose. This asks a "
                       "different question: what each streaming service will do to it once you upload."),
        QStringLiteral("Most services play every track at their own reference level. A master pushed louder than that is "
                       "simply turned back down, so the limiting used to reach it buys nothing and costs dynamics."),
        QStringLiteral("Loudness is checked against each service's normalisation level, within one LU either way. "
                       "Published and independently measured figures differ by a few tenths, and nobody masters to a "
                       "tenth of a LU."),
        QStringLiteral("True peak is checked against each service's recommended ceiling. Anything above 0 dBTP is a "
                       "failure rather than a warning: lossy encoding moves peaks, so a file that only just touches full "
                       "scale as PCM can distort once it is a stream."),
        QStringLiteral("These are the platforms' published figures. They revise them, so treat this as a guide rather than "
                       "a certificate."),
    };
    return lines;
}

kit::TextLabel* deliveryCaptionLabel(const QString& text, QWidget* parent) {
    return label(text, kit::Theme::Typography::supporting.sizePt - 1.0, QFont::Normal, Theme::textDim, parent);
}

void deliveryPaintRounded(QWidget* widget, double radius, const QBrush& fill, const QColor& border) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1.0));
    painter.drawRoundedRect(shape, radius, radius);
}

// A card whose fill and border are drawn by a function at paint time.
class DeliveryPaintedCard final : public QWidget {
public:
    DeliveryPaintedCard(std::function<void(QWidget*)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override { paint_(this); }

private:
    std::function<void(QWidget*)> paint_;
};

// The header's icon tile: the gauge in the accent gradient on a tinted rounded square.
class DeliveryIconTile final : public QWidget {
public:
    explicit DeliveryIconTile(QWidget* parent) : QWidget(parent) { setFixedSize(50, 50); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Theme::accent.withAlpha(0.12).toQColor());
        painter.setPen(QPen(Theme::accent.withAlpha(0.25).toQColor(), 1.0));
        painter.drawRoundedRect(shape, 16.0, 16.0);
        // The symbol drawn in the gradient: its mask filled through the gradient.
        const int size = 20;
        QPixmap mask = kit::Glyphs::pixmap(QStringLiteral("gauge.with.dots.needle.bottom.50percent"), size, Qt::black,
                                           devicePixelRatioF());
        QPixmap tinted(mask.size());
        tinted.setDevicePixelRatio(mask.devicePixelRatio());
        tinted.fill(Qt::transparent);
        {
            QPainter p(&tinted);
            p.drawPixmap(0, 0, mask);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(0, 0, size, 0);
            gradient.setColorAt(0.0, Theme::accentStart.toQColor());
            gradient.setColorAt(0.5, Theme::accentMid.toQColor());
            gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
            p.fillRect(QRectF(0, 0, size, size), gradient);
        }
        painter.drawPixmap(QPointF((width() - size) / 2.0, (height() - size) / 2.0), tinted);
    }
};
}  // namespace

const kit::AdaptiveColor& deliveryStatusColor(DeliveryStatus status) {
    static const kit::AdaptiveColor warn = both(Theme::meterWarn);
    static const kit::AdaptiveColor danger = both(Theme::meterDanger);
    switch (status) {
    case DeliveryStatus::pass: return Theme::positive;
    case DeliveryStatus::warn: return warn;
    case DeliveryStatus::fail: break;
    }
    return danger;
}

// ---- status chip ----

DeliveryStatusChip::DeliveryStatusChip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DeliveryStatusChip::setStatus(DeliveryStatus status, const QString& text) {
    if (status_ == status && text_ == text) return;
    status_ = status;
    text_ = text;
    updateGeometry();
    update();
}

QSize DeliveryStatusChip::sizeHint() const {
    const QFontMetricsF metrics(deliveryChipFont());
    return {int(std::ceil(metrics.horizontalAdvance(text_) + 18)), int(std::ceil(metrics.height() + 8))};
}

void DeliveryStatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = deliveryStatusColor(status_).resolve();
    QColor fill = color;
    fill.setAlphaF(0.12);
    QColor border = color;
    border.setAlphaF(0.3);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1.0));
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setFont(deliveryChipFont());
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- disclosure ----

DeliveryDisclosure::DeliveryDisclosure(QWidget* parent) : kit::KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setAccessibleName(QStringLiteral("DELIVERY CHECK"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content_ = new QWidget(this);
    // Presses on the texts reach the button; the info dot keeps its own.
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    auto* name = sectionLabel(QStringLiteral("DELIVERY CHECK"), content_);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->addWidget(name);
    info_ = new kit::InfoDot(QStringLiteral("WILL THIS MASTER SURVIVE THE TRIP?"), deliverySurviveInfoLines(), content_);
    title->addWidget(info_);
    title->addStretch(1);
    names->addLayout(title);
    auto* caption = deliveryCaptionLabel(QStringLiteral("What each service does after upload"), content_);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    names->addWidget(caption);
    row->addLayout(names);
    row->addStretch(1);
    chip_ = new DeliveryStatusChip(content_);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    setExpanded(false);
}

void DeliveryDisclosure::setExpanded(bool expanded) {
    expanded_ = expanded;
    kit::tip(this, expanded ? QStringLiteral("Hide the per-service breakdown.")
                            : QStringLiteral("Show what each streaming service does to this master."));
    refreshLook();
    update();
}

QString DeliveryDisclosure::accessibleValue() const {
    return chip_->text() + (expanded_ ? QStringLiteral(", expanded") : QStringLiteral(", collapsed"));
}

QSizeF DeliveryDisclosure::contentSize() const {
    const QSize inner = content_->sizeHint();
    return {inner.width() + DELIVERY_CHEVRON_GAP + DELIVERY_CHEVRON, double(inner.height())};
}

void DeliveryDisclosure::resizeEvent(QResizeEvent* event) {
    kit::KitButtonBase::resizeEvent(event);
    const QRectF r = contentRect();
    content_->setGeometry(QRectF(r.left(), r.top(), r.width() - DELIVERY_CHEVRON - DELIVERY_CHEVRON_GAP, r.height()).toRect());
}

void DeliveryDisclosure::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(rect.right() - DELIVERY_CHEVRON / 2.0, rect.center().y());
    painter.save();
    painter.translate(centre);
    painter.rotate(chevronRotation());
    kit::Glyphs::paint(painter, QRectF(-DELIVERY_CHEVRON / 2.0, -DELIVERY_CHEVRON / 2.0, DELIVERY_CHEVRON, DELIVERY_CHEVRON), QStringLiteral("chevron.down"),
                       Theme::textDim.resolve());
    painter.restore();
}

// ---- rows ----

DeliveryCheckRow::DeliveryCheckRow(const model::DeliveryCheck& check, QWidget* parent) : QWidget(parent), check_(check) {
    const DeliveryStatus status = overallStatus(check_);
    const kit::AdaptiveColor& color = deliveryStatusColor(status);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* symbol = new kit::GlyphView(deliveryStatusSymbol(status), 12.0, color, this);
    symbol->setFixedWidth(14);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* names = new QHBoxLayout;
    names->setSpacing(6);
    names->addWidget(label(QString::fromStdString(check_.platform.name), 12.0, QFont::Bold, Theme::textPrimary, this));
    level_ = label(normalisationText(check_.platform.normalizesToLUFS), 9.5, QFont::DemiBold, Theme::textDim, this);
    level_->setTabularDigits(true);
    names->addWidget(level_);
    names->addStretch(1);
    texts->addLayout(names);
    loudness_ = label(QString::fromStdString(check_.loudnessDetail), 10.5, QFont::Normal,
                      check_.loudnessStatus == DeliveryStatus::pass ? Theme::textSecondary : color, this);
    loudness_->setWrapping(true);
    texts->addWidget(loudness_);
    if (check_.peakStatus != DeliveryStatus::pass) {
        peak_ = label(QString::fromStdString(check_.peakDetail), 10.5, QFont::Normal, deliveryStatusColor(check_.peakStatus),
                      this);
        peak_->setWrapping(true);
        texts->addWidget(peak_);
    }
    row->addLayout(texts, 1);
    row->addSpacing(6);
    badge_ = label(QStringLiteral("TARGET"), 8.0, QFont::Black, both(Theme::accent), this);
    badge_->setTracking(0.6);
    badge_->setContentsMargins(0, 3, 0, 0);
    row->addWidget(badge_, 0, Qt::AlignTop);
    match_ = new kit::VelmarChip(QStringLiteral("Match"), std::nullopt, kit::VelmarChipKind::quiet, true, true, std::nullopt,
                                 true, this);
    kit::tip(match_, matchTip(check_.platform.name));
    connect(match_, &QAbstractButton::clicked, this,
            [this] { Q_EMIT matchRequested(QString::fromStdString(check_.platform.matchingTargetID)); });
    row->addWidget(match_, 0, Qt::AlignTop);
    kit::tip(this, QString::fromStdString(check_.platform.note));
    setTargetID({});
}

QString DeliveryCheckRow::symbol() const { return deliveryStatusSymbol(overallStatus(check_)); }
bool DeliveryCheckRow::showsTargetBadge() const { return !badge_->isHidden(); }
bool DeliveryCheckRow::showsMatch() const { return !match_->isHidden(); }

void DeliveryCheckRow::setTargetID(const std::string& targetID) {
    const DeliveryTrailing trailing = deliveryTrailing(check_, targetID);
    badge_->setVisible(trailing == DeliveryTrailing::targetBadge);
    match_->setVisible(trailing == DeliveryTrailing::match);
}

void DeliveryCheckRow::paintEvent(QPaintEvent*) {
    const DeliveryStatus status = overallStatus(check_);
    if (status == DeliveryStatus::pass) {
        deliveryPaintRounded(this, 10.0, Theme::lift(0.025).resolve(), Theme::stroke.resolve());
        return;
    }
    QColor fill = deliveryStatusColor(status).resolve();
    QColor border = fill;
    fill.setAlphaF(0.05);
    border.setAlphaF(0.25);
    deliveryPaintRounded(this, 10.0, fill, border);
}

// ---- the panel ----

DeliveryPanel::DeliveryPanel(document::AppModel& model, main::ContentController& controller, QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("loudnessDeliveryPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new DeliveryIconTile(this), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(sectionLabel(QStringLiteral("FINAL DELIVERY"), this));
    title->addWidget(new kit::InfoDot(QStringLiteral("LOUDNESS AND LIMITING"), deliveryLoudnessInfoLines(), this));
    title->addStretch(1);
    names->addLayout(title);
    headline_ = label(QString(), 22.0, QFont::Black, Theme::textPrimary, this);
    headline_->setTabularDigits(true);
    names->addWidget(headline_);
    names->addWidget(deliveryCaptionLabel(QStringLiteral("How loud the finished master is."), this));
    header->addLayout(names, 1);
    column->addLayout(header);

    // Tiles.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (const QString& name : {QStringLiteral("Target"), QStringLiteral("Ceiling"), QStringLiteral("Mode")}) {
        auto* tile = new LoudnessInfoTile(name, QString(), this);
        tiles->addWidget(tile, 1);
        tiles_.push_back(tile);
    }
    column->addLayout(tiles);

    meter_ = new LiveOutputMeter(this);
    meter_->bind(model_.realtimePlayer().monitoring());
    column->addWidget(meter_);

    // The console: limiter, then release check.
    auto* console = new DeliveryPaintedCard(
        [](QWidget* w) {
            QLinearGradient gradient(QPointF(0, 0), QPointF(w->width(), w->height()));
            gradient.setColorAt(0.0, Theme::lift(0.042).resolve());
            gradient.setColorAt(1.0, Theme::sink(0.105).resolve());
            deliveryPaintRounded(w, 16.0, gradient, Theme::lift(0.07).resolve());
        },
        this);
    console->setObjectName(QStringLiteral("deliveryConsole"));
    auto* consoleColumn = new QVBoxLayout(console);
    consoleColumn->setContentsMargins(12, 12, 12, 12);
    consoleColumn->setSpacing(10);
    limiter_ = new LimiterPanel(model_, console);
    consoleColumn->addWidget(limiter_);
    release_ = new ReleaseCheckPanel(
        [this] {
            return ReleaseCheckInputs{model_.releaseChecks(), model_.isExportCurrent(), model_.report().has_value()};
        },
        console);
    consoleColumn->addWidget(release_);
    column->addWidget(console);

    // The delivery check card.
    checkCard_ = new DeliveryPaintedCard(
        [](QWidget* w) { deliveryPaintRounded(w, 16.0, Theme::sink(0.16).resolve(), Theme::stroke.resolve()); }, this);
    checkCard_->setObjectName(QStringLiteral("deliveryCheckPanel"));
    auto* checkColumn = new QVBoxLayout(checkCard_);
    checkColumn->setContentsMargins(12, 12, 12, 12);
    checkColumn->setSpacing(10);
    emptyHeader_ = new QWidget(checkCard_);
    auto* emptyColumn = new QVBoxLayout(emptyHeader_);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(sectionLabel(QStringLiteral("DELIVERY CHECK"), emptyHeader_));
    emptySentence_ = label(QStringLiteral("Master the track to check it against each platform's loudness and peak "
                                          "requirements."),
                           11.0, QFont::Normal, Theme::textDim, emptyHeader_);
    emptySentence_->setWrapping(true);
    emptyColumn->addWidget(emptySentence_);
    checkColumn->addWidget(emptyHeader_);
    disclosure_ = new DeliveryDisclosure(checkCard_);
    connect(disclosure_, &QAbstractButton::clicked, this, [this] {
        main::MainWindowState& state = controller_.state();
        state.setDeliveryCheckExpanded(!state.deliveryCheckExpanded());
    });
    checkColumn->addWidget(disclosure_);
    rowsBox_ = new QWidget(checkCard_);
    rowsReveal_ = std::make_unique<kit::HeightReveal>(rowsBox_, false);
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    checkColumn->addWidget(rowsBox_);
    column->addWidget(checkCard_);

    review_ = new kit::VelmarChip(QStringLiteral("Open Delivery Review"), QStringLiteral("checkmark.seal"),
                                  kit::VelmarChipKind::quiet, false, true, std::nullopt, true, this);
    connect(review_, &QAbstractButton::clicked, this, [this] { controller_.presentReview(tools::ReviewPage::overview); });
    column->addWidget(review_, 0, Qt::AlignLeft);

    warning_ = new DeliveryPaintedCard(
        [](QWidget* w) {
            deliveryPaintRounded(w, 12.0, Theme::meterWarn.withAlpha(0.08).toQColor(), Theme::meterWarn.withAlpha(0.2).toQColor());
        },
        this);
    warning_->setObjectName(QStringLiteral("highTargetWarning"));
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(11, 11, 11, 11);
    warningRow->setSpacing(8);
    warningRow->addWidget(new kit::GlyphView(QStringLiteral("exclamationmark.triangle"), 11.0,
                                             Theme::Semantic::warningInk, warning_),
                          0, Qt::AlignTop);
    auto* warningText = label(QStringLiteral("High loudness targets can reduce dynamics and make limiting more audible. "
                                             "Use them when loudness matters more than openness."),
                              11.0, QFont::DemiBold, Theme::Semantic::warningInk, warning_);
    warningText->setWrapping(true);
    warningRow->addWidget(warningText, 1);
    column->addWidget(warning_);
    column->addStretch(1);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::deliveryCheckExpanded) refresher_->request();
    });
    refresh();
}

DeliveryPanel::~DeliveryPanel() = default;

void DeliveryPanel::flush() {
    refresher_->flush();
    limiter_->flush();
}

bool DeliveryPanel::rowsShown() const { return !rowsBox_->isHidden() && !disclosure_->isHidden(); }

void DeliveryPanel::match(const QString& targetID) {
    const std::optional<model::MasterTarget> target = builtInTarget(targetID.toStdString());
    if (!target) return;
    model_.checkpoint();
    model_.settings().setTarget(*target);
}

void DeliveryPanel::refresh() {
    const model::MasterTarget& target = model_.settings().target();
    headline_->setText(targetHeadline(target));
    tiles_[0]->setValue(wholeLUFSText(target.lufs));
    tiles_[1]->setValue(ceilingText(target.ceilingDBTP));
    tiles_[2]->setValue(modeText(target.id));
    warning_->setVisible(isHighTarget(target.id));

    const std::vector<model::DeliveryCheck>& checks = model_.deliveryChecks();
    const bool empty = checks.empty();
    emptyHeader_->setVisible(empty);
    disclosure_->setVisible(!empty);
    if (checks != shownChecks_) {
        for (DeliveryCheckRow* row : rows_) row->deleteLater();
        rows_.clear();
        for (const model::DeliveryCheck& check : checks) {
            auto* row = new DeliveryCheckRow(check, rowsBox_);
            connect(row, &DeliveryCheckRow::matchRequested, this, [this](const QString& id) { match(id); });
            rowsBox_->layout()->addWidget(row);
            rows_.push_back(row);
        }
        shownChecks_ = checks;
    }
    for (DeliveryCheckRow* row : rows_) row->setTargetID(target.id);
    const bool expanded = controller_.state().deliveryCheckExpanded();
    if (!empty) {
        const auto [status, text] = model::DeliveryReport::summary(checks);
        disclosure_->chip()->setStatus(status, QString::fromStdString(text));
        disclosure_->setExpanded(expanded);
    }
    // A click on the header opens or closes the rows with the spring; the first showing, a session
    // without checks and a new set of checks show their state at once.
    const bool open = !empty && expanded;
    if (!rowsShown_ || empty) {
        rowsReveal_->jumpTo(open);
    } else {
        rowsReveal_->setOpen(open, CHECK_SPRING);
    }
    rowsShown_ = true;
    release_->refresh();
}

double DeliveryPanel::rowsReveal() const { return rowsReveal_->amount(); }

void DeliveryPanel::paintEvent(QPaintEvent*) {
    deliveryPaintRounded(this, 18.0, Theme::moduleFill.resolve(), Theme::stroke.resolve());
}

}  // namespace velmar::ui::studio::loudness
