#include "ui/studio/stems/stem_repair_tab.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "document/core/stem_repair_preview.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/stem_repair/stem_editor_pieces.h"
#include "ui/stem_repair/stem_repair_history.h"
#include "ui/stem_repair/stem_repair_tool_grid.h"
#include "ui/stem_repair/stem_repair_workbench_view.h"
#include "ui/studio/stems/stem_capsule.h"
#include "ui/studio/stems/stem_repair_rules.h"
#include "ui/studio/stems/stems_card.h"
#include "ui/viz/engine_player_readings.h"
#include "ui/viz/repair_region_overlay.h"
#include "ui/viz/waveform_view.h"

namespace velmar::ui::studio::stems {

using kit::Theme;

namespace {

constexpr double BOX_HEIGHT = 74.0;

// A scope button, 24 points high: when active a check on the accent gradient, else its own
// symbol on a faint fill with a hairline.
StemCapsule::Look scopeLook(const QString& title, const QString& symbol, bool active) {
    StemCapsule::Look look;
    look.text = title;
    look.symbol = active ? QStringLiteral("checkmark.circle.fill") : symbol;
    look.symbolSize = 10;
    look.padX = 10;
    look.accentGradient = active;
    look.ink = active ? Theme::selectedAccentInk : Theme::textPrimary;
    look.fill = Theme::lift(0.05);
    look.border = active ? Theme::selectedAccentStroke : Theme::stroke;
    return look;
}


// The passage's waveform box: a sunken rounded well with a hairline border.
class StemPassageBox final : public QWidget {
public:
    explicit StemPassageBox(QWidget* parent) : QWidget(parent) { setFixedHeight(int(BOX_HEIGHT)); }
    QWidget* over = nullptr;  // laid over the whole box

protected:
    void resizeEvent(QResizeEvent*) override {
        if (over) over->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
        p.setBrush(Theme::sink(0.22).resolve());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The status panel's surface with its border: accent while previewing or repaired, else none.
class StemStatusSurface final : public kit::StemPanelSurface {
public:
    explicit StemStatusSurface(QWidget* parent) : kit::StemPanelSurface(14.0, parent) {}
    double borderAlpha = 0.0;

protected:
    void paintEvent(QPaintEvent* event) override {
        kit::StemPanelSurface::paintEvent(event);
        if (borderAlpha <= 0.0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::accent.withAlpha(borderAlpha).toQColor(), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// The state symbol: 13-point bold in an 18-point column.
class StemStateSymbol final : public QWidget {
public:
    explicit StemStateSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }
    QString name;
    bool accent = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        kit::Glyphs::paint(p, QRectF(2.5, 2.5, 13, 13), name,
                           accent ? Theme::accent.toQColor() : Theme::textDim.resolve());
    }
};

kit::StemPanelSurface* panel(double radius, double padding, int spacing, QWidget* parent, QVBoxLayout*& column) {
    auto* surface = new kit::StemPanelSurface(radius, parent);
    surface->setContentsMargins(0, 0, 0, 0);
    column = new QVBoxLayout(surface);
    column->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    column->setSpacing(spacing);
    return surface;
}

kit::TextLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

void fade(QWidget* widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (opacity >= 1.0) {
        if (effect) widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The error line's red-pink, a little deeper in the light appearance than the danger ink.
constexpr kit::AdaptiveColor ERROR_INK{{1, 0.27, 0.48, 1}, {0.65, 0.10, 0.25, 1}};

// Heavy type with digits in equal cells: the passage, the pass numbers and the preview's level.
kit::TextLabel* heavyDigits(double sizePt, const kit::AdaptiveColor& color, QWidget* parent) {
    auto* label = new kit::TextLabel(QString(), kit::kitFont(sizePt, QFont::Black), color, parent);
    label->setTabularDigits(true);
    return label;
}

}  // namespace

// A pass's number in a 22-point circle (or the pass count in a capsule as wide as it needs): the
// newest pass's is filled with the accent, the others are outlined on a faint fill.
class StemPassBadge final : public QWidget {
public:
    StemPassBadge(bool capsule, QWidget* parent) : QWidget(parent), capsule_(capsule) {
        setFixedHeight(capsule ? 18 : 22);
        setFixedWidth(22);
    }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        if (capsule_) setFixedWidth(std::max(22, int(std::ceil(kit::tabularWidth(text_, badgeFont()))) + 14));
        update();
    }
    QString text() const { return text_; }
    void setFilled(bool filled) {
        if (filled == filled_) return;
        filled_ = filled;
        update();
    }
    bool filled() const { return filled_; }
    QFont badgeFont() const { return kit::kitFont(capsule_ ? 9.5 : 10.0, QFont::Black); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = box.height() / 2.0;
        if (filled_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent.toQColor());
        } else {
            p.setPen(QPen(Theme::stroke.resolve(), 1.0));
            p.setBrush(Theme::lift(0.06).resolve());
        }
        p.drawRoundedRect(box, radius, radius);
        p.setPen(filled_ ? Theme::selectedAccentInk.resolve() : Theme::textSecondary.resolve());
        kit::drawTabularText(p, QRectF(rect()), text_, badgeFont(), Qt::AlignHCenter);
    }

private:
    bool capsule_ = false;
    bool filled_ = false;
    QString text_;
};

StemRepairTab::StemRepairTab(main::ContentController& controller, const model::Stem& stem, QWidget* parent)
    : QWidget(parent), controller_(controller), model_(controller.model()), stem_(stem) {
    setObjectName(QStringLiteral("stemRepairTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    title->addWidget(new StemSectionTitle(QStringLiteral("REPAIR"), QStringLiteral("bandage.fill"), this));
    title->addStretch(1);
    column->addLayout(title);

    // Passage panel.
    QVBoxLayout* passage = nullptr;
    auto* passagePanel = panel(14, 16, 7, this, passage);
    passagePanel->setObjectName(QStringLiteral("stemRepairPassage"));
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(caption(QStringLiteral("PASSAGE"), passagePanel));
    // Whole Stem drops the passage; Selection only says how to draw one on the waveform. Each acts
    // on every click, the active one too.
    selection_ = new StemCapsule(passagePanel);
    selection_->setObjectName(QStringLiteral("stemRepairScopeSelection"));
    whole_ = new StemCapsule(passagePanel);
    whole_->setObjectName(QStringLiteral("stemRepairScopeWhole"));
    selection_->setFixedHeight(24);
    whole_->setFixedHeight(24);
    connect(selection_, &QAbstractButton::clicked, this,
            [this] { model_.setStatus("Drag across " + stem_.name + "'s waveform to choose the repair passage."); });
    connect(whole_, &QAbstractButton::clicked, this, [this] { model_.clearStemRegion(stem_); });
    hint_ = heavyDigits(11.0, Theme::textDim, passagePanel);
    hint_->setObjectName(QStringLiteral("stemRepairRegionLabel"));
    header->addWidget(hint_);
    header->addStretch(1);
    header->addWidget(selection_);
    header->addWidget(whole_);
    passage->addLayout(header);
    box_ = new StemPassageBox(passagePanel);
    box_->setObjectName(QStringLiteral("stemRepairWaveBox"));
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    wave_ = new viz::WaveformView(box_);
    wave_->setSeekEnabled(false);
    // Only the waveform follows the live playhead; the tab redraws on the stem's changes.
    readings_ = std::make_unique<viz::EnginePlayerReadings>(model_.realtimePlayer());
    wave_->setPlayer(readings_.get());
    boxLayout->addWidget(wave_);
    overlay_ = new viz::RepairRegionOverlay(
        {[] {},
         [this](double seconds) { model_.seekFromStemWaveform(seconds); },
         [this](double start, double end) {
             model_.stemRegionBinding(stem_, true).set(start);
             model_.stemRegionBinding(stem_, false).set(end);
         }},
        box_);
    overlay_->raise();
    static_cast<StemPassageBox*>(box_)->over = overlay_;
    passage->addWidget(box_);
    column->addWidget(passagePanel);

    // Tools panel: the grid's place, then the mains row while De-hum acts.
    QVBoxLayout* tools = nullptr;
    auto* toolsPanel = panel(14, 16, 14, this, tools);
    toolsPanel->setObjectName(QStringLiteral("stemRepairTools"));
    tools_ = toolsPanel;
    toolGrid_ = new QWidget(toolsPanel);
    toolGrid_->setObjectName(QStringLiteral("stemRepairToolGrid"));
    auto* gridLayout = new QVBoxLayout(toolGrid_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    grid_ = new ui::stems::StemRepairToolGrid(model_, stem, toolGrid_);
    gridLayout->addWidget(grid_);
    tools->addWidget(toolGrid_);
    mains_ = new QWidget(toolsPanel);
    mains_->setObjectName(QStringLiteral("stemRepairMains"));
    auto* mainsRow = new QHBoxLayout(mains_);
    mainsRow->setContentsMargins(0, 0, 0, 0);
    mainsRow->setSpacing(10);
    mainsRow->addWidget(caption(QStringLiteral("MAINS"), mains_));
    const kit::PillSelector::OptionTooltip mainsTip = [](const QVariant& value) -> std::optional<QString> {
        const double hz = value.toDouble();
        if (hz < 1.0) {
            return QStringLiteral("Finds the hum itself. Reliable on a quiet source, but it cannot pick a 60 Hz tone "
                                  "out from under a bass guitar.");
        }
        return QStringLiteral("Notches ") + QString::number(int(hz)) +
               QStringLiteral(" Hz and its harmonics whether or not the detector can find them. Use this when the "
                              "source has music down where the hum is.");
    };
    mainsChoice_ = new kit::PillSelector({{QVariant(0.0), QStringLiteral("Auto")},
                                          {QVariant(50.0), QStringLiteral("50 Hz")},
                                          {QVariant(60.0), QStringLiteral("60 Hz")}},
                                         QVariant(0.0), 3.0, mainsTip, mains_);
    connect(mainsChoice_, &kit::PillSelector::selectionChanged, this,
            [this](const QVariant& value) { model_.setStemHumBase(value.toDouble(), stem_); });
    mainsRow->addWidget(mainsChoice_);
    mainsCaption_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textDim, mains_);
    mainsRow->addWidget(mainsCaption_);
    mainsRow->addStretch(1);
    tools->addWidget(mains_);
    column->addWidget(toolsPanel);

    workbench_ = new QWidget(this);
    workbench_->setObjectName(QStringLiteral("stemRepairWorkbench"));
    auto* benchLayout = new QVBoxLayout(workbench_);
    benchLayout->setContentsMargins(0, 0, 0, 0);
    bench_ = new ui::stems::StemRepairWorkbenchView(model_, stem, workbench_);
    benchLayout->addWidget(bench_);
    column->addWidget(workbench_);

    // Status panel.
    auto* status = new StemStatusSurface(this);
    status->setObjectName(QStringLiteral("stemRepairStatus"));
    status->setContentsMargins(0, 0, 0, 0);
    status_ = status;
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(16, 16, 16, 16);
    statusColumn->setSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    symbol_ = new StemStateSymbol(status);
    row->addWidget(symbol_);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    line1_ = new kit::TextLabel(QString(), kit::kitFont(12.0, QFont::Bold), Theme::textPrimary, status);
    line2_ = new kit::TextLabel(QString(), kit::kitFont(10.5, QFont::Normal), Theme::textDim, status);
    line2_->setObjectName(QStringLiteral("stemRepairStatusSubline"));
    line2_->setWrapping(true);
    line2_->setMaximumLines(2);
    // Its two lines' room is kept whatever the text, so the panel does not jump as the texts change.
    const QFontMetricsF sublineMetrics(line2_->textFont());
    line2_->setMinimumHeight(static_cast<int>(std::ceil(sublineMetrics.lineSpacing() + sublineMetrics.height())));
    error_ = new kit::TextLabel(QString(), kit::kitFont(10.5, QFont::Normal), ERROR_INK, status);
    error_->setObjectName(QStringLiteral("stemRepairErrorLine"));
    error_->setWrapping(true);
    lines->addWidget(line1_);
    lines->addWidget(line2_);
    scopeLine_ = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::DemiBold),
                                   kit::AdaptiveColor{Theme::accent.withAlpha(0.82), Theme::accent.withAlpha(0.82)}, status);
    lines->addWidget(scopeLine_);
    lines->addWidget(error_);
    row->addLayout(lines, 1);
    row->addSpacing(8);
    auto button = [&](const QString& name) {
        auto* b = new StemCapsule(status);
        b->setObjectName(name);
        row->addWidget(b);
        return b;
    };
    preview_ = button(QStringLiteral("stemRepairPreview"));
    cancel_ = button(QStringLiteral("stemRepairCancel"));
    undo_ = button(QStringLiteral("stemRepairUndoLast"));
    // The editor's shared capsule text button, as its header's Reset.
    revert_ = new ui::stems::StemCapsuleButton(QStringLiteral("Revert All"), 14.0, 7.0, status);
    revert_->setObjectName(QStringLiteral("stemRepairRevertAll"));
    row->addWidget(revert_);
    apply_ = button(QStringLiteral("stemRepairApply"));
    connect(preview_, &QAbstractButton::clicked, this, [this] {
        const auto& preview = model_.stemRepairPreview();
        if (preview && preview->stemID == stem_.id) model_.stopStemRepairPreview(true);
        else if (index_ >= 0) model_.previewStemRepair(index_);
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (commands_.cancel) commands_.cancel(stem_);
    });
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        if (commands_.undoLast && index_ >= 0) commands_.undoLast(index_);
    });
    connect(revert_, &QAbstractButton::clicked, this,
            [this] { controller_.state().setPendingStemRepairRevert(stem_.id); });
    connect(apply_, &QAbstractButton::clicked, this, [this] {
        if (commands_.apply && index_ >= 0) commands_.apply(index_);
    });
    statusColumn->addLayout(row);
    // The preview area's place below the status row.
    auto* previewArea = new QWidget(status);
    previewArea->setObjectName(QStringLiteral("stemRepairPreviewArea"));
    previewArea->setMinimumHeight(64);
    auto* monitorColumn = new QVBoxLayout(previewArea);
    monitorColumn->setContentsMargins(0, 0, 0, 0);
    monitorIdle_ = new kit::TextLabel(QStringLiteral("Preview to compare the repaired passage with the original."),
                                      kit::kitFont(Theme::Typography::supporting), Theme::textDim, previewArea);
    monitorColumn->addWidget(monitorIdle_);
    monitorRow_ = new QWidget(previewArea);
    monitorRow_->setObjectName(QStringLiteral("stemRepairMonitoring"));
    auto* monitorLine = new QHBoxLayout(monitorRow_);
    monitorLine->setContentsMargins(0, 0, 0, 0);
    monitorLine->setSpacing(12);
    monitorLine->addWidget(caption(QStringLiteral("MONITORING"), monitorRow_));
    std::vector<kit::PillSelector::Option> monitors;
    for (const auto word : model::EnumWords<model::StemPreviewMonitor>::words) {
        const QString raw = QString::fromUtf8(word.data(), qsizetype(word.size()));
        monitors.push_back({QVariant(raw), raw});
    }
    const kit::PillSelector::OptionTooltip monitorTip = [](const QVariant& value) -> std::optional<QString> {
        const QString raw = value.toString();
        if (raw == QStringLiteral("Repaired")) return QStringLiteral("The stem with the repairs applied.");
        if (raw == QStringLiteral("Original")) return QStringLiteral("The stem as you dropped it, for an A/B.");
        if (raw == QStringLiteral("Removed")) {
            return QStringLiteral("Only what the repairs are taking out. If you hear music here, the amounts are too high.");
        }
        return std::nullopt;
    };
    monitorChoice_ =
        new kit::PillSelector(monitors, QVariant(QStringLiteral("Repaired")), 3.0, monitorTip, monitorRow_);
    connect(monitorChoice_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        const auto& words = model::EnumWords<model::StemPreviewMonitor>::words;
        const auto word = std::find(words.begin(), words.end(), value.toString().toStdString());
        auto preview = model_.stemRepairPreview();
        if (word == words.end() || !preview) return;
        preview->monitoring = model::StemPreviewMonitor(word - words.begin());
        model_.setStemRepairPreview(preview);
        model_.installPreviewAudio();
    });
    monitorLine->addWidget(monitorChoice_);
    monitorLine->addStretch(1);
    auto* readouts = new QVBoxLayout();
    readouts->setSpacing(2);
    levelLine_ = heavyDigits(11.0, Theme::textPrimary, monitorRow_);
    levelLine_->setObjectName(QStringLiteral("stemRepairLevelLine"));
    detailLine_ = new kit::TextLabel(QString(), kit::kitFont(10.5, QFont::Normal), Theme::textDim, monitorRow_);
    detailLine_->setWrapping(true);
    detailLine_->setMaximumWidth(330);
    readouts->addWidget(levelLine_, 0, Qt::AlignRight);
    readouts->addWidget(detailLine_, 0, Qt::AlignRight);
    monitorLine->addLayout(readouts);
    monitorColumn->addWidget(monitorRow_);
    statusColumn->addWidget(previewArea);
    column->addWidget(status);

    QVBoxLayout* historyColumn = nullptr;
    auto* historyPanel = panel(12, 14, 9, this, historyColumn);
    historyPanel->setObjectName(QStringLiteral("stemRepairHistory"));
    auto* historyHeader = new QHBoxLayout();
    historyHeader->setSpacing(8);
    auto* clock = new StemStateSymbol(historyPanel);
    clock->name = QStringLiteral("clock.arrow.circlepath");
    clock->accent = true;
    historyHeader->addWidget(clock);
    historyHeader->addWidget(caption(QStringLiteral("REPAIR HISTORY"), historyPanel));
    historyCount_ = new StemPassBadge(true, historyPanel);
    historyHeader->addWidget(historyCount_);
    historyHeader->addWidget(new kit::TextLabel(QStringLiteral("Newest first"),
                                                kit::kitFont(Theme::Typography::supporting), Theme::textDim,
                                                historyPanel));
    historyHeader->addStretch(1);
    historyColumn->addLayout(historyHeader);
    historyList_ = new QVBoxLayout();
    historyList_->setSpacing(10);
    historyColumn->addLayout(historyList_);
    history_ = historyPanel;
    column->addWidget(history_);
    column->addStretch(1);

    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        switch (prop) {
        case document::DocProp::stems:
        case document::DocProp::stemRepairDraft:
        case document::DocProp::stemRepairBusy:
        case document::DocProp::stemRepairError:
        case document::DocProp::stemRepairPreview:
        case document::DocProp::stemWaves:
        case document::DocProp::stemDurations: refresh(); break;
        default: break;
        }
    });
    display(stem);
}

StemRepairTab::~StemRepairTab() {
    // The waveform lets go of the readings before they go (it is deleted after the members).
    wave_->setPlayer(nullptr);
}

void StemRepairTab::setCommands(StemRepairCommands commands) {
    commands_ = std::move(commands);
    refresh();
}

void StemRepairTab::display(const model::Stem& stem) {
    stem_ = stem;
    refresh();
}

void StemRepairTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The waveform belongs to the file the stem plays now.
    waveSource_ = stem_.url.toString();
    model_.ensureStemWave(stem_);
}

model::StemRepair StemRepairTab::draft() const { return model_.stemRepair(stem_); }

QStringList StemRepairTab::statusLines() const {
    QStringList out{line1_->text(), line2_->text()};
    if (!scopeLine_->isHidden()) out << scopeLine_->text();
    if (!error_->isHidden()) out << error_->text();
    return out;
}

QString StemRepairTab::passageHint() const { return hint_->text(); }

QString StemRepairTab::mainsCaption() const { return mainsCaption_->text(); }

QString StemRepairTab::monitorLevelLine() const { return levelLine_->text(); }

QString StemRepairTab::monitorDetailLine() const { return detailLine_->text(); }

void StemRepairTab::refresh() {
    const auto& stems = model_.stems();
    const auto at = std::find_if(stems.begin(), stems.end(), [this](const model::Stem& s) { return s.id == stem_.id; });
    index_ = at == stems.end() ? -1 : int(at - stems.begin());
    if (at != stems.end()) stem_ = *at;
    if (isVisible() && waveSource_ != stem_.url.toString()) {
        waveSource_ = stem_.url.toString();
        model_.ensureStemWave(stem_);
    }

    const model::StemRepair d = draft();
    const bool busy = model_.stemRepairBusy().count(stem_.id) > 0;
    const auto& preview = model_.stemRepairPreview();
    const bool previewing = preview && preview->stemID == stem_.id;
    auto& processes = model_.work().stemRepairProcesses();
    const bool stoppable =
        busy && (processes.count(stem_.id) > 0 || model_.stemPreviewStemID() == std::optional<model::Uuid>(stem_.id));
    StemRepairFacts facts;
    facts.name = QString::fromStdString(stem_.name);
    facts.busy = busy;
    facts.engaged = !d.engaged().empty();
    facts.passage = stemDraftHasPassage(d);
    facts.repaired = stemRepaired(stem_);
    facts.previewing = previewing;
    facts.stoppable = stoppable;
    facts.canApply = bool(commands_.apply);
    const StemRepairLook look = stemRepairLook(facts);

    // Passage panel.
    selection_->setLook(scopeLook(QStringLiteral("Selection"), QStringLiteral("selection.pin.in.out"), facts.passage));
    whole_->setLook(scopeLook(QStringLiteral("Whole Stem"), QStringLiteral("rectangle.expand.vertical"), !facts.passage));
    kit::tip(selection_, facts.passage
                             ? QStringLiteral("Drag the middle to move the passage; drag either edge to resize it.")
                             : QStringLiteral("Drag across the waveform to define a passage."));
    kit::tip(whole_, QStringLiteral("Repair ") + facts.name + QStringLiteral(" from beginning to end."));
    hint_->setText(QString::fromStdString(d.regionLabel()));
    hint_->setColor(facts.passage ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::textDim);
    const auto waves = model_.stemWaves();  // a copy
    const auto wave = waves.find(stem_.id);
    viz::WaveformSamples samples;
    if (wave != waves.end()) samples.samples = wave->second.mono();
    if (!(samples == wave_->samples())) wave_->setSamples(samples);
    const auto durations = model_.stemDurations();
    const auto duration = durations.find(stem_.id);
    viz::RepairRegionOverlay::Inputs inputs;
    inputs.selectionStart = d.regionStart;
    inputs.selectionEnd = d.regionEnd;
    inputs.duration = duration != durations.end() ? duration->second : model_.realtimePlayer().duration();
    overlay_->setInputs(inputs);
    box_->setEnabled(!busy);
    fade(box_, look.passageOpacity);

    // Tools panel.
    toolGrid_->setEnabled(!busy);
    fade(toolGrid_, busy ? 0.5 : 1.0);
    mains_->setVisible(stemMainsRowShown(d));
    mains_->setEnabled(!busy);
    mainsChoice_->setSelection(QVariant(d.humBaseHz));
    mainsCaption_->setText(stemMainsCaption(d));

    // Status panel.
    stateSymbol_ = look.stateSymbol;
    auto* symbol = static_cast<StemStateSymbol*>(symbol_);
    symbol->name = look.stateSymbol;
    symbol->accent = look.stateAccent;
    symbol->update();
    borderAlpha_ = look.borderAlpha;
    static_cast<StemStatusSurface*>(status_)->borderAlpha = look.borderAlpha;
    status_->update();
    const StemRepairStatusTexts texts = stemRepairStatusTexts(
        facts, d.engaged(), QString::fromStdString(d.summary()), int(stem_.repairHistory.size()));
    line1_->setText(texts.headline);
    line2_->setText(texts.subline);
    scopeLine_->setText(texts.scopeHint);
    scopeLine_->setVisible(!texts.scopeHint.isEmpty());
    // Monitor area: the choice of signal and the readouts while this stem's preview exists.
    monitorIdle_->setVisible(!previewing);
    monitorRow_->setVisible(previewing);
    if (previewing) {
        const auto& words = model::EnumWords<model::StemPreviewMonitor>::words;
        const auto& word = words[size_t(preview->monitoring)];
        monitorChoice_->setSelection(QVariant(QString::fromUtf8(word.data(), qsizetype(word.size()))));
        const bool removes = stemPreviewRemovesSomething(preview->removedDB, preview->removedBelowStemDB);
        levelLine_->setText(stemPreviewLevelLine(preview->removedDB, preview->removedBelowStemDB, facts.name));
        levelLine_->setColor(removes ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::Semantic::warningInk);
        detailLine_->setText(stemPreviewDetailLine(
            busy, removes, preview->monitoring == model::StemPreviewMonitor::removed,
            stemPreviewScopeLabel(preview->renderedRange.start, preview->renderedRange.end)));
    }
    const auto errors = model_.stemRepairError();
    const auto error = errors.find(stem_.id);
    error_->setVisible(error != errors.end() && !error->second.empty());
    error_->setText(error != errors.end() ? QString::fromStdString(error->second) : QString());

    StemCapsule::Look p;
    p.text = look.previewLabel;
    p.symbol = look.previewSymbol;
    p.spinner = busy;
    p.symbolSize = 10;
    p.minWidth = 76;
    p.weight = QFont::Bold;
    p.opacity = look.previewOpacity;
    preview_->setLook(p);
    preview_->setEnabled(look.previewEnabled);
    kit::tip(preview_, look.previewTooltip);

    StemCapsule::Look c;
    c.text = QStringLiteral("Cancel");
    c.symbol = QStringLiteral("xmark");
    c.symbolSize = 10;
    c.ink = Theme::Semantic::warningInk;
    cancel_->setLook(c);
    cancel_->setVisible(look.cancelShown);
    kit::tip(cancel_, QStringLiteral("Stop this repair render. The stem remains unchanged."));

    StemCapsule::Look u;
    u.text = QStringLiteral("Undo Last");
    u.symbol = QStringLiteral("arrow.uturn.backward");
    u.symbolSize = 10;
    undo_->setLook(u);
    undo_->setVisible(look.undoShown);
    kit::tip(undo_, look.undoTooltip);

    revert_->setVisible(look.revertShown);
    kit::tip(revert_, QStringLiteral("Remove every repair pass and restore the file you dropped."));

    StemCapsule::Look a;
    a.text = look.applyLabel;
    a.ink = Theme::selectedAccentInk;
    a.accentGradient = true;
    a.minWidth = 136;
    a.opacity = look.applyOpacity;
    apply_->setLook(a);
    apply_->setEnabled(look.applyEnabled);
    applyReason_ = look.applyReason;
    apply_->setAccessibleDescription(look.applyReason);
    kit::tip(apply_, look.applyTooltip);

    grid_->setStem(stem_);
    bench_->setStem(stem_);
    refreshHistory(busy);
}

void StemRepairTab::refreshHistory(bool busy) {
    const auto& records = stem_.repairHistory;
    history_->setVisible(!records.empty());
    fade(history_, busy ? 0.55 : 1.0);
    historyCount_->setText(QString::number(records.size()));
    if (historyRows_.size() != records.size()) {
        for (const HistoryRow& row : historyRows_) delete row.row;
        historyRows_.clear();
        for (auto record = records.rbegin(); record != records.rend(); ++record) {
            HistoryRow row;
            row.row = new kit::StemPanelSurface(10.0, history_);
            auto* line = new QHBoxLayout(row.row);
            line->setContentsMargins(10, 8, 10, 8);
            line->setSpacing(10);
            row.position = new StemPassBadge(false, row.row);
            line->addWidget(row.position);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            row.summary = new kit::TextLabel(QString(), kit::kitFont(10.5, QFont::Bold), Theme::textPrimary, row.row);
            row.scope = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::Normal), Theme::textDim, row.row);
            row.time = new kit::TextLabel(QString(), kit::kitFont(8.5, QFont::DemiBold),
                                          {Theme::textDim.dark.withAlpha(Theme::textDim.dark.a * 0.75),
                                           Theme::textDim.light.withAlpha(Theme::textDim.light.a * 0.75)},
                                          row.row);
            row.time->setTabularDigits(true);
            texts->addWidget(row.summary);
            texts->addWidget(row.scope);
            texts->addWidget(row.time);
            line->addLayout(texts, 1);
            row.tag = new kit::TextLabel(QString(), kit::kitFont(8.0, QFont::Black), Theme::textDim, row.row);
            line->addWidget(row.tag);
            row.actions = new ui::stems::StemRepairHistoryActions(model_, stem_, *record, row.row);
            line->addWidget(row.actions);
            historyList_->addWidget(row.row);
            historyRows_.push_back(row);
        }
    }
    for (size_t i = 0; i < historyRows_.size(); ++i) {
        const size_t stored = records.size() - 1 - i;  // rows run newest first
        const model::StemRepairRecord& record = records[stored];
        HistoryRow& row = historyRows_[i];
        row.position->setText(QString::number(stored + 1));
        row.position->setFilled(i == 0);
        const QString summary = QString::fromStdString(record.repair.summary());
        row.summary->setText(summary.isEmpty() ? QStringLiteral("Repair pass") : summary);
        row.scope->setText(stemDraftHasPassage(record.repair)
                               ? QStringLiteral("Applied to ") + QString::fromStdString(record.repair.regionLabel())
                               : QStringLiteral("Applied to the whole stem"));
        // The time of day in the user's short style; the date is left out.
        const auto millis = qint64(std::llround(record.appliedAt.unixSeconds() * 1000.0));
        row.time->setText(QLocale().toString(QDateTime::fromMSecsSinceEpoch(millis).time(), QLocale::ShortFormat));
        const bool on = record.enabled.value_or(true);
        row.tag->setText(!on ? QStringLiteral("BYPASSED") : i == 0 ? QStringLiteral("CURRENT") : QString());
        row.tag->setColor(on ? Theme::positive : Theme::textDim);
        row.tag->setTracking(on ? 0.6 : 0.0);
        row.actions->setStem(stem_);
        row.actions->setRecord(record);
        row.actions->setEnabled(!busy);
    }
}

std::vector<ui::stems::StemRepairHistoryActions*> StemRepairTab::historyActions() const {
    std::vector<ui::stems::StemRepairHistoryActions*> out;
    for (const HistoryRow& row : historyRows_) out.push_back(row.actions);
    return out;
}

std::vector<StemRepairTab::HistoryRowText> StemRepairTab::historyRows() const {
    std::vector<HistoryRowText> out;
    for (const HistoryRow& row : historyRows_) {
        out.push_back({row.position->text(), row.summary->text(), row.tag->text(), row.position->filled()});
    }
    return out;
}

QString StemRepairTab::historyCount() const { return historyCount_->text(); }

}  // namespace velmar::ui::studio::stems
