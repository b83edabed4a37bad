#include "ui/headphones/preset_section.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/headphones/headphone_panel_parts.h"
#include "ui/headphones/preset_section_rules.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"

namespace velmar::ui::headphones {

namespace hp = velmar::headphones;

HeadphonePresetSection::HeadphonePresetSection(playback::RealtimeEngine& player, QSettings& preferences,
                                               QWidget* parent)
    : QWidget(parent), player_(player), preferences_(preferences) {
    setObjectName(QStringLiteral("presetSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* strip = new QHBoxLayout;
    strip->setSpacing(6);
    menu_ = new HeadphoneMenuButton(this);
    menu_->setObjectName(QStringLiteral("listeningPresetsMenu"));
    menu_->setSymbol(QStringLiteral("headphones"));
    menu_->setTitleWeight(QFont::DemiBold);
    menu_->setTitle(QString::fromUtf8(PRESETS_MENU_TITLE));
    connect(menu_, &QAbstractButton::clicked, this, [this] {
        QMenu* shown = buildMenu(this);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
    });
    strip->addWidget(menu_);
    strip->addStretch(1);
    const kit::VelmarActionButtonStyle quiet{kit::VelmarChipKind::quiet, true};
    toggle_ = new kit::VelmarButton(QString::fromUtf8(SAVE_PRESET_TOGGLE), quiet, this);
    toggle_->setObjectName(QStringLiteral("savePresetToggle"));
    connect(toggle_, &QAbstractButton::clicked, this, [this] { toggleSave(); });
    strip->addWidget(toggle_);
    column->addLayout(strip);

    saveRow_ = new QWidget(this);
    saveRow_->setObjectName(QStringLiteral("presetSaveRow"));
    auto* row = new QHBoxLayout(saveRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    name_ = new QLineEdit(saveRow_);
    name_->setObjectName(QStringLiteral("presetNameField"));
    name_->setPlaceholderText(QString::fromUtf8(PRESET_NAME_PLACEHOLDER));
    name_->setFont(kit::kitFont(11, QFont::Normal));
    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Return saves as the button does; a name that gives no valid preset stores nothing.
    connect(name_, &QLineEdit::returnPressed, this, [this] { savePreset(); });
    row->addWidget(name_, 1);
    save_ = new kit::VelmarButton(QStringLiteral("Save"), quiet, saveRow_);
    save_->setObjectName(QStringLiteral("presetSave"));
    connect(save_, &QAbstractButton::clicked, this, [this] { savePreset(); });
    row->addWidget(save_);
    cancel_ = new kit::VelmarButton(QStringLiteral("Cancel"), quiet, saveRow_);
    cancel_->setObjectName(QStringLiteral("presetCancel"));
    // Cancel keeps the typed name for the next opening.
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        showingSave_ = false;
        refresh();
    });
    row->addWidget(cancel_);
    column->addWidget(saveRow_);

    reload();
    refresh();
}

QString HeadphonePresetSection::presetName() const { return name_->text(); }

void HeadphonePresetSection::reload() { saved_ = hp::HeadphoneListeningPresetStore(preferences_).presets(); }

void HeadphonePresetSection::refresh() {
    const bool changed = saveRow_->isVisibleTo(this) != showingSave_;
    saveRow_->setVisible(showingSave_);
    save_->setEnabled(presetNameSavable(name_->text()));
    if (changed) Q_EMIT saveRowShownChanged();
}

void HeadphonePresetSection::toggleSave() {
    showingSave_ = !showingSave_;
    refresh();
    if (showingSave_ && isVisible()) name_->setFocus();
}

void HeadphonePresetSection::savePreset() {
    const hp::HeadphoneListeningPreset preset = player_.headphones().preset(name_->text().toStdString());
    if (!preset.isValid()) return;
    const std::optional<std::string> unsaved = hp::HeadphoneListeningPresetStore(preferences_).save(preset);
    reload();
    if (unsaved) Q_EMIT storeFailed(QString::fromStdString("The preset could not be saved: " + *unsaved + "."));
    showingSave_ = false;
    name_->clear();
    refresh();
}

void HeadphonePresetSection::recall(const hp::HeadphoneListeningPreset& preset) {
    player_.headphones().recallPreset(preset);
}

void HeadphonePresetSection::remove(const std::string& id) {
    const std::optional<std::string> unsaved = hp::HeadphoneListeningPresetStore(preferences_).remove(id);
    reload();
    if (unsaved) Q_EMIT storeFailed(QString::fromStdString("The preset could not be saved: " + *unsaved + "."));
}

QMenu* HeadphonePresetSection::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("listeningPresetsPopup"));
    QMenu* removal = nullptr;
    for (const PresetMenuItem& item : presetMenuItems(saved_)) {
        switch (item.kind) {
        case PresetMenuItem::Kind::inert:
            menu->addAction(item.title)->setEnabled(false);
            break;
        case PresetMenuItem::Kind::recall: {
            QAction* action = menu->addAction(item.title);
            connect(action, &QAction::triggered, this, [this, id = item.presetID] {
                for (const hp::HeadphoneListeningPreset& preset : saved_)
                    if (preset.id == id) return recall(preset);
            });
            break;
        }
        case PresetMenuItem::Kind::divider:
            menu->addSeparator();
            removal = menu->addMenu(QString::fromUtf8(DELETE_PRESET_MENU));
            break;
        case PresetMenuItem::Kind::remove:
            if (removal == nullptr) break;
            connect(removal->addAction(item.title), &QAction::triggered, this,
                    [this, id = item.presetID] { remove(id); });
            break;
        }
    }
    return menu;
}

}  // namespace velmar::ui::headphones
