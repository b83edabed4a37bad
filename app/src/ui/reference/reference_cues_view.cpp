#include "ui/reference/reference_cues_view.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "model/processing/reference_match.h"
#include "playback/engine/realtime_engine.h"
#include "playback/loading/waveform_peaks.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/output/file_player.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/passage_match_controls.h"

namespace velmar::ui::reference {

using kit::Theme;
using model::AuditionTime;

namespace cue_geometry {

double markerX(double width, double time, double duration) {
    if (!(duration > 0.0) || !std::isfinite(width)) return 0.0;
    const double x = std::min(width * time / duration, width - 2.0);
    return std::isfinite(x) ? std::max(x, 0.0) : 0.0;
}

double cueAt(double x, double width, double duration) {
    if (!std::isfinite(x) || !(width > 0.0) || !std::isfinite(width) || !(duration > 0.0) || !std::isfinite(duration)) {
        return 0.0;
    }
    const double t = std::min(std::max(duration * x / width, 0.0), duration);
    return std::min(t, std::max(duration - 0.25, 0.0));
}

double steppedCue(double time, double duration, bool forward) {
    return std::min(std::max(time + (forward ? 0.5 : -0.5), 0.0), std::max(duration - 0.25, 0.0));
}

bool typedCuesValid(const QString& song, const QString& reference, double songLength, double referenceLength) {
    const std::optional<double> s = AuditionTime::parse(song.toStdString());
    const std::optional<double> r = AuditionTime::parse(reference.toStdString());
    return s && r && *s < songLength && *r < referenceLength;
}

}  // namespace cue_geometry

// ---- The strip ----

namespace {

// The strip is one adjustable element: its title's cue marker, valued by the cue time, stepped
// by half a second while cue editing is allowed.
class CueStripAccessibility final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CueStripAccessibility(ReferenceCueWaveform* strip) : QAccessibleWidget(strip, QAccessible::Slider) {}
    ReferenceCueWaveform& strip() const { return *static_cast<ReferenceCueWaveform*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return strip().title() + QStringLiteral(" cue marker");
        case QAccessible::Value: return QString::fromStdString(AuditionTime::format(strip().time()));
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override {
        if (!strip().editable()) return {};
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString& name) override {
        if (name == increaseAction()) strip().step(true);
        else if (name == decreaseAction()) strip().step(false);
    }
    QVariant currentValue() const override { return strip().time(); }
    // A value set by assistive technology moves one step toward it: steps are the adjustment.
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double target = value.toDouble(&ok);
        if (!ok || !std::isfinite(target) || target == strip().time()) return;
        strip().step(target > strip().time());
    }
    QVariant maximumValue() const override { return std::max(strip().duration() - 0.25, 0.0); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.5; }
};

QAccessibleInterface* cue_strip_accessibility_factory(const QString&, QObject* object) {
    if (auto* strip = dynamic_cast<ReferenceCueWaveform*>(object)) return new CueStripAccessibility(strip);
    return nullptr;
}

}  // namespace

ReferenceCueWaveform::ReferenceCueWaveform(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    static const bool accessible = [] {
        QAccessible::installFactory(cue_strip_accessibility_factory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("referenceCueWaveform"));
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title + QStringLiteral(" cue marker"));
    setFocusPolicy(Qt::StrongFocus);
    kit::tip(this, QStringLiteral("Drag the marker to align this recording. Accessibility adjustments move half a second."));
    kit::repaintOnThemeChange(this);
}

void ReferenceCueWaveform::setSamples(std::vector<float> samples) {
    samples_ = std::move(samples);
    update();
}

void ReferenceCueWaveform::setDuration(double seconds) {
    duration_ = seconds;
    update();
}

void ReferenceCueWaveform::setTime(double seconds) {
    time_ = seconds;
    setAccessibleDescription(QString::fromStdString(AuditionTime::format(seconds)));
    update();
}

void ReferenceCueWaveform::setEnabledForEditing(bool enabled) { editable_ = enabled; }

void ReferenceCueWaveform::moveTo(double x) {
    if (!editable_) return;
    const double t = cue_geometry::cueAt(x, width(), duration_);
    setTime(t);
    Q_EMIT timeEdited(t);
}

void ReferenceCueWaveform::step(bool forward) {
    if (!editable_) return;
    const double t = cue_geometry::steppedCue(time_, duration_, forward);
    setTime(t);
    Q_EMIT timeEdited(t);
}

void ReferenceCueWaveform::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: step(false); break;
    case Qt::Key_Right:
    case Qt::Key_Up: step(true); break;
    default: QWidget::keyPressEvent(event);
    }
}

void ReferenceCueWaveform::mousePressEvent(QMouseEvent* event) { moveTo(event->position().x()); }
void ReferenceCueWaveform::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) moveTo(event->position().x());
}

void ReferenceCueWaveform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, Theme::moduleFill.resolve());
    painter.setClipPath(shape);
    QColor bar = Theme::textSecondary.resolve();
    bar.setAlphaF(bar.alphaF() * 0.42f);
    const std::size_t count = samples_.size();
    if (count > 0) {
        const std::size_t n = std::min(count, std::size_t(std::max(int(w / 3), 1)));
        for (std::size_t i = 0; i < n; ++i) {
            const float sample = samples_[std::min(count * i / n, count - 1)];
            const double v = std::isfinite(sample) && sample > 0.0f ? std::min(double(sample), 1.0) : 0.0;
            const double bh = std::max((h - 14) * v, 2.0);
            QPainterPath b;
            b.addRoundedRect(QRectF(w * double(i) / double(n), (h - bh) / 2, 1.5, bh), 1, 1);
            painter.fillPath(b, bar);
        }
    }
    const double x = cue_geometry::markerX(w, time_, duration_);
    QColor shade = Theme::accent.toQColor();
    shade.setAlphaF(0.08f);
    painter.fillRect(QRectF(0, 0, x, h), shade);
    painter.fillRect(QRectF(x, 0, 2, h), Theme::accent.toQColor());
    const double diamond = std::max(std::min(x - 4.5, w - 9), 0.0);
    QPainterPath d;
    const QPointF c(diamond + 4.5, h / 2 - 24);
    d.moveTo(c.x(), c.y() - 4.5);
    d.lineTo(c.x() + 4.5, c.y());
    d.lineTo(c.x(), c.y() + 4.5);
    d.lineTo(c.x() - 4.5, c.y());
    d.closeSubpath();
    painter.fillPath(d, Theme::accent.toQColor());
    if (count == 0) {
        painter.setFont(kit::kitFont(Theme::Typography::supporting));
        painter.setPen(Theme::textDim.resolve());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Reading waveform\u2026"));
    }
}

// ---- The panel ----

namespace {

kit::VelmarChip* cueChip(const QString& title, const std::optional<QString>& symbol, kit::VelmarChipKind kind,
                         QWidget* parent) {
    return new kit::VelmarChip(title, symbol, kind, true, true, std::nullopt, false, parent);
}

}  // namespace

ReferenceCuesView::ReferenceCuesView(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("referenceCuesView"));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* caption = new kit::TextLabel(QStringLiteral("COMPARISON CUES"), kit::kitFont(Theme::Typography::control),
                                       Theme::textDim, this);
    caption->setTracking(0.55);
    header->addWidget(caption);
    header->addStretch(1);
    link_ = cueChip(QStringLiteral("Link cues"), QStringLiteral("link"), kit::VelmarChipKind::quiet, this);
    connect(link_, &QAbstractButton::clicked, this, [this] {
        model::ReferenceCuePair cues = model_.settings().referenceCues();
        cues.enabled = !cues.enabled;
        model_.settings().setReferenceCues(cues);
    });
    header->addWidget(link_);
    column->addLayout(header);
    column->addWidget(new kit::TextLabel(QStringLiteral("Line up the same musical moment in each recording."),
                                         kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this));
    for (const bool reference : {false, true}) {
        const QString title = reference ? QStringLiteral("Reference") : QStringLiteral("Your song");
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* name = new kit::TextLabel(title, kit::kitFont(Theme::Typography::action), Theme::textPrimary, this);
        name->setFixedWidth(72);
        row->addWidget(name);
        auto* listen = cueChip(QStringLiteral("0:00.0"), QStringLiteral("play.fill"), kit::VelmarChipKind::quiet, this);
        listen->setAccessibleName(QStringLiteral("Listen from ") + title + QStringLiteral(" cue"));
        connect(listen, &QAbstractButton::clicked, this, [this, reference] {
            playback::RealtimeEngine& player = model_.realtimePlayer();
            const model::ReferenceCuePair cues = model_.settings().referenceCues();
            player.pause();
            if (reference) {
                player.switchToReference();
            } else {
                player.switchTo(true);
            }
            const double length = reference ? referenceLength() : songLength();
            player.seek((reference ? cues.reference : cues.song) / std::max(length, 0.001));
            player.play();
        });
        row->addWidget(listen);
        row->addStretch(1);
        auto* set = cueChip(QStringLiteral("Set here"), std::nullopt, kit::VelmarChipKind::quiet, this);
        set->setAccessibleName(QStringLiteral("Set ") + title + QStringLiteral(" cue at playhead"));
        connect(set, &QAbstractButton::clicked, this, [this, reference] { setHere(reference); });
        row->addWidget(set);
        column->addLayout(row);
        auto* strip = new ReferenceCueWaveform(title, this);
        connect(strip, &ReferenceCueWaveform::timeEdited, this, [this, reference](double t) { writeCue(reference, t); });
        column->addWidget(strip);
        (reference ? listenReference_ : listenSong_) = listen;
        (reference ? setReference_ : setSong_) = set;
        (reference ? referenceStrip_ : songStrip_) = strip;
    }
    auto* actions = new QHBoxLayout;
    edit_ = cueChip(QStringLiteral("Edit times\u2026"), QStringLiteral("pencil"), kit::VelmarChipKind::quiet, this);
    connect(edit_, &QAbstractButton::clicked, this, [this] { toggleEditing(); });
    actions->addWidget(edit_);
    actions->addStretch(1);
    gain_ = cueChip(QStringLiteral("Gain Match"), QStringLiteral("equal.circle"), kit::VelmarChipKind::quiet, this);
    connect(gain_, &QAbstractButton::clicked, this, [this] {
        playback::MonitoringControls& monitoring = model_.realtimePlayer().monitoring();
        monitoring.setGainMatchEnabled(!monitoring.gainMatchEnabled());
        refresh();
    });
    actions->addWidget(gain_);
    column->addLayout(actions);
    editRow_ = new QWidget(this);
    auto* edit = new QVBoxLayout(editRow_);
    edit->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QHBoxLayout;
    songField_ = new QLineEdit(editRow_);
    songField_->setPlaceholderText(QStringLiteral("Song m:ss"));
    songField_->setAccessibleName(QStringLiteral("Song cue time"));
    referenceField_ = new QLineEdit(editRow_);
    referenceField_->setPlaceholderText(QStringLiteral("Reference m:ss"));
    referenceField_->setAccessibleName(QStringLiteral("Reference cue time"));
    save_ = cueChip(QStringLiteral("Save"), std::nullopt, kit::VelmarChipKind::primary, editRow_);
    connect(save_, &QAbstractButton::clicked, this, [this] { saveTyped(); });
    for (QLineEdit* field : {songField_, referenceField_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        fields->addWidget(field, 1);
    }
    fields->addWidget(save_);
    edit->addLayout(fields);
    invalid_ = new kit::TextLabel(QStringLiteral("Enter a time within each recording, in minutes:seconds."),
                                  kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, editRow_);
    edit->addWidget(invalid_);
    column->addWidget(editRow_);
    hint_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Normal), Theme::textDim, this);
    hint_->setWrapping(true);
    column->addWidget(hint_);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("referenceCuesDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(false);
    column->addWidget(divider);
    // The passage loudness match stays usable while cue editing is not: it has its own rules.
    passageMatch_ = new PassageMatchControls(model_.passageMatch(), model_, this);
    column->addWidget(passageMatch_);

    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::referenceURL) readReferencePeaks();
        refresh();
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::durationChanged, this, [this] { refresh(); });
    readReferencePeaks();
    refresh();
}

ReferenceCuesView::~ReferenceCuesView() = default;

double ReferenceCuesView::songLength() const { return model_.realtimePlayer().duration(); }

double ReferenceCuesView::referenceLength() const {
    const playback::FilePlayer* reference = model_.realtimePlayer().referencePlayer();
    return reference ? reference->duration() : 0.0;
}

bool ReferenceCuesView::editingAllowed() const {
    return model_.canEditAuditionRegions() && model_.realtimePlayer().referencePlayer() != nullptr;
}

bool ReferenceCuesView::showsInvalidHint() const { return editing_ && !invalid_->isHidden(); }

void ReferenceCuesView::writeCue(bool reference, double seconds) {
    model::ReferenceCuePair cues = model_.settings().referenceCues();
    (reference ? cues.reference : cues.song) = seconds;
    model_.settings().setReferenceCues(cues);
}

void ReferenceCuesView::setHere(bool reference) {
    if (!editingAllowed() || model_.realtimePlayer().playingReference() != reference) return;
    playback::RealtimeEngine& player = model_.realtimePlayer();
    writeCue(reference, player.progress() * player.transportDuration());
}

void ReferenceCuesView::toggleEditing() {
    const model::ReferenceCuePair cues = model_.settings().referenceCues();
    songField_->setText(QString::fromStdString(AuditionTime::format(cues.song)));
    referenceField_->setText(QString::fromStdString(AuditionTime::format(cues.reference)));
    editing_ = !editing_;
    refresh();
}

void ReferenceCuesView::saveTyped() {
    const std::optional<double> song = AuditionTime::parse(songField_->text().toStdString());
    const std::optional<double> reference = AuditionTime::parse(referenceField_->text().toStdString());
    if (!song || !reference) return;
    model_.settings().setReferenceCues(model::ReferenceCuePair{*song, *reference, true});
    editing_ = false;
    refresh();
}

void ReferenceCuesView::readReferencePeaks() {
    const std::optional<std::string> url = model_.settings().referenceURL();
    reading_.reset();
    if (!url || !model_.referenceWave().mono().empty()) return;
    auto token = std::make_shared<std::string>(*url);
    reading_ = token;
    QPointer<ReferenceCuesView> guard(this);
    QThreadPool::globalInstance()->start([guard, token] {
        playback::WaveformPeaks peaks = playback::WaveformExtractor::peaks(*token, 600);
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, token, peaks = std::move(peaks)] {
                // Kept only for the reference it was read for, and only while this read is the latest.
                if (!guard || guard->reading_ != token) return;
                if (guard->model_.settings().referenceURL() != std::optional<std::string>(*token)) return;
                guard->model_.setReferenceWave(peaks);
            },
            Qt::QueuedConnection);
    });
}

void ReferenceCuesView::refresh() {
    const model::ReferenceCuePair cues = model_.settings().referenceCues();
    const bool allowed = editingAllowed();
    const bool playingReference = model_.realtimePlayer().playingReference();
    const double songLen = songLength();
    const double refLen = referenceLength();
    link_->setTitle(cues.enabled ? QStringLiteral("Linked") : QStringLiteral("Link cues"));
    link_->setEnabled(allowed && (cues.enabled || (cues.song < songLen && cues.reference < refLen)));
    listenSong_->setTitle(QString::fromStdString(AuditionTime::format(cues.song)));
    listenReference_->setTitle(QString::fromStdString(AuditionTime::format(cues.reference)));
    listenSong_->setEnabled(allowed);
    listenReference_->setEnabled(allowed);
    setSong_->setEnabled(allowed && !playingReference);
    setReference_->setEnabled(allowed && playingReference);
    edit_->setTitle(editing_ ? QStringLiteral("Cancel") : QStringLiteral("Edit times\u2026"));
    edit_->setEnabled(allowed);
    const bool matching = model_.realtimePlayer().monitoring().gainMatchEnabled();
    gain_->setTitle(matching ? QStringLiteral("Gain Match on") : QStringLiteral("Gain Match"));
    gain_->setEnabled(allowed);
    editRow_->setVisible(editing_);
    const bool valid = cue_geometry::typedCuesValid(songField_->text(), referenceField_->text(), songLen, refLen);
    save_->setEnabled(allowed && valid);
    invalid_->setVisible(!valid);
    hint_->setText(cues.enabled
                       ? QStringLiteral("Switching preserves elapsed time from these cues. Drag either marker to adjust the "
                                        "alignment.")
                       : QStringLiteral("Set each cue at its playhead, then link them. Cues are saved with this session."));
    songStrip_->setSamples(model_.originalWave().mono());
    songStrip_->setDuration(songLen);
    songStrip_->setTime(cues.song);
    songStrip_->setEnabledForEditing(allowed);
    referenceStrip_->setSamples(model_.referenceWave().mono());
    referenceStrip_->setDuration(refLen);
    referenceStrip_->setTime(cues.reference);
    referenceStrip_->setEnabledForEditing(allowed);
    passageMatch_->refresh();
}

void ReferenceCuesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, Theme::insetWell.resolve());
    if (const QWidget* divider = findChild<QWidget*>(QStringLiteral("referenceCuesDivider"))) {
        painter.fillRect(divider->geometry(), Theme::hairline.resolve());
    }
}

}  // namespace velmar::ui::reference
