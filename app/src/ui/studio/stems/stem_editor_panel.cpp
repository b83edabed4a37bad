#include "ui/studio/stems/stem_editor_panel.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/pills.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/view_transition.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/stems/stem_compression_section.h"
#include "ui/studio/stems/stem_confirmation.h"
#include "ui/studio/stems/stem_editor_chips.h"
#include "ui/studio/stems/stem_editor_rules.h"
#include "ui/studio/stems/stem_eq_section.h"
#include "ui/studio/stems/stem_repair_tab.h"
#include "ui/studio/stems/stem_resonance_section.h"
#include "ui/studio/stems/stem_saturation_section.h"
#include "ui/studio/stems/stems_rules.h"

namespace velmar::ui::studio::stems {

using kit::Theme;
using main::StateMember;
using main::StemEditorTab;

namespace {

// The panel's own fill, one per scheme.
constexpr kit::AdaptiveColor STEM_PANEL_FILL{{0.058, 0.054, 0.082, 1}, {0.988, 0.984, 0.996, 1}};
// How long the EQ's reset glides back to the default bands, seconds.
constexpr double STEM_EQ_RESET_GLIDE_SEC = 0.3;
// A click on a tab eases its button and its section in over 0.16 s.
constexpr kit::MotionToken STEM_TAB_SWITCH{kit::MotionToken::Curve::easeInOut, 0.16, 0, 0, 0};
// An editor opening under its row.
constexpr kit::MotionToken STEM_EDITOR_OPENING{kit::MotionToken::Curve::spring, 0, 0.28, 0.86, 0};

// The tab bar: the buttons in a capsule on a sunken fill.
class StemTabBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
        p.setBrush(Theme::sink(0.28).resolve());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

void closeStemAlert(QMessageBox*& alert, QObject* owner) {
    if (!alert) return;
    QMessageBox* closing = alert;
    alert = nullptr;
    closing->disconnect(owner);
    closing->close();
    closing->deleteLater();
}

}  // namespace

StemEditorPanel::StemEditorPanel(main::ContentController& controller, const model::Stem& stem, QWidget* parent)
    : QWidget(parent), controller_(controller), stem_(stem) {
    setObjectName(QStringLiteral("stemEditor"));
    document::AppModel& model = controller_.model();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* left = new QHBoxLayout();
    nameRow_ = left;
    left->setSpacing(10);
    name_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    name_->setTracking(0.55);
    left->addWidget(name_);
    info_ = new kit::InfoDot(QStringLiteral("PROCESSING ONE STEM"), {}, this);
    left->addWidget(info_);
    left->addStretch(1);
    header->addLayout(left, 1);

    auto* bar = new StemTabBar(this);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(3, 3, 3, 3);
    buttons->setSpacing(4);
    for (const StemEditorTab tab : stemEditorTabs()) {
        auto* button = new StemEditorChip(bar);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            // View state only; the model is not touched. Only a click animates: a tab set any
            // other way shows at once.
            auto tabs = controller_.state().stemEditorTab();
            tabs[stem_.id] = tab;
            clickedTab_ = true;
            controller_.state().setStemEditorTab(tabs);
            clickedTab_ = false;
        });
        tabs_.push_back(button);
        buttons->addWidget(button);
    }
    header->addWidget(bar, 0);

    auto* right = new QHBoxLayout();
    right->setSpacing(8);
    right->addStretch(1);
    reset_ = new StemEditorChip(this);
    reset_->setObjectName(QStringLiteral("stemResetChip"));
    StemChipLook look;
    look.label = QStringLiteral("Reset");
    look.font = kit::kitFont(Theme::Typography::control);
    look.ink = Theme::textSecondary;
    look.fill = Theme::lift(0.05);
    look.border = Theme::stroke;
    look.padX = 11;
    look.padY = 5;
    reset_->setLook(look);
    connect(reset_, &QAbstractButton::clicked, this,
            [this] { controller_.state().setPendingStemReset(main::StemResetRequest{stem_.id, tab_}); });
    right->addWidget(reset_);
    header->addLayout(right, 1);
    column->addLayout(header);

    eq_ = new StemEQSection(controller_, this);
    column->addWidget(eq_);
    compressionBox_ = new kit::StemPanelSurface(14.0, this);
    auto* compressionLayout = new QHBoxLayout(compressionBox_);
    compressionLayout->setContentsMargins(16, 16, 16, 16);
    compression_ = new StemCompressionSection(model, compressionBox_);
    compressionLayout->addWidget(compression_);
    column->addWidget(compressionBox_);
    resonance_ = new StemResonanceSection(controller_, stem, this);
    column->addWidget(resonance_);
    saturationBox_ = new kit::StemPanelSurface(14.0, this);
    auto* saturationLayout = new QVBoxLayout(saturationBox_);
    saturationLayout->setContentsMargins(16, 16, 16, 16);
    saturationLayout->setSpacing(12);
    saturation_ = new StemSaturationSection(model, saturationBox_);
    saturationLayout->addWidget(saturation_);
    column->addWidget(saturationBox_);
    repair_ = new StemRepairTab(controller_, stem, this);
    // The tab's passes run through the stem repair model.
    document::AppModel* app = &model;
    repair_->setCommands({[app](int index) { app->applyStemRepair(index); },
                          [app](const velmar::model::Stem& target) { app->cancelStemRepair(target); },
                          [app](int index) { app->undoLastStemRepair(index); }});
    column->addWidget(repair_);
    for (size_t i = 0; i < sectionFades_.size(); ++i)
        sectionFades_[i] = std::make_unique<kit::ViewTransition>(sectionBox(stemEditorTabs()[i]));
    opening_ = std::make_unique<kit::ViewTransition>(this);

    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::stemEditorTab:
        case StateMember::disabledStemAnalyzers:
        case StateMember::selectedStemBand:
        case StateMember::expandedStems:
        case StateMember::pendingStemReset:
        case StateMember::pendingStemRepairRevert: refresh(); break;
        default: break;
        }
    });
    connect(&model, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        switch (prop) {
        case document::DocProp::listeningStems:
        case document::DocProp::stemRepairDraft: refresh(); break;
        default: break;
        }
    });
    display(stem);
}

StemEditorPanel::~StemEditorPanel() {
    closeStemAlert(resetAlert_, this);
    closeStemAlert(revertAlert_, this);
}

StemEditorChip* StemEditorPanel::tabButton(StemEditorTab tab) const {
    const auto& all = stemEditorTabs();
    const auto at = std::find(all.begin(), all.end(), tab);
    return at == all.end() ? nullptr : tabs_[size_t(at - all.begin())];
}

bool StemEditorPanel::tabEngaged(StemEditorTab tab) const { return stemTabEngaged(stem_, tab); }

bool StemEditorPanel::resetOffered() const { return !reset_->isHidden(); }

QString StemEditorPanel::titleText() const { return name_->text(); }

QWidget* StemEditorPanel::sectionBox(StemEditorTab tab) const {
    switch (tab) {
    case StemEditorTab::eq: return eq_;
    case StemEditorTab::compression: return compressionBox_;
    case StemEditorTab::resonance: return resonance_;
    case StemEditorTab::saturation: return saturationBox_;
    case StemEditorTab::repair: return repair_;
    }
    return eq_;
}

void StemEditorPanel::openAlongSpring() {
    hide();
    opening_->insert(kit::Motion::Transition{}, STEM_EDITOR_OPENING);
}

double StemEditorPanel::opacity() const { return opening_->opacity(); }

double StemEditorPanel::sectionOpacity() const {
    const auto& all = stemEditorTabs();
    const auto at = std::find(all.begin(), all.end(), tab_);
    return at == all.end() ? 1.0 : sectionFades_[size_t(at - all.begin())]->opacity();
}

int StemEditorPanel::currentIndex() const {
    const auto stems = controller_.model().stems();
    for (size_t i = 0; i < stems.size(); ++i)
        if (stems[i].id == stem_.id) return int(i);
    // Gone: past the end, so every binding reads its fallback and writes nothing.
    return int(stems.size());
}

void StemEditorPanel::display(const model::Stem& stem) {
    stem_ = stem;
    refresh();
}

void StemEditorPanel::refresh() {
    document::AppModel& model = controller_.model();
    const main::MainWindowState& state = controller_.state();
    const auto found = state.stemEditorTab().find(stem_.id);
    const StemEditorTab shown = tab_;
    tab_ = found == state.stemEditorTab().end() ? StemEditorTab::eq : found->second;
    const bool animate = clickedTab_ && tab_ != shown;
    const int index = currentIndex();
    const QString name = QString::fromStdString(stem_.name);

    name_->setText(name.toUpper());
    if (name != infoName_) {
        // The info dot's first paragraph names the stem: a new dot for a new name.
        infoName_ = name;
        auto* dot = new kit::InfoDot(QStringLiteral("PROCESSING ONE STEM"), stemEditorHelpLines(name), this);
        delete nameRow_->replaceWidget(info_, dot);  // the item that held the old dot
        info_->hide();
        info_->deleteLater();
        info_ = dot;
    }

    for (size_t i = 0; i < tabs_.size(); ++i) {
        const StemEditorTab tab = stemEditorTabs()[i];
        const bool selected = tab == tab_;
        StemChipLook look;
        look.symbol = stemEditorTabSymbol(tab);
        look.symbolSize = 9.0;
        look.label = stemEditorTabLabel(tab);
        look.font = kit::kitFont(Theme::Typography::control);
        look.ink = selected ? Theme::selectedAccentInk : Theme::textPrimary;
        look.gradient = selected;
        look.fill = std::nullopt;
        look.border = selected ? Theme::selectedAccentStroke : kit::AdaptiveColor{{0, 0, 0, 0}, {0, 0, 0, 0}};
        look.padX = 11;
        look.padY = 6;
        look.dot = stemTabEngaged(stem_, tab);
        look.dotInk = selected ? Theme::selectedAccentInk : kit::AdaptiveColor{Theme::accent, Theme::accent};
        if (animate) tabs_[i]->setLook(look, STEM_TAB_SWITCH);
        else tabs_[i]->setLook(look);
        tabs_[i]->setCheckable(true);
        tabs_[i]->setChecked(selected);
        kit::tip(tabs_[i], stemEditorTabTooltip(tab, name));
    }

    const bool listening = model.listeningStems().count(stem_.id) > 0;
    const bool draftEdited = !(model.stemRepair(stem_) == document::AppModel::freshStemRepair());
    reset_->setVisible(stemSectionCanReset(stem_, tab_, listening, draftEdited));
    kit::tip(reset_, stemResetChipTooltip(tab_));

    for (size_t i = 0; i < sectionFades_.size(); ++i) {
        const StemEditorTab tab = stemEditorTabs()[i];
        QWidget* box = sectionBox(tab);
        if (tab != tab_) {
            box->hide();
        } else if (animate) {
            // The old section goes at once; the new one fades in where it stood.
            box->hide();
            sectionFades_[i]->insert(kit::Motion::Transition{}, STEM_TAB_SWITCH);
        } else {
            box->show();
        }
    }
    eq_->display(index, stem_);
    compression_->display(index, stem_);
    resonance_->display(stem_);
    saturation_->display(index, stem_);
    repair_->display(stem_);

    followResetAlert();
    followRevertAlert();
}

void StemEditorPanel::resetVisibleSection(int index, StemEditorTab tab) {
    document::AppModel& model = controller_.model();
    const auto stems = model.stems();
    const bool valid = index >= 0 && size_t(index) < stems.size();
    switch (tab) {
    case StemEditorTab::eq: model.resetStemEQSmoothly(index, STEM_EQ_RESET_GLIDE_SEC); return;
    case StemEditorTab::repair: model.resetStemRepairControls(stem_); return;
    case StemEditorTab::compression:
    case StemEditorTab::resonance:
    case StemEditorTab::saturation: break;
    }
    model.checkpoint();
    if (valid) {
        auto edited = stems;
        resetStemSection(edited[size_t(index)], tab);
        // One write of the stems: the model sees a single change.
        model.setStems(edited);
    }
    if (tab == StemEditorTab::resonance) model.stopResonanceListen(stem_);
}

void StemEditorPanel::followResetAlert() {
    const auto pending = controller_.state().pendingStemReset();
    const bool wanted = pending && pending->stem == stem_.id && pending->tab == tab_;
    if (!wanted) {
        closeStemAlert(resetAlert_, this);
        return;
    }
    const QString name = QString::fromStdString(stem_.name);
    if (resetAlert_) {
        resetAlert_->setInformativeText(stemResetWarning(name, tab_));
        return;
    }
    QPushButton* confirm = nullptr;
    QMessageBox* alert = stemConfirmation(this, QStringLiteral("stemResetAlert"), stemResetTitle(tab_),
                                          stemResetWarning(name, tab_), stemResetButton(tab_), &confirm);
    resetAlert_ = alert;
    const StemEditorTab tab = tab_;
    // Any way the alert closes clears the pending reset; only the destructive button resets first.
    connect(alert, &QMessageBox::finished, this, [this, alert, confirm, tab] {
        if (resetAlert_ != alert) return;
        resetAlert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == confirm) resetVisibleSection(currentIndex(), tab);
        controller_.state().setPendingStemReset(std::nullopt);
    });
    alert->open();
}

void StemEditorPanel::followRevertAlert() {
    const auto pending = controller_.state().pendingStemRepairRevert();
    if (!(pending && *pending == stem_.id)) {
        closeStemAlert(revertAlert_, this);
        return;
    }
    if (revertAlert_) return;
    QPushButton* confirm = nullptr;
    QMessageBox* alert =
        stemConfirmation(this, QStringLiteral("stemRevertAlert"), QStringLiteral("Revert All Repairs?"),
                         stemRevertMessage(QString::fromStdString(stem_.name)), QStringLiteral("Revert All"), &confirm);
    revertAlert_ = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, confirm] {
        if (revertAlert_ != alert) return;
        revertAlert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == confirm) controller_.model().revertStemRepair(currentIndex(), true);
        controller_.state().setPendingStemRepairRevert(std::nullopt);
    });
    alert->open();
}

void StemEditorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::stroke.resolve(), 1.0));
    p.setBrush(STEM_PANEL_FILL.resolve());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace velmar::ui::studio::stems
