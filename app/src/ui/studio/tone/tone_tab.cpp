#include "ui/studio/tone/tone_tab.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/window_header.h"
#include "ui/main/workspace_enums.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/spectrum_match_panel.h"
#include "ui/studio/tone/stereo_stem_eq_card.h"
#include "ui/studio/tone/tone_processing_content.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::tone {

using kit::ColorScheme;
using kit::Theme;
using main::ProcessingTab;
using main::StateMember;

double toneStandardPlotHeight(double viewport, bool focus) {
    const double offset = focus ? -285.0 : -390.0;
    const double cap = focus ? 460.0 : 340.0;
    return std::min(std::max(viewport + offset, 230.0), cap);
}

namespace {

// The label's room: 18 points either side of the symbol and the title, 8 above and below.
QSizeF tone_switch_size(bool stemEQ) {
    const QString title = stemEQ ? QStringLiteral("Stem EQ") : QStringLiteral("Mix EQ");
    const QFont font = kit::kitFont(Theme::Typography::control);
    const QFontMetricsF metrics(font);
    return QSizeF(18 + 14 + 6 + kit::keptAdvance(font, title) + 18, metrics.height() + 16);
}

EQPaintedButton* tone_switch_button(bool stemEQ, QWidget* parent) {
    auto* button = new EQPaintedButton(tone_switch_size(stemEQ), {}, parent);
    const QString title = stemEQ ? QStringLiteral("Stem EQ") : QStringLiteral("Mix EQ");
    button->setAccessibleName(title);
    button->setObjectName(stemEQ ? QStringLiteral("toneStemEQSwitch") : QStringLiteral("toneMixEQSwitch"));
    return button;
}

// The chosen editor's button eases into the accent look along the micro motion, as the choice
// itself does; the painter reads how far it has come.
void tone_paint_switch(EQPaintedButton* button, bool stemEQ, bool selected) {
    const QString title = stemEQ ? QStringLiteral("Stem EQ") : QStringLiteral("Mix EQ");
    const QString symbol = stemEQ ? QStringLiteral("waveform.badge.magnifyingglass") : QStringLiteral("slider.horizontal.3");
    button->setSelectedAnimated(selected);
    // Keyed, so the refresh that follows every edit leaves the button unpainted; the tint's motion
    // repaints it as it eases.
    const QString key = title + (selected ? QStringLiteral("|on") : QStringLiteral("|off"));
    button->setLook(tone_switch_size(stemEQ), key, [button, title, symbol](QPainter& p, const QRectF& r, ColorScheme scheme) {
        p.setRenderHint(QPainter::Antialiasing);
        const double tint = button->selectionTint();
        const double radius = r.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        p.fillPath(shape, eqBlend(Theme::lift(0.04).resolve(scheme), Theme::accent.withAlpha(0.2).toQColor(), tint));
        p.setPen(QPen(eqBlend(Theme::stroke.resolve(scheme), Theme::accent.withAlpha(0.65).toQColor(), tint), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        const QColor ink = Theme::textPrimary.resolve(scheme);
        kit::Glyphs::paint(p, QRectF(r.left() + 18, r.center().y() - 7, 14, 14), symbol, ink);
        p.setFont(kit::kitFont(Theme::Typography::control));
        p.setPen(ink);
        p.drawText(QRectF(r.left() + 38, r.top(), r.width() - 52, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    });
}

}  // namespace

ToneTab::ToneTab(document::AppModel& model, main::ContentController& controller, ToneAudioPicker pickAudio,
                 QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller), pickAudio_(std::move(pickAudio)) {
    setObjectName(QStringLiteral("toneTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    switcher_ = new QWidget(this);
    switcher_->setObjectName(QStringLiteral("toneEditorSwitcher"));
    auto* row = new QHBoxLayout(switcher_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* mix = tone_switch_button(false, switcher_);
    auto* stem = tone_switch_button(true, switcher_);
    mixButton_ = mix;
    stemButton_ = stem;
    // Which editor shows is window state: no undo step.
    connect(mix, &QAbstractButton::clicked, this, [this] { controller_.state().setShowStereoStemEQ(false); });
    connect(stem, &QAbstractButton::clicked, this, [this] { controller_.state().setShowStereoStemEQ(true); });
    row->addWidget(mix);
    row->addWidget(stem);
    row->addStretch(1);
    column->addWidget(switcher_);

    mixPage_ = new QWidget(this);
    mixPage_->setObjectName(QStringLiteral("toneMixEQ"));
    auto* mixColumn = new QVBoxLayout(mixPage_);
    mixColumn->setContentsMargins(0, 0, 0, 0);
    mixColumn->setSpacing(16);
    mixEQ_ = new ToneProcessingContent(model_, controller_, mixPage_);
    mixColumn->addWidget(mixEQ_);
    match_ = new SpectrumMatchPanel(model_, [this] { openReferenceFile(); }, mixPage_);
    mixColumn->addWidget(match_);
    column->addWidget(mixPage_);

    tools::ToolWindowStore* store = controller_.toolWindows();
    stemCard_ = new StereoStemEQCard(model_, store, false, this);
    column->addWidget(stemCard_);

    noticeCard_ = new kit::CardSurface(16.0, false, this);
    noticeCard_->setObjectName(QStringLiteral("toneStemEQDetachedNotice"));
    auto* noticeRow = new QHBoxLayout(noticeCard_);
    // The card surface keeps half its radius as its own inset: 20 points in all.
    noticeRow->setContentsMargins(12, 12, 12, 12);
    noticeRow->setSpacing(12);
    QPointer<tools::ToolWindowStore> guard(store);
    notice_ = new main::DetachedToolNotice(
        QStringLiteral("Stem EQ"),
        [guard] {
            if (guard) guard->show(tools::ToolWindow::stemEQ);
        },
        [guard] {
            if (guard) guard->close(tools::ToolWindow::stemEQ);
        },
        noticeCard_);
    noticeRow->addWidget(notice_);
    column->addWidget(noticeCard_);
    column->addStretch(1);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::showStereoStemEQ:
        case StateMember::selectedProcessingTab:
        case StateMember::workspaceViewportHeight:
        case StateMember::processorFocused:
        case StateMember::displayedWorkspaceMode:
        case StateMember::workspaceModeRaw:
            refresher_->request();
            break;
        default: break;
        }
    });
    if (store) connect(store, &tools::ToolWindowStore::openToolsChanged, this, [this] { refresher_->request(); });
    refresh();
}

ToneTab::~ToneTab() = default;

void ToneTab::flush() {
    refresher_->flush();
    mixEQ_->flush();
    match_->flush();
    stemCard_->flush();
}

void ToneTab::openReferenceFile() {
    if (!pickAudio_) return;
    const std::optional<std::string> chosen = pickAudio_(QStringLiteral("Choose a finished song for comparison"), QStringLiteral("Load Reference"));
    if (chosen && !chosen->empty()) model_.loadReference(*chosen);
}

void ToneTab::refresh() {
    const main::MainWindowState& state = controller_.state();
    const bool stems = !model_.stems().empty();
    const bool stemChosen = state.showStereoStemEQ() && !stems;
    tools::ToolWindowStore* store = controller_.toolWindows();
    const bool detached = store && store->openTools().contains(tools::ToolWindow::stemEQ);
    editor_ = !stemChosen ? Editor::mixEQ : detached ? Editor::detachedNotice : Editor::stemEQ;
    switcher_->setVisible(!stems);
    tone_paint_switch(static_cast<EQPaintedButton*>(mixButton_), false, !state.showStereoStemEQ());
    tone_paint_switch(static_cast<EQPaintedButton*>(stemButton_), true, state.showStereoStemEQ());
    mixPage_->setVisible(editor_ == Editor::mixEQ);
    stemCard_->setVisible(editor_ == Editor::stemEQ);
    noticeCard_->setVisible(editor_ == Editor::detachedNotice);
    const ProcessingTab shown = main::displayedProcessingTab(state.selectedProcessingTab(), stems);
    stemCard_->setAnalyzerActive(editor_ == Editor::stemEQ && controller_.studioWorkspaceVisible() &&
                                 shown == ProcessingTab::tone);
    stemCard_->setPlotHeight(mixEQ_->plotHeight());
}

}  // namespace velmar::ui::tone
