#include "ui/studio/tone/spectrum_match_panel.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/main/refresher.h"
#include "ui/viz/cached_layer.h"

namespace velmar::ui::tone {

using kit::Theme;

namespace {

// The platform's plain blue: the source passage's colour in both schemes.
constexpr kit::Rgba SOURCE_BLUE{0.04, 0.52, 1.0, 1.0};

QString match_printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

kit::TextLabel* match_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

kit::TextLabel* match_caption(const QString& text, QWidget* parent) {
    return new kit::TextLabel(text, kit::kitFont(Theme::Typography::supporting), Theme::textDim, parent);
}

kit::VelmarChip* match_chip(const QString& title, QWidget* parent) {
    return new kit::VelmarChip(title, std::nullopt, kit::VelmarChipKind::quiet, true, true, std::nullopt, false, parent);
}

struct MatchKnob {
    const char* title;
    double lower;
    double upper;
    double reset;
};

constexpr MatchKnob MATCH_KNOBS[5] = {
    {"AMOUNT", 0.0, 1.0, 0.4},
    {"SMOOTHING", 0.0, 1.0, 0.65},
    {"MAX CHANGE", 0.0, 6.0, 3.0},
    {"LOW BOUND", 20.0, 5000.0, 40.0},
    {"HIGH BOUND", 100.0, 20000.0, 16000.0},
};

double& match_field(model::SpectrumMatchSettings& s, SpectrumMatchPanel::Control control) {
    switch (control) {
    case SpectrumMatchPanel::Control::amount: return s.amount;
    case SpectrumMatchPanel::Control::smoothing: return s.smoothing;
    case SpectrumMatchPanel::Control::maxChange: return s.limitDB;
    case SpectrumMatchPanel::Control::lowBound: return s.lowHz;
    case SpectrumMatchPanel::Control::highBound: break;
    }
    return s.highHz;
}

QString match_readout(SpectrumMatchPanel::Control control, double value) {
    switch (control) {
    case SpectrumMatchPanel::Control::amount:
    case SpectrumMatchPanel::Control::smoothing: return match_printf("%.0f%%", value * 100.0);
    case SpectrumMatchPanel::Control::maxChange: return match_printf("\u00b1%.1f dB", value);
    case SpectrumMatchPanel::Control::lowBound: return match_printf("%.0f Hz", value);
    case SpectrumMatchPanel::Control::highBound: break;
    }
    return match_printf("%.1f kHz", value / 1000.0);
}

double match_y(double value, double height) { return height * std::clamp(value, 0.0, 1.0); }

// How far a stroked line's pixels reach about its points: half the 1.6-point pen, its round
// joins and a pixel of antialiasing.
constexpr double CURVE_REACH = 2.0;

}  // namespace

// ---- Graph ----

namespace {

// The scene of `settings` at `size` with its curve given: no curve without both snapshots.
SpectrumMatchScene match_scene(const model::SpectrumMatchSettings& settings,
                               const std::array<float, model::SPECTRUM_BANDS>& curve, QSizeF size) {
    SpectrumMatchScene scene;
    for (int i = 0; i < 5; ++i) scene.gridY[std::size_t(i)] = size.height() * double(i) / 4.0;
    if (settings.source) scene.source = SpectrumMatchGraph::passagePoints(settings.source->levels, size);
    if (settings.reference) scene.reference = SpectrumMatchGraph::passagePoints(settings.reference->levels, size);
    if (settings.source && settings.reference) scene.curve = SpectrumMatchGraph::curvePoints(curve, size);
    scene.showsHint = !settings.source && !settings.reference;
    return scene;
}

}  // namespace

const QString SpectrumMatchGraph::HINT = QStringLiteral("Capture two passages to preview their tonal difference.");

// What the plot's still layer is drawn from besides the passages (which drop it when they
// change): its size and the scheme.
struct SpectrumMatchStillKey {
    QSize size;
    kit::ColorScheme scheme = kit::ColorScheme::dark;
    bool operator==(const SpectrumMatchStillKey&) const = default;
};

class SpectrumMatchPlot final : public QWidget {
public:
    explicit SpectrumMatchPlot(SpectrumMatchGraph* graph) : QWidget(graph), graph_(graph) {}
    // The passages changed: the still layer is drawn again on the next paint.
    void dropStill() { still_.invalidate(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
        // The fill, the grid and the passages change only with the passages, the size and the
        // scheme: kept in an image at the device pixel ratio, so a knob's frame strokes the curve
        // alone. The fill is opaque, so inside its rounded corners the image holds the very
        // pixels drawing in place would; the corners, blended with the card beneath, are drawn
        // in place.
        const QImage& still = still_.image({size(), scheme}, size(), devicePixelRatioF(),
                                           [&](QPainter& q) { paintStill(q, scheme); });
        const QRegion corners = cornerSquares();
        p.save();
        p.setClipRegion(QRegion(rect()) - corners, Qt::IntersectClip);
        p.drawImage(QPointF(0, 0), still);
        p.restore();
        if (event->region().intersects(corners)) {
            p.save();
            p.setClipRegion(corners, Qt::IntersectClip);
            paintStill(p, scheme);
            p.restore();
        }
        stroke(p, graph_->scene_.curve, Theme::textPrimary.resolve(scheme));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        graph_->relayout();
    }

private:
    // The squares at the four corners that hold every pixel the rounded fill covers in part
    // (radius 10, and a margin for a fractional pixel ratio).
    QRegion cornerSquares() const {
        constexpr int SIDE = 12;
        QRegion corners;
        corners += QRect(0, 0, SIDE, SIDE);
        corners += QRect(width() - SIDE, 0, SIDE, SIDE);
        corners += QRect(0, height() - SIDE, SIDE, SIDE);
        corners += QRect(width() - SIDE, height() - SIDE, SIDE, SIDE);
        return corners;
    }
    static void stroke(QPainter& p, const std::vector<QPointF>& points, const QColor& color) {
        if (points.size() < 2) return;
        QPen pen(color, 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(points.data(), int(points.size()));
    }
    // The fill, the grid and both passages, in the order they are seen.
    void paintStill(QPainter& p, kit::ColorScheme scheme) const {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(shape, Theme::moduleFill.resolve(scheme));
        const SpectrumMatchScene& scene = graph_->scene_;
        p.setPen(QPen(Theme::stroke.resolve(scheme), 1));
        for (double y : scene.gridY) p.drawLine(QPointF(0, y), QPointF(width(), y));
        stroke(p, scene.source, SOURCE_BLUE.withAlpha(0.65).toQColor());
        stroke(p, scene.reference, Theme::accent.withAlpha(0.65).toQColor());
    }

    SpectrumMatchGraph* graph_;
    viz::CachedLayer<SpectrumMatchStillKey> still_;
};

SpectrumMatchGraph::SpectrumMatchGraph(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spectrumMatchGraph"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(14);
    const QFont legendFont = kit::kitFont(10, QFont::DemiBold);
    const auto entry = [&](const QString& text, kit::AdaptiveColor color) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new kit::GlyphView(QStringLiteral("circle.fill"), 7, color, this));
        row->addWidget(new kit::TextLabel(text, legendFont, color, this));
        legend->addLayout(row);
    };
    entry(QStringLiteral("Source"), kit::AdaptiveColor{SOURCE_BLUE, SOURCE_BLUE});
    entry(QStringLiteral("Reference"), kit::AdaptiveColor{Theme::accent, Theme::accent});
    legend->addStretch(1);
    legend->addWidget(new kit::TextLabel(QStringLiteral("Relative spectra \u00b7 match curve \u00b16 dB"), legendFont,
                                         Theme::textDim, this));
    column->addLayout(legend);
    plot_ = new SpectrumMatchPlot(this);
    plot_->setObjectName(QStringLiteral("spectrumMatchPlot"));
    plot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* over = new QVBoxLayout(plot_);
    hint_ = match_caption(HINT, plot_);
    over->addWidget(hint_, 0, Qt::AlignCenter);
    column->addWidget(plot_, 1);
    auto* axis = new QHBoxLayout;
    const QFont axisFont = kit::kitFont(9, QFont::Normal);
    axis->addWidget(new kit::TextLabel(QStringLiteral("20 Hz"), axisFont, Theme::textDim, this));
    axis->addStretch(1);
    axis->addWidget(new kit::TextLabel(QStringLiteral("630 Hz"), axisFont, Theme::textDim, this));
    axis->addStretch(1);
    axis->addWidget(new kit::TextLabel(QStringLiteral("20 kHz"), axisFont, Theme::textDim, this));
    column->addLayout(axis);
    rebuild();
}

void SpectrumMatchGraph::setSettings(const model::SpectrumMatchSettings& settings) {
    if (settings == settings_) return;
    const bool samePassages = settings.source == settings_.source && settings.reference == settings_.reference;
    settings_ = settings;
    const std::vector<QPointF> before = scene_.curve;
    rebuild();
    if (!samePassages || before.size() != scene_.curve.size()) {
        static_cast<SpectrumMatchPlot*>(plot_)->dropStill();
        plot_->update();
        return;
    }
    if (before == scene_.curve) return;
    // Only the curve moved (a knob): the rows it passed through before and after, and the pen's
    // reach about them, across the width. The passages and the grid elsewhere look the same.
    double top = plot_->height();
    double bottom = 0.0;
    const std::vector<QPointF>* curves[2] = {&before, &scene_.curve};
    for (const std::vector<QPointF>* points : curves) {
        for (const QPointF& point : *points) {
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
    }
    const int from = int(std::floor(top - CURVE_REACH));
    const int to = int(std::ceil(bottom + CURVE_REACH));
    plot_->update(QRect(0, from, plot_->width(), to - from) & plot_->rect());
}

void SpectrumMatchGraph::rebuild() {
    curve_ = settings_.source && settings_.reference ? settings_.curve() : std::array<float, model::SPECTRUM_BANDS>{};
    relayout();
    hint_->setVisible(scene_.showsHint);
}

void SpectrumMatchGraph::relayout() { scene_ = match_scene(settings_, curve_, QSizeF(plot_->size())); }

std::vector<QPointF> SpectrumMatchGraph::passagePoints(const std::vector<double>& levels, QSizeF size) {
    std::vector<QPointF> points;
    if (levels.empty()) return points;
    std::vector<double> sorted = levels;
    // Not-a-number sorts last, so the median is taken among the numbers first.
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
    const double median = sorted[sorted.size() / 2];
    points.reserve(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const double level = levels[k];
        const double y = std::isnan(level - median) ? size.height() : match_y(0.5 - (level - median) / 80.0, size.height());
        points.emplace_back(size.width() * double(k) / 63.0, y);
    }
    return points;
}

std::vector<QPointF> SpectrumMatchGraph::curvePoints(const std::array<float, model::SPECTRUM_BANDS>& curve, QSizeF size) {
    std::vector<QPointF> points;
    points.reserve(curve.size());
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const double c = double(curve[k]);
        const double y = std::isnan(c) ? size.height() : match_y(0.5 - c / 12.0, size.height());
        points.emplace_back(size.width() * double(k) / 63.0, y);
    }
    return points;
}

SpectrumMatchScene SpectrumMatchGraph::makeScene(const model::SpectrumMatchSettings& settings, QSizeF size) {
    return match_scene(settings, settings.curve(), size);
}

// ---- Start fields ----

std::optional<double> parseCaptureStart(const QString& text) {
    const std::string typed = text.trimmed().toStdString();
    if (typed.empty()) return std::nullopt;
    // strtod follows the C locale here (the application never changes LC_NUMERIC).
    const char* begin = typed.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return std::max(value, 0.0);
}

QString captureStartText(double seconds) {
    const double tenths = std::round(seconds * 10.0) / 10.0;
    if (tenths == std::floor(tenths)) return match_printf("%.0f", tenths);
    return match_printf("%.1f", tenths);
}

// ---- Panel ----

const QString SpectrumMatchPanel::EXPLANATION = QStringLiteral(
    "Capture up to 20 seconds from each start time. Level differences are removed; quiet spectral gaps are "
    "protected. The curve is a tonal guide, not a promise to make two songs sound alike.");

SpectrumMatchPanel::SpectrumMatchPanel(document::AppModel& model, std::function<void()> onLoadReference,
                                       QWidget* parent)
    : QWidget(parent), model_(model), onLoadReference_(std::move(onLoadReference)) {
    setObjectName(QStringLiteral("spectrumMatchPanel"));
    setAccessibleName(QStringLiteral("Spectrum Match"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new kit::CardSurface(16.0, false, this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    // The card surface keeps half its radius as its own inset.
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(match_section_label(QStringLiteral("SPECTRUM MATCH"), card));
    titles->addWidget(match_caption(QStringLiteral("Capture representative passages, then blend their tonal shape."), card));
    header->addLayout(titles);
    header->addStretch(1);
    onOff_ = new kit::VelmarBypassChip(false, QStringLiteral("Spectrum Match"), true, std::nullopt, card);
    connect(onOff_, &QAbstractButton::clicked, this, [this] { toggleMatching(); });
    header->addWidget(onOff_, 0, Qt::AlignVCenter);
    show_ = match_chip(QStringLiteral("Show"), card);
    connect(show_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    header->addWidget(show_, 0, Qt::AlignVCenter);
    clear_ = match_chip(QStringLiteral("Clear"), card);
    connect(clear_, &QAbstractButton::clicked, this, [this] { clear(); });
    header->addWidget(clear_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    body_ = new QWidget(card);
    body_->setObjectName(QStringLiteral("spectrumMatchBody"));
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(15);
    graph_ = new SpectrumMatchGraph(body_);
    graph_->setFixedHeight(146);
    bodyColumn->addWidget(graph_);
    auto* captures = new QHBoxLayout;
    captures->setSpacing(20);
    for (int c = 0; c < 2; ++c) {
        const bool reference = c == 1;
        const QString title = reference ? QStringLiteral("REFERENCE") : QStringLiteral("SOURCE");
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->addWidget(match_section_label(title, body_));
        top->addStretch(1);
        status_[c] = match_caption(QStringLiteral("Not captured"), body_);
        top->addWidget(status_[c]);
        box->addLayout(top);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        if (reference && onLoadReference_) {
            load_ = match_chip(QStringLiteral("Load"), body_);
            connect(load_, &QAbstractButton::clicked, this, [this] {
                if (onLoadReference_ && !model_.settings().spectrumCaptureBusy()) onLoadReference_();
            });
            row->addWidget(load_);
        }
        row->addWidget(match_caption(QStringLiteral("Start (s)"), body_));
        start_[c] = new QLineEdit(captureStartText(0.0), body_);
        start_[c]->setPlaceholderText(QStringLiteral("0"));
        start_[c]->setFixedWidth(68);
        start_[c]->setAccessibleName(title + QStringLiteral(" capture start seconds"));
        connect(start_[c], &QLineEdit::textEdited, this, [this, c](const QString& text) {
            if (const std::optional<double> value = parseCaptureStart(text)) starts_[std::size_t(c)] = *value;
        });
        connect(start_[c], &QLineEdit::editingFinished, this, [this, c] {
            // Anything that is not a number goes back to the last start taken.
            start_[c]->setText(captureStartText(starts_[std::size_t(c)]));
        });
        row->addWidget(start_[c]);
        capture_[c] = match_chip(QStringLiteral("Capture"), body_);
        connect(capture_[c], &QAbstractButton::clicked, this, [this, c] { capture(c); });
        row->addWidget(capture_[c]);
        row->addStretch(1);
        box->addLayout(row);
        captures->addLayout(box, 1);
    }
    bodyColumn->addLayout(captures);
    auto* knobs = new QHBoxLayout;
    knobs->setSpacing(20);
    for (int k = 0; k < 5; ++k) {
        const MatchKnob& spec = MATCH_KNOBS[k];
        const QString title = QString::fromLatin1(spec.title);
        auto* knob = new kit::Knob(title, 0.0, QString(), 60, body_);
        knob->setResetValue((spec.reset - spec.lower) / (spec.upper - spec.lower));
        if (title.contains(QStringLiteral("BOUND"))) {
            knob->setEntry(kit::KnobValueScale::linear(spec.lower, spec.upper, "Hz", 0));
        } else if (title == QStringLiteral("MAX CHANGE")) {
            knob->setEntry(kit::KnobValueScale::linear(spec.lower, spec.upper, "dB", 1));
        } else {
            knob->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
        }
        connect(knob, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
        connect(knob, &kit::Knob::valueEdited, this, [this, k](double p) { editKnob(Control(k), p); });
        knobs_[std::size_t(k)] = knob;
        knobs->addWidget(knob, 1, Qt::AlignHCenter);
    }
    bodyColumn->addLayout(knobs);
    message_ = match_caption(EXPLANATION, body_);
    message_->setWrapping(true);
    bodyColumn->addWidget(message_);
    column->addWidget(body_);

    // A panel shown over a stored snapshot opens expanded.
    const model::SpectrumMatchSettings& match = model_.settings().precision().match;
    expanded_ = match.source.has_value() || match.reference.has_value();
    wasEnabled_ = match.enabled;

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop) { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    refresh();
}

SpectrumMatchPanel::~SpectrumMatchPanel() = default;

void SpectrumMatchPanel::flush() { refresher_->flush(); }

void SpectrumMatchPanel::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    refresh();
}

void SpectrumMatchPanel::toggleMatching() {
    const model::SpectrumMatchSettings& match = model_.settings().precision().match;
    // Matching goes on only with both passages; it goes off at any time.
    if (!match.enabled && (!match.source || !match.reference)) return;
    model_.checkpoint();
    model::PrecisionSettings precision = model_.settings().precision();
    precision.match.enabled = !precision.match.enabled;
    model_.settings().setPrecision(std::move(precision));
    refresh();
}

void SpectrumMatchPanel::clear() {
    if (model_.settings().spectrumCaptureBusy()) return;
    model_.checkpoint();
    model::PrecisionSettings precision = model_.settings().precision();
    precision.match = model::SpectrumMatchSettings{};
    model_.settings().setPrecision(std::move(precision));
    refresh();
}

void SpectrumMatchPanel::capture(int column) {
    const bool reference = column == 1;
    if (model_.settings().spectrumCaptureBusy()) return;
    if (!(reference ? model_.referenceURL() : model_.effectiveInputURL())) return;
    model_.captureMatchSpectrum(reference, starts_[std::size_t(column)]);
    refresh();
}

void SpectrumMatchPanel::editKnob(Control control, double position) {
    const MatchKnob& spec = MATCH_KNOBS[int(control)];
    model::PrecisionSettings precision = model_.settings().precision();
    match_field(precision.match, control) = spec.lower + position * (spec.upper - spec.lower);
    precision.match = precision.match.sanitized();
    model_.settings().setPrecision(std::move(precision));
    refresh();
}

void SpectrumMatchPanel::refresh() {
    const settings::SettingsStore& store = model_.settings();
    const model::SpectrumMatchSettings& match = store.precision().match;
    if (match.enabled && !wasEnabled_) expanded_ = true;
    wasEnabled_ = match.enabled;
    const bool busy = store.spectrumCaptureBusy();
    onOff_->setProcessorEnabled(match.enabled);
    onOff_->setEnabled(match.enabled || (match.source && match.reference));
    show_->setTitle(expanded_ ? QStringLiteral("Hide") : QStringLiteral("Show"));
    clear_->setEnabled(!busy);
    body_->setVisible(expanded_);
    graph_->setSettings(match);
    const std::optional<model::SpectrumSnapshot>* snapshots[2] = {&match.source, &match.reference};
    const bool hasAudio[2] = {model_.effectiveInputURL().has_value(), model_.referenceURL().has_value()};
    for (int c = 0; c < 2; ++c) {
        const std::optional<model::SpectrumSnapshot>& snapshot = *snapshots[c];
        status_[std::size_t(c)]->setText(snapshot ? match_printf("%.1f s captured", snapshot->seconds)
                                                  : QStringLiteral("Not captured"));
        capture_[std::size_t(c)]->setEnabled(!busy && hasAudio[c]);
    }
    if (load_) {
        load_->setTitle(hasAudio[1] ? QStringLiteral("Replace") : QStringLiteral("Load"));
        load_->setEnabled(!busy);
    }
    for (int k = 0; k < 5; ++k) {
        const MatchKnob& spec = MATCH_KNOBS[k];
        model::SpectrumMatchSettings copy = match;
        const double value = match_field(copy, Control(k));
        knobs_[std::size_t(k)]->setValue((value - spec.lower) / (spec.upper - spec.lower));
        knobs_[std::size_t(k)]->setDisplay(match_readout(Control(k), value));
    }
    const std::string& text = store.spectrumCaptureMessage();
    message_->setText(text.empty() ? EXPLANATION : QString::fromStdString(text));
}

}  // namespace velmar::ui::tone
