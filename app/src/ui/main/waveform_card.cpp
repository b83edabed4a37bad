#include "ui/main/waveform_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/fade_controls.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/refresher.h"
#include "ui/main/window_header.h"
#include "ui/viz/repair_minimap_view.h"

namespace velmar::ui::main {

using kit::Glyphs;
using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

WaveformCanvasActions waveformCanvasActions(WaveformCardModel& card) {
    WaveformCanvasActions a;
    a.openAudio = [&card] { card.openAudio(); };
    a.seek = [&card](double fraction) { card.seek(fraction); };
    a.toggleChannelMute = [&card](model::OutputChannelMute side) { card.toggleChannelMute(side); };
    a.checkpoint = [&card] { card.checkpoint(); };
    a.editFade = [&card](kit::FadeEnvelopeOverlay::Handle handle, double value) { card.editFade(handle, value); };
    a.zoomRepair = [&card](double factor, double pivot) { card.zoomRepair(factor, pivot); };
    a.panRepair = [&card](double fraction) { card.panRepair(fraction); };
    a.setRepairSelection = [&card](double start, double end) { card.setRepairSelection(start, end); };
    a.seekRepair = [&card](double seconds) { card.seekRepair(seconds); };
    a.writeSpectralSelection = [&card](double start, double end, double low, double high, double amount) {
        card.writeSpectralSelection(start, end, low, high, amount);
    };
    a.repairZoomActive = [&card] {
        const WaveformCanvasInputs in = card.inputs().canvas;
        return in.repairMode && in.auditioningMastered;
    };
    return a;
}

// ---------------------------------------------------------------------------------------------

const QString RepairModeToggle::TIP = QStringLiteral(
    "Restoration tools (Mastered only). Stays engaged if you A/B Original or Reference, then returns when you come "
    "back to Mastered.");

RepairModeToggle::RepairModeToggle(QWidget* parent) : KitButtonBase(parent) {
    setObjectName(QStringLiteral("repairModeToggle"));
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Repair"));
    setKeyboardFocusable(true);
    kit::tip(this, TIP);
}

void RepairModeToggle::setState(bool repairMode, bool auditioningMastered) {
    setEnabled(auditioningMastered);
    if (on_ == repairMode) return;
    on_ = repairMode;
    update();
}

QSizeF RepairModeToggle::contentSize() const {
    const QFontMetricsF metrics(kitFont(10, QFont::Bold));
    return {10 + 11 + 5 + metrics.horizontalAdvance(QStringLiteral("Repair")) + 10, 28};
}

void RepairModeToggle::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Its own 0.42 while another source is heard (the kit's disabled look is not this switch's).
    if (!isEnabled()) painter.setOpacity(0.42);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    painter.setPen(QPen(on_ ? Theme::accent.toQColor() : Theme::stroke.resolve(), 1.0));
    painter.setBrush(on_ ? Theme::accent.withAlpha(0.2).toQColor() : Theme::lift(0.045).resolve());
    painter.drawRoundedRect(shape, radius, radius);
    const QColor ink = on_ ? Theme::textPrimary.resolve() : Theme::textSecondary.resolve();
    Glyphs::paint(painter, QRectF(rect.left() + 10, rect.center().y() - 5.5, 11, 11), QStringLiteral("bandage"), ink);
    painter.setFont(kitFont(10, QFont::Bold));
    painter.setPen(ink);
    painter.drawText(rect.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Repair"));
}

// ---------------------------------------------------------------------------------------------

const QString WaveformWorkspaceToggle::EXPAND_TIP =
    QStringLiteral("Expand the waveform workspace to restore the full waveform, fades, and trim controls.");
const QString WaveformWorkspaceToggle::COMPACT_TIP = QStringLiteral(
    "Compact the waveform workspace to bring the mastering controls closer without changing playback or edits.");

WaveformWorkspaceToggle::WaveformWorkspaceToggle(QWidget* parent) : KitButtonBase(parent) {
    setObjectName(QStringLiteral("waveformWorkspaceToggle"));
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Waveform workspace"));
    setKeyboardFocusable(true);
    tip_ = kit::tip(this, tipText());
}

void WaveformWorkspaceToggle::setState(bool compact, bool storedCompact, bool repairMode) {
    setEnabled(!repairMode);
    if (compact_ == compact && storedCompact_ == storedCompact) return;
    compact_ = compact;
    storedCompact_ = storedCompact;
    tip_->setText(tipText());
    updateGeometry();
    update();
}

QString WaveformWorkspaceToggle::text() const {
    return compact_ ? QStringLiteral("Edit waveform") : QStringLiteral("Close editor");
}
QString WaveformWorkspaceToggle::symbol() const {
    return compact_ ? QStringLiteral("arrow.up.left.and.arrow.down.right")
                    : QStringLiteral("arrow.down.right.and.arrow.up.left");
}
QString WaveformWorkspaceToggle::tipText() const { return storedCompact_ ? EXPAND_TIP : COMPACT_TIP; }
QString WaveformWorkspaceToggle::accessibleValue() const {
    return compact_ ? QStringLiteral("Compact") : QStringLiteral("Expanded");
}

QSizeF WaveformWorkspaceToggle::contentSize() const {
    const QFontMetricsF metrics(kitFont(10, QFont::Bold));
    return {10 + 11 + 5 + metrics.horizontalAdvance(text()) + 10, 28};
}

void WaveformWorkspaceToggle::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::lift(0.045).resolve());
    painter.drawRoundedRect(shape, radius, radius);
    const QColor ink = compact_ ? Theme::positive.resolve() : Theme::textSecondary.resolve();
    Glyphs::paint(painter, QRectF(rect.left() + 10, rect.center().y() - 5.5, 11, 11), symbol(), ink);
    painter.setFont(kitFont(10, QFont::Bold));
    painter.setPen(ink);
    painter.drawText(rect.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---------------------------------------------------------------------------------------------

namespace {

// A view another subsystem provides (the passage editor bar, the repair overview strip, the
// restoration tools): an empty placeholder of the given height that later work replaces.
QWidget* waveformCardStandIn(const QString& name, int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    w->hide();
    return w;
}

// The detached-repair notice's card and the inline repair card: a rounded fill with a hairline.
class WaveformCardInnerSurface final : public QWidget {
public:
    WaveformCardInnerSurface(double radius, bool emphasized, QWidget* parent)
        : QWidget(parent), radius_(radius), emphasized_(emphasized) {
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
        painter.setBrush(emphasized_ ? Theme::cardStrong.resolve() : Theme::moduleFill.resolve());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    double radius_;
    bool emphasized_;
};

}  // namespace

const QString WaveformCard::MINIMAP_TIP = QStringLiteral(
    "Overview of the whole track. Drag the highlighted window to pan, drag its edges to zoom, or click to jump. Over "
    "the waveform: hold Ctrl and scroll to zoom, two-finger swipe to pan.");
const QString WaveformCard::FADES_REASON =
    QStringLiteral("Fade and trim are available on the Mastered source outside Repair.");

WaveformCard::WaveformCard(WaveformCardModel& model, ListeningParts parts, QWidget* parent)
    : QWidget(parent), model_(model), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("waveformCard"));
    setAccessibleName(QStringLiteral("Waveform"));
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<Refresher>([this] { refresh(); });

    column_ = new QVBoxLayout(this);

    // Top strip.
    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("waveformTopStrip"));
    strip_->setMinimumHeight(24);
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    listening_ = new TextLabel(QStringLiteral("LISTENING"), kitFont(Theme::Typography::control), Theme::textDim, strip_);
    listening_->setTracking(0.55);
    badge_ = new FileBadge(strip_);
    row->addWidget(listening_, 0, Qt::AlignVCenter);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addStretch(1);
    if (parts_.makeOutputPicker) picker_ = parts_.makeOutputPicker(strip_);
    if (parts_.makeInputMini) inputMini_ = parts_.makeInputMini(strip_);
    repairToggle_ = new RepairModeToggle(strip_);
    if (parts_.makeToolsMenu) tools_ = parts_.makeToolsMenu(strip_);
    workspaceToggle_ = new WaveformWorkspaceToggle(strip_);
    for (QWidget* w : {picker_, inputMini_, static_cast<QWidget*>(repairToggle_), tools_,
                       static_cast<QWidget*>(workspaceToggle_)}) {
        if (w) row->addWidget(w, 0, Qt::AlignVCenter);
    }
    connect(repairToggle_, &QAbstractButton::clicked, this, [this] {
        model_.setRepairMode(!model_.inputs().canvas.repairMode);
    });
    connect(workspaceToggle_, &QAbstractButton::clicked, this, [this] {
        model_.setCompactWaveformWorkspace(!model_.inputs().canvas.storedCompact);
    });
    column_->addWidget(strip_);

    canvas_ = new WaveformCanvas(parts_.readings, waveformCanvasActions(model_), this);
    if (parts_.makeRepairToolbar) canvas_->setRepairToolbarContent(parts_.makeRepairToolbar(canvas_->repairToolbar()));
    column_->addWidget(canvas_);
    canvas_->setNoteMarkersModel(parts_.noteMarkers);
    passageBar_ = parts_.makePassageEditorBar ? parts_.makePassageEditorBar(this)
                                              : waveformCardStandIn(QStringLiteral("passageEditorBar"), 36, this);
    if (parts_.makePassageLayer) canvas_->setPassageLayerContent(parts_.makePassageLayer(canvas_));
    column_->addWidget(passageBar_);
    minimap_ = new viz::RepairMinimapView([this](double start, double end) { model_.setRepairView(start, end); }, this);
    minimap_->setToolTip(MINIMAP_TIP);
    minimap_->hide();
    // Over the minimap the wheel zooms and pans as over the waveform; clicks and drags pass.
    minimap_->installEventFilter(new RepairScrollCatcher(
        [this] {
            const WaveformCanvasInputs c = model_.inputs().canvas;
            return c.repairMode && c.auditioningMastered;
        },
        [this](double factor, double pivot) { model_.zoomRepair(factor, pivot); },
        [this](double fraction) { model_.panRepair(fraction); }, minimap_));
    column_->addWidget(minimap_);

    // The repair listening console exists only in the detached repair workspace.
    if (model_.inputs().canvas.detachedRepair && parts_.readings && parts_.transport && parts_.comparison) {
        console_ = new RepairListeningConsole(model_, parts_, this);
        column_->addWidget(console_);
    }

    // Accessory panel.
    auto* accessory = new QWidget(this);
    accessory->setObjectName(QStringLiteral("waveformAccessoryPanel"));
    auto* panel = new QVBoxLayout(accessory);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    noticeCard_ = new WaveformCardInnerSurface(16, false, accessory);
    auto* noticeRow = new QHBoxLayout(noticeCard_);
    noticeRow->setContentsMargins(20, 20, 20, 20);
    notice_ = new DetachedToolNotice(
        QStringLiteral("Repair Workbench"), [this] { model_.showRepairWindow(); }, [this] { model_.returnRepairHere(); },
        noticeCard_);
    noticeRow->addWidget(notice_);
    panel->addWidget(noticeCard_);
    if (parts_.makeRepairPanel) {
        // The repair tools panel brings its own cards.
        inlineRepair_ = new QWidget(accessory);
        inlineRepair_->setObjectName(QStringLiteral("inlineRepairArea"));
        auto* repairColumn = new QVBoxLayout(inlineRepair_);
        repairColumn->setContentsMargins(0, 0, 0, 0);
        repairPanel_ = parts_.makeRepairPanel(inlineRepair_);
        repairColumn->addWidget(repairPanel_);
    } else {
        inlineRepair_ = new WaveformCardInnerSurface(18, true, accessory);
        inlineRepair_->setObjectName(QStringLiteral("inlineRepairArea"));
        auto* repairColumn = new QVBoxLayout(inlineRepair_);
        repairColumn->setContentsMargins(18, 18, 18, 18);
        repairColumn->setSpacing(16);
        unavailable_ = new TextLabel(QStringLiteral("Repair tools work on the Mastered source."),
                                     kitFont(Theme::Typography::supporting), Theme::textSecondary, inlineRepair_);
        unavailable_->setWrapping(true);
        repairColumn->addWidget(unavailable_);
    }
    panel->addWidget(inlineRepair_);
    if (parts_.makeFadeControls) {
        fades_ = parts_.makeFadeControls(accessory);
        panel->addWidget(fades_);
    }
    column_->addWidget(accessory);

    connect(&model_, &WaveformCardModel::stateChanged, this, [this] { refresher_->request(); });
    refresh();
}

WaveformCard::~WaveformCard() = default;

void WaveformCard::flush() { refresher_->flush(); }

void WaveformCard::refresh() {
    const WaveformCardInputs in = model_.inputs();
    const WaveformCanvasInputs& c = in.canvas;

    // The heard source changed since the last look (never on the first one).
    if (lastSource_ && *lastSource_ != c.playbackSource) {
        if (c.playbackSource == model::PlaybackSource::mastered) {
            if (c.repairMode) model_.refreshRepairZoomWave();
        } else if (c.repairPreviewActive || in.repairPreviewRendering) {
            model_.stopRepairPreviewKeepingFile();
        }
    }
    lastSource_ = c.playbackSource;

    column_->setSpacing(c.compact ? 6 : 14);
    const int pad = c.compact ? 12 : 18;
    column_->setContentsMargins(pad, pad, pad, pad);

    listening_->setVisible(c.compact);
    // The badge hides itself without a name; the compact strip has none at all.
    badge_->setFileName(c.compact ? std::nullopt : in.fileName);
    repairToggle_->setState(c.repairMode, c.auditioningMastered);
    workspaceToggle_->setState(c.compact, c.storedCompact, c.repairMode);

    canvas_->setInputs(c);
    passageBar_->setVisible(c.auditionEditorActive);
    const bool minimapShown = c.auditioningMastered && c.repairMode && !c.displayWave.mono().empty();
    minimap_->setVisible(minimapShown);
    if (minimapShown) {
        viz::RepairMinimapView::Inputs m;
        m.peaks = c.displayWave.mono();
        m.viewStart = c.repairViewStart;
        m.viewEnd = c.repairViewEnd;
        m.minSpan = c.duration <= 0.001 ? 5.0 : std::max(0.005 / c.duration, 0.00001);
        if (c.duration > 0.0 && c.repairSelectionStart && c.repairSelectionEnd) {
            m.selectionStart = *c.repairSelectionStart / c.duration;
            m.selectionEnd = *c.repairSelectionEnd / c.duration;
        }
        m.height = 34.0;
        minimap_->setInputs(std::move(m));
        minimap_->setContentsMargins(0, 0, c.compact ? 0 : 40, 0);
    }

    const bool inlineRepair = c.repairMode && !in.repairToolDetached;
    noticeCard_->setVisible(!c.detachedRepair && c.repairMode && in.repairToolDetached);
    inlineRepair_->setVisible(inlineRepair);
    // The restoration tools column lands later; until then the area says why it is empty only when
    // another source is heard.
    if (unavailable_) unavailable_->setVisible(inlineRepair && !c.auditioningMastered);
    if (fades_) {
        const bool available = c.auditioningMastered && !c.repairMode;
        fades_->setVisible(!c.compact);
        fades_->setUnavailableReason(available ? std::nullopt : std::optional<QString>(FADES_REASON));
    }
}

void WaveformCard::setDropTargeted(bool targeted) {
    if (dropTargeted_ == targeted) return;
    dropTargeted_ = targeted;
    update();
}

void WaveformCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the shape, whatever its width.
    const double line = dropTargeted_ ? 1.5 : 1.0;
    const QRectF shape = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::cardFill.resolve());
    painter.drawRoundedRect(shape, 22, 22);
    QColor border = dropTargeted_ ? Theme::accent.toQColor() : Theme::stroke.resolve();
    if (dropTargeted_) border.setAlphaF(border.alphaF() * 0.7);
    painter.setPen(QPen(border, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, 22, 22);
}

}  // namespace velmar::ui::main
