#include "ui/headphones/level_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/headphones/headphone_panel_parts.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/number_text.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::headphones {

using kit::AdaptiveColor;
using kit::Theme;

namespace {

const AdaptiveColor LEVEL_ACCENT{Theme::accent, Theme::accent};
const AdaptiveColor LEVEL_METER_WARN{Theme::meterWarn, Theme::meterWarn};

AdaptiveColor levelTintColor(LevelTint tint) {
    switch (tint) {
        case LevelTint::textDim: return Theme::textDim;
        case LevelTint::textSecondary: return Theme::textSecondary;
        case LevelTint::meterWarn: return LEVEL_METER_WARN;
        case LevelTint::accent: return LEVEL_ACCENT;
        case LevelTint::positive: return Theme::positive;
    }
    return Theme::textSecondary;
}

// The peak readout's rounded box.
class PeakReadoutBox final : public QWidget {
public:
    explicit PeakReadoutBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.fillPath(box, Theme::lift(0.035).resolve());
        painter.setPen(QPen(Theme::stroke.resolve(), 1));
        painter.drawPath(box);
    }
};

}  // namespace

LevelMatchSnapshot levelMatchSnapshot(playback::RealtimeEngine& player) {
    const playback::HeadphoneHandoff& headphones = player.headphones();
    const playback::MonitoringControls& meters = player.monitoring();
    LevelMatchSnapshot s;
    s.headphoneEnabled = headphones.enabled();
    s.headphoneGainMatch = headphones.gainMatch();
    s.headphoneProgramMatch = headphones.programMatch();
    s.headphoneReconfiguring = headphones.reconfiguring();
    s.headphoneGainMatchRechecking = headphones.gainMatchRechecking();
    s.isPlaying = player.isPlaying();
    s.playingReference = player.playingReference();
    s.playbackLoudnessAvailable = meters.playbackLoudnessAvailable();
    s.headphoneProgramMatchProgress = meters.headphoneProgramMatchProgress();
    s.headphoneProgramMatchDB = meters.headphoneProgramMatchDB();
    s.headphoneReservedHeadroomDB = meters.headphoneReservedHeadroomDB();
    s.headphoneMonitorPeakDB = meters.headphoneMonitorPeakDB();
    s.headphoneAutoLevelDB = meters.headphoneAutoLevelDB();
    return s;
}

HeadphoneLevelSection::HeadphoneLevelSection(playback::RealtimeEngine& player, QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("levelSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // 1. Gain match row.
    auto* matchRow = new QHBoxLayout;
    matchRow->setSpacing(12);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    auto* caption = new kit::TextLabel(QStringLiteral("MONITOR LEVEL MATCH"), kit::kitFont(9.5, QFont::Bold),
                                       Theme::textDim, this);
    caption->setTracking(0.8);
    words->addWidget(caption);
    words->addWidget(new kit::TextLabel(QString::fromUtf8("Headphone processing \u2194 bypass"),
                                        kit::kitFont(10, QFont::Normal), Theme::textSecondary, this));
    matchRow->addLayout(words);
    matchRow->addStretch(1);
    toggle_ = new kit::VelmarBypassChip(true, QStringLiteral("Monitor level match"), true, std::nullopt, this);
    kit::tip(toggle_, QStringLiteral("Match the calibrated monitor to bypass level for a fair comparison. Trim remains "
                                     "your listening-level preference."));
    connect(toggle_, &QAbstractButton::clicked, this, [this] { toggleGainMatch(); });
    matchRow->addWidget(toggle_, 0, Qt::AlignVCenter);
    column->addLayout(matchRow);

    // 2. Matching row: method, status and bar on the left, the peak readout on the right.
    auto* matching = new QHBoxLayout;
    matching->setSpacing(14);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    auto* methodCaption =
        new kit::TextLabel(QStringLiteral("MATCHING METHOD"), kit::kitFont(8, QFont::DemiBold), Theme::textDim, this);
    methodCaption->setTracking(0.7);
    left->addWidget(methodCaption);
    method_ = new kit::PillSelector(
        {{QVariant(true), QStringLiteral("Playing music")}, {QVariant(false), QStringLiteral("Estimate")}},
        QVariant(true), 3,
        [](const QVariant& value) -> std::optional<QString> {
            if (value.toBool())
                return QStringLiteral("Measure three seconds of audible music, then hold the comparison level steady.");
            return QStringLiteral("Use the listening setup's estimated level match without measuring the playing "
                                  "music.");
        },
        this);
    method_->setAccessibleName(QStringLiteral("Gain Match method"));
    // Both methods keep their whole names ("Playing music"): the row's other parts give way first.
    method_->setMinimumWidth(method_->sizeHint().width());
    connect(method_, &kit::PillSelector::selectionChanged, this,
            [this](const QVariant& value) { chooseProgramMatch(value.toBool()); });
    left->addWidget(method_, 0, Qt::AlignLeft);
    methodFade_ = std::make_unique<kit::OpacityFade>(method_, 1.0);

    statusRow_ = new QWidget(this);
    statusRow_->setMinimumHeight(36);
    statusRow_->setAccessibleName(QStringLiteral("Gain Match status"));
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(7);
    symbolHolder_ = new QWidget(statusRow_);
    symbolHolder_->setFixedSize(14, 14);
    auto* holder = new QHBoxLayout(symbolHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    status->addWidget(symbolHolder_, 0, Qt::AlignTop);
    auto* statusWords = new QVBoxLayout;
    statusWords->setSpacing(3);
    title_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::DemiBold), Theme::textPrimary, statusRow_);
    detail_ = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::Normal), Theme::textSecondary, statusRow_);
    detail_->setWrapping(true);
    statusWords->addWidget(title_);
    statusWords->addWidget(detail_);
    statusWords->addStretch(1);
    status->addLayout(statusWords, 1);
    left->addWidget(statusRow_);

    progress_ = new kit::ProgressBar(0.0, {}, this);
    progress_->setAccessibleName(QStringLiteral("Music capture"));
    left->addWidget(progress_);
    matching->addLayout(left, 1);

    readout_ = new PeakReadoutBox(this);
    readout_->setFixedWidth(128);
    readout_->setMinimumHeight(90);
    readout_->setAccessibleName(QStringLiteral("Monitor sample peak"));
    kit::tip(readout_, QStringLiteral("Sample peak after the headphone monitoring chain and its output protection. "
                                      "This is separate from the master's true-peak meter. Protection reports recent "
                                      "automatic level reduction."));
    auto* box = new QVBoxLayout(readout_);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(7);
    auto* peakCaption =
        new kit::TextLabel(QStringLiteral("MONITOR PEAK"), kit::kitFont(8, QFont::DemiBold), Theme::textDim, readout_);
    peakCaption->setTracking(0.6);
    box->addWidget(peakCaption);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(4);
    peakValue_ = new kit::TextLabel(QString(), kit::kitFont(22, QFont::DemiBold), Theme::textPrimary, readout_);
    peakValue_->setTabularDigits(true);
    valueRow->addWidget(peakValue_, 0, Qt::AlignBottom);
    valueRow->addWidget(
        new kit::TextLabel(QStringLiteral("dBFS"), kit::kitFont(8, QFont::Medium), Theme::textDim, readout_), 0,
        Qt::AlignBottom);
    valueRow->addStretch(1);
    box->addLayout(valueRow);
    meter_ = new kit::LiveMeterBar(-96.0f, std::nullopt, -48.0f, 0.0f, -6.0f, -1.0f,
                                   QStringLiteral("Monitor sample peak"),
                                   [](float v) { return kit::printfText("%.1f dBFS", static_cast<double>(v)); },
                                   readout_);
    meter_->setFixedHeight(7);
    box->addWidget(meter_);
    peakNote_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, readout_);
    peakNote_->setWrapping(true);
    box->addWidget(peakNote_);
    box->addStretch(1);
    matching->addWidget(readout_, 0, Qt::AlignTop);
    column->addLayout(matching);

    // 3. Divider; 4. reserve row.
    column->addWidget(new HeadphoneDivider(this));
    auto* reserveRow = new QHBoxLayout;
    reserveRow->setSpacing(12);
    auto* shield = new kit::GlyphView(QStringLiteral("shield.lefthalf.filled"), 9, Theme::textDim, this);
    shield->setFixedSize(10, 10);
    reserveRow->addWidget(shield, 0, Qt::AlignVCenter);
    reserve_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, this);
    kit::tip(reserve_, QStringLiteral("The fixed headroom reserve applies equally to the processed and dry "
                                      "comparisons. Match offset excludes this reserve and your Trim adjustment."));
    reserveRow->addWidget(reserve_, 0, Qt::AlignVCenter);
    reserveRow->addStretch(1);
    recheck_ = new kit::VelmarChip(QStringLiteral("Recheck"), QStringLiteral("arrow.clockwise"),
                                   kit::VelmarChipKind::quiet, true, true, std::nullopt, true, this);
    kit::tip(recheck_, QStringLiteral("Capture a fresh passage. Start playback and allow about three seconds of "
                                      "audible music; then the match holds steady."));
    connect(recheck_, &QAbstractButton::clicked, this, [this] { recheck(); });
    reserveRow->addWidget(recheck_, 0, Qt::AlignVCenter);
    column->addLayout(reserveRow);

    // The card follows the engine through its change signals alone: no timer, no polling.
    playback::HeadphoneHandoff& headphones = player_.headphones();
    connect(&headphones, &playback::HeadphoneHandoff::setupChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::enabledChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::statusChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::readoutsChanged, this, [this] { refresh(); });
    // The window closed or the section collapsed, the meters' ticks wait; shown again, it catches up.
    playback::MonitoringControls& meters = player_.monitoring();
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(this, [this] { refresh(); });
    for (auto signal : {&playback::MonitoringControls::headphoneProgramMatchProgressChanged,
                        &playback::MonitoringControls::headphoneProgramMatchDBChanged,
                        &playback::MonitoringControls::headphoneReservedHeadroomDBChanged,
                        &playback::MonitoringControls::headphoneAutoLevelDBChanged,
                        &playback::MonitoringControls::headphoneMonitorPeakDBChanged})
        connect(&meters, signal, this, [this, screen] {
            if (screen->onScreen()) refresh();
        });
    connect(&player_, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refresh(); });
    connect(&player_, &playback::RealtimeEngine::playingReferenceChanged, this, [this] { refresh(); });
    kit::repaintOnThemeChange(this);
    refresh();
}

HeadphoneLevelSection::~HeadphoneLevelSection() = default;

double HeadphoneLevelSection::methodOpacity() const { return methodFade_->opacity(); }

void HeadphoneLevelSection::toggleGainMatch() {
    playback::HeadphoneHandoff& headphones = player_.headphones();
    headphones.setGainMatch(!headphones.gainMatch());
    refresh();
}

void HeadphoneLevelSection::chooseProgramMatch(bool programMatch) {
    player_.headphones().setProgramMatch(programMatch);
    refresh();
}

void HeadphoneLevelSection::recheck() {
    // The engine's recheck counts the nonce up and rebuilds, so the held match is dropped even
    // when nothing else changed.
    player_.headphones().recheck();
    refresh();
}

void HeadphoneLevelSection::refresh() {
    const LevelMatchSnapshot s = levelMatchSnapshot(player_);

    toggle_->setProcessorEnabled(s.headphoneGainMatch);
    toggle_->setAccessibleDescription(s.headphoneGainMatch
                                          ? QStringLiteral("Turns level matching off while preserving its method and "
                                                           "other headphone settings.")
                                          : QStringLiteral("Restores level matching with its selected method."));

    method_->setSelection(QVariant(s.headphoneProgramMatch));
    method_->setEnabled(s.headphoneGainMatch);
    methodFade_->jumpTo(matchMethodOpacity(s));
    method_->setAccessibleDescription(matchMethodHint(s));

    const LevelMatchStatus status = levelMatchStatus(s);
    if (status.symbol != symbolName_) {
        delete symbol_;
        symbol_ = new kit::GlyphView(status.symbol, 11, levelTintColor(status.tint), symbolHolder_);
        symbolHolder_->layout()->addWidget(symbol_);
        symbolName_ = status.symbol;
    }
    title_->setText(status.title);
    detail_->setText(status.detail);
    statusRow_->setAccessibleDescription(status.title + QStringLiteral(". ") + status.detail);

    const bool bar = showsMatchProgress(s);
    progress_->setVisible(bar);
    progress_->setProgress(s.headphoneProgramMatchProgress);
    progress_->setAccessibleDescription(matchProgressAccessibleValue(s.headphoneProgramMatchProgress));

    const bool available = monitorReadingAvailable(s);
    const bool protection = monitorProtectionActive(s);
    const AdaptiveColor& ink = protection ? Theme::Semantic::warningInk : Theme::textPrimary;
    peakValue_->setText(monitorPeakValueText(s));
    peakValue_->setColor(ink);
    meter_->setLevels(shownMonitorPeakDB(s), std::nullopt);
    peakNote_->setText(monitorReadoutNote(s, available));
    peakNote_->setColor(protection ? Theme::Semantic::warningInk : Theme::textDim);
    readout_->setAccessibleDescription(monitorPeakAccessibleValue(s));

    reserve_->setText(levelReserveText(s));
    const std::optional<QString> reason = recheckUnavailableReason(s);
    recheck_->setEnabled(!reason.has_value());
    recheck_->setDisabledReason(reason);
}

void HeadphoneLevelSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, Theme::sink(0.16).resolve());
    painter.setPen(QPen(Theme::stroke.resolve(), 1));
    painter.drawPath(card);
}

}  // namespace velmar::ui::headphones
