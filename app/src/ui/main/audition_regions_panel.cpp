#include "ui/main/audition_passages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::ui::main {

using kit::Theme;
using model::AuditionRegion;

// ---- AuditionRegionsButton ----

AuditionRegionsButton::AuditionRegionsButton(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("auditionRegionsButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    chip_ = new kit::VelmarChip(QStringLiteral("Passages"), QStringLiteral("repeat"), kit::VelmarChipKind::quiet,
                                true, false, std::nullopt, false, this);
    row->addWidget(chip_);
    connect(chip_, &QAbstractButton::clicked, this, [this] {
        if (popup_ && popup_->isVisible()) {
            popup_->close();
        } else {
            showPopup();
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::auditionRegionChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        // Opening the editor puts the waveform in front.
        if (prop == settings::Prop::auditionEditorActive && model_.settings().auditionEditorActive() && popup_) {
            popup_->close();
        }
        if (prop == settings::Prop::activeAuditionRegionID) refresh();
    });
    refresh();
}

void AuditionRegionsButton::refresh() {
    const bool looping = model_.settings().activeAuditionRegionID().has_value();
    chip_->setTitle(looping ? QStringLiteral("Looping") : QStringLiteral("Passages"));
    chip_->setAccessibleName(QStringLiteral("Audition passages"));
    chip_->setAccessibleDescription(looping ? QStringLiteral("Loop on") : QStringLiteral("Loop off"));
    chip_->setEnabled(model_.inputURL().has_value());
}

QStringList AuditionRegionsButton::listedPassages() const {
    QStringList lines;
    for (const AuditionRegion& region : model_.settings().auditionRegions()) {
        lines << QString::fromStdString(region.name) + QStringLiteral("  ") + passage_geometry::spanText(region);
    }
    return lines;
}

AuditionRegionsPanel* AuditionRegionsButton::panel() const {
    return popup_ ? popup_->findChild<AuditionRegionsPanel*>() : nullptr;
}

void AuditionRegionsButton::showPopup() {
    if (!model_.inputURL()) return;
    if (popup_) popup_->deleteLater();
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("auditionRegionsPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAccessibleName(QStringLiteral("Audition passages"));
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AuditionRegionsPanel(model_, popup));
    popup->setFixedWidth(410);
    popup_ = popup;
    popup->adjustSize();
    popup->move(chip_->mapToGlobal(QPoint(0, chip_->height())));
    popup->show();
}

// ---- AuditionRegionsPanel ----

namespace {

kit::VelmarChip* passageChip(const QString& title, const std::optional<QString>& symbol, kit::VelmarChipKind kind,
                             QWidget* parent) {
    return new kit::VelmarChip(title, symbol, kind, true, true, std::nullopt, false, parent);
}

QLineEdit* passageField(const QString& placeholder, const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(name);
    return field;
}

}  // namespace

AuditionRegionsPanel::AuditionRegionsPanel(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("auditionRegionsPanel"));
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(new kit::GlyphView(QStringLiteral("repeat"), 17, kit::AdaptiveColor{Theme::textPrimary}, this));
    header->addWidget(new kit::TextLabel(QStringLiteral("Audition passages"), kit::kitFont(17, QFont::DemiBold),
                                         Theme::textPrimary, this));
    header->addStretch(1);
    endLoop_ = passageChip(QStringLiteral("End loop"), std::nullopt, kit::VelmarChipKind::quiet, this);
    connect(endLoop_, &QAbstractButton::clicked, this, [this] { endLoop(); });
    header->addWidget(endLoop_);
    column->addLayout(header);
    column->addWidget(new kit::TextLabel(QStringLiteral("Save a moment to revisit while shaping your master."),
                                         kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this));
    empty_ = new kit::TextLabel(
        QStringLiteral("Chorus, bass check, or a quiet passage \u2014 keep the moments that matter here."),
        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    empty_->setWrapping(true);
    column->addWidget(empty_);
    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("auditionRegionsList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    rows_->setAlignment(Qt::AlignTop);
    list_->setWidget(content);
    column->addWidget(list_);

    form_ = new QWidget(this);
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    name_ = passageField(QStringLiteral("Passage name"), QStringLiteral("Passage name"), form_);
    form->addWidget(name_);
    auto* times = new QHBoxLayout;
    times->setSpacing(12);
    for (auto [field, title] : {std::pair{&start_, QStringLiteral("Start")}, std::pair{&end_, QStringLiteral("End")}}) {
        auto* box = new QVBoxLayout;
        box->setSpacing(5);
        auto* label = new kit::TextLabel(title.toUpper(), kit::kitFont(Theme::Typography::control), Theme::textDim, form_);
        label->setTracking(0.55);
        box->addWidget(label);
        *field = passageField(QStringLiteral("0:00.0"), QStringLiteral("Passage ") + title, form_);
        connect(*field, &QLineEdit::textChanged, this, [this] { refresh(); });
        box->addWidget(*field);
        times->addLayout(box);
    }
    form->addLayout(times);
    form->addWidget(new kit::TextLabel(QStringLiteral("Minutes:seconds \u00B7 at least 0.25 seconds \u00B7 within the song"),
                                       kit::kitFont(10, QFont::Normal), Theme::textSecondary, form_));
    auto* formChips = new QHBoxLayout;
    auto* cancel = passageChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, form_);
    connect(cancel, &QAbstractButton::clicked, this, [this] { cancelForm(); });
    formChips->addWidget(cancel);
    formChips->addStretch(1);
    save_ = passageChip(QStringLiteral("Save passage"), std::nullopt, kit::VelmarChipKind::primary, form_);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    formChips->addWidget(save_);
    form->addLayout(formChips);
    column->addWidget(form_);

    creation_ = new QWidget(this);
    auto* creation = new QHBoxLayout(creation_);
    creation->setContentsMargins(0, 0, 0, 0);
    draw_ = passageChip(QStringLiteral("Draw on waveform"), QStringLiteral("waveform"), kit::VelmarChipKind::quiet, creation_);
    connect(draw_, &QAbstractButton::clicked, this, [this] { model_.beginAuditionEditing(std::nullopt); });
    creation->addWidget(draw_);
    creation->addStretch(1);
    new_ = passageChip(QStringLiteral("New passage at playhead"), QStringLiteral("plus"), kit::VelmarChipKind::quiet,
                       creation_);
    connect(new_, &QAbstractButton::clicked, this, [this] { newAtPlayhead(); });
    creation->addWidget(new_);
    column->addWidget(creation_);
    auto* foot = new kit::TextLabel(QStringLiteral("Saved with your session. Repair and export ranges stay "
                                                   "separate. Playback follows the song\u2019s trim."),
                                    kit::kitFont(10, QFont::Normal), Theme::textDim, this);
    foot->setWrapping(true);
    column->addWidget(foot);

    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, [this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::auditionRegions) rebuildRows();
        if (prop == settings::Prop::auditionRegions || prop == settings::Prop::activeAuditionRegionID) refresh();
    });
    rebuildRows();
    refresh();
}

void AuditionRegionsPanel::rebuildRows() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    listen_.clear();
    loop_.clear();
    loopIDs_.clear();
    menus_.clear();
    for (const AuditionRegion& region : model_.settings().auditionRegions()) {
        auto* row = new kit::ModuleSurface(10, Theme::insetWell, rows_->parentWidget());
        row->setObjectName(QStringLiteral("auditionRegionRow"));
        auto* line = new QHBoxLayout(row);
        // The icon buttons keep room for their focus ring: 6 above and below make a 56-point row.
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(8);
        auto* words = new QVBoxLayout;
        words->setSpacing(4);
        const QString name = QString::fromStdString(region.name);
        words->addWidget(new kit::TextLabel(name, kit::kitFont(Theme::Typography::action), Theme::textPrimary, row));
        auto* span = new kit::TextLabel(passage_geometry::spanText(region), kit::kitFont(Theme::Typography::supporting),
                                        Theme::textSecondary, row);
        span->setTabularDigits(true);
        words->addWidget(span);
        line->addLayout(words, 1);
        auto* listen = new kit::VelmarIconButton(QStringLiteral("Listen to ") + name, QStringLiteral("play.fill"), row);
        connect(listen, &QAbstractButton::clicked, this, [this, region] { model_.audition(region, false); });
        auto* loop = new kit::VelmarIconButton(QStringLiteral("Loop ") + name, QStringLiteral("repeat"), row);
        loop->setSymbolTint(Theme::textSecondary);
        connect(loop, &QAbstractButton::clicked, this, [this, region] { model_.audition(region, true); });
        auto* menu = new kit::VelmarIconButton(name + QStringLiteral(" actions"), QStringLiteral("ellipsis"), row);
        connect(menu, &QAbstractButton::clicked, this, [this, region, menu] {
            auto* items = new QMenu(this);
            items->setAttribute(Qt::WA_DeleteOnClose);
            QAction* onWaveform = items->addAction(QStringLiteral("Edit on waveform"));
            onWaveform->setEnabled(!model_.realtimePlayer().playingReference());
            connect(onWaveform, &QAction::triggered, this, [this, region] { model_.beginAuditionEditing(region); });
            connect(items->addAction(QStringLiteral("Edit\u2026")), &QAction::triggered, this,
                    [this, region] { editTimes(region); });
            connect(items->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, region] { remove(region); });
            items->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        });
        line->addWidget(listen);
        line->addWidget(loop);
        line->addWidget(menu);
        listen_.push_back(listen);
        loop_.push_back(loop);
        loopIDs_.push_back(region.id);
        menus_.push_back(menu);
        rows_->addWidget(row);
    }
}

std::optional<AuditionRegion> AuditionRegionsPanel::proposed() const {
    const auto span = passage_geometry::proposedSpan(start_->text(), end_->text(), model_.realtimePlayer().duration());
    if (!span) return std::nullopt;
    return AuditionRegion{editingID_.value_or(model::Uuid::random()), name_->text().toStdString(), span->first,
                          span->second};
}

void AuditionRegionsPanel::refresh() {
    const std::vector<AuditionRegion> regions = model_.settings().auditionRegions();
    const bool can = model_.canEditAuditionRegions();
    const bool reference = model_.realtimePlayer().playingReference();
    endLoop_->setVisible(model_.settings().activeAuditionRegionID().has_value());
    empty_->setVisible(regions.empty() && !editing_);
    list_->setFixedHeight(passage_geometry::passageListHeight(regions.size()));
    list_->setVisible(!regions.empty());
    for (QWidget* button : listen_) button->setEnabled(can);
    const std::optional<model::Uuid> looping = model_.settings().activeAuditionRegionID();
    for (size_t i = 0; i < loop_.size(); ++i) {
        loop_[i]->setEnabled(can);
        loop_[i]->setSymbolTint(looping == std::optional<model::Uuid>(loopIDs_[i]) ? kit::AdaptiveColor{Theme::accent, Theme::accent}
                                                                                 : Theme::textSecondary);
    }
    for (QWidget* button : menus_) button->setEnabled(can);
    const bool create = can && !reference && regions.size() < AuditionRegion::MAX_REGIONS;
    draw_->setEnabled(create);
    new_->setEnabled(create);
    form_->setVisible(editing_);
    creation_->setVisible(!editing_);
    save_->setEnabled(can && proposed().has_value());
    if (QWidget* top = window(); top && top != this && top->windowFlags().testFlag(Qt::Popup)) top->adjustSize();
}

void AuditionRegionsPanel::newAtPlayhead() {
    playback::RealtimeEngine& player = model_.realtimePlayer();
    const passage_geometry::PassageForm form =
        passage_geometry::newPassageAt(model_.settings().auditionRegions().size(), player.progress(), player.duration());
    editingID_.reset();
    name_->setText(form.name);
    start_->setText(form.start);
    end_->setText(form.end);
    editing_ = true;
    refresh();
}

void AuditionRegionsPanel::editTimes(const AuditionRegion& region) {
    editingID_ = region.id;
    name_->setText(QString::fromStdString(region.name));
    start_->setText(QString::fromStdString(model::AuditionTime::format(region.start)));
    end_->setText(QString::fromStdString(model::AuditionTime::format(region.end)));
    editing_ = true;
    refresh();
}

void AuditionRegionsPanel::remove(const AuditionRegion& region) {
    if (model_.settings().activeAuditionRegionID() == std::optional<model::Uuid>(region.id)) endLoop();
    std::vector<AuditionRegion> regions = model_.settings().auditionRegions();
    std::erase_if(regions, [&](const AuditionRegion& r) { return r.id == region.id; });
    model_.settings().setAuditionRegions(regions);
}

void AuditionRegionsPanel::endLoop() {
    model_.settings().setActiveAuditionRegionID(std::nullopt);
    model_.realtimePlayer().setAuditionRegion(std::nullopt);
}

void AuditionRegionsPanel::save() {
    const std::optional<AuditionRegion> region = proposed();
    if (!region || !model_.canEditAuditionRegions()) return;
    model_.saveAuditionRegion(*region);
    cancelForm();
}

void AuditionRegionsPanel::cancelForm() {
    editing_ = false;
    refresh();
}

}  // namespace velmar::ui::main
