// The Listening page's room section, speaker presentation, listening knobs and subwoofer boost,
// the Setup page's room-response row, and the room import with the removal of imported responses.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/headphones/headphone_panel_parts.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/headphones/room_chip.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::headphones {

using kit::Theme;
using velmar::headphones::allRoomCharacters;
using velmar::headphones::allSpeakerSetups;

namespace {

const kit::AdaptiveColor ACCENT{Theme::accent, Theme::accent};

QWidget* captionRow(const QString& caption, QWidget* parent, QHBoxLayout** rowOut = nullptr) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    auto* label = new kit::TextLabel(caption, kit::kitFont(Theme::Typography::control), Theme::textDim, header);
    label->setTracking(0.55);
    row->addWidget(label);
    row->addStretch(1);
    if (rowOut) *rowOut = row;
    return header;
}

// A knob in a full-width share of the row; the tip sits on the share, so it shows while the knob
// is disabled.
QWidget* knobShare(kit::Knob* knob, QWidget* parent) {
    auto* share = new QWidget(parent);
    auto* column = new QVBoxLayout(share);
    column->setContentsMargins(0, 0, 0, 0);
    knob->setParent(share);
    column->addWidget(knob, 0, Qt::AlignHCenter | Qt::AlignTop);
    return share;
}

double subwooferStep(double position) { return std::round(std::clamp(position, 0.0, 1.0) * 60.0) / 10.0; }

}  // namespace

// ---- Room section ----

QWidget* HeadphoneReferencePanel::buildRoomSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("roomSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QHBoxLayout* headerRow = nullptr;
    QWidget* header = captionRow(QStringLiteral("LISTENING ROOM"), section, &headerRow);
    headerRow->addWidget(new kit::TextLabel(QStringLiteral("Monitoring only"), kit::kitFont(Theme::Typography::control),
                                            Theme::textSecondary, header));
    column->addWidget(header);

    auto* grid = new QWidget(section);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(8);
    cells->setVerticalSpacing(8);
    int index = 0;
    for (const RoomModel& room : roomChoices()) {
        auto* chip = new RoomChip(room, grid);
        if (const auto reason = roomChipUnavailableReason(room, measuredRoomAvailable_)) {
            chip->setEnabled(false);
            chip->setDisabledReason(*reason);
        }
        connect(chip, &QAbstractButton::clicked, this, [this, room] { chooseRoom(room); });
        cells->addWidget(chip, index / 4, index % 4);
        chips_.push_back(chip);
        ++index;
    }
    for (int c = 0; c < 4; ++c) {
        cells->setColumnStretch(c, 1);
        cells->setColumnMinimumWidth(c, 10);
    }
    column->addWidget(grid);

    importedRow_ = new QWidget(section);
    auto* imported = new QHBoxLayout(importedRow_);
    imported->setContentsMargins(0, 0, 0, 0);
    imported->setSpacing(8);
    auto* menu = new HeadphoneMenuButton(importedRow_);
    menu->setObjectName(QStringLiteral("importedRoomsMenu"));
    connect(menu, &QAbstractButton::clicked, this, [this, menu] {
        QMenu* shown = buildImportedMenu(this);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(menu->mapToGlobal(QPoint(0, menu->height())));
    });
    importedMenu_ = menu;
    imported->addWidget(menu);
    imported->addStretch(1);
    importedLength_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::positive, importedRow_);
    imported->addWidget(importedLength_);
    column->addWidget(importedRow_);

    roomDescription_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Normal), Theme::textSecondary, section);
    roomDescription_->setObjectName(QStringLiteral("roomDescription"));
    roomDescription_->setWrapping(true);
    column->addWidget(roomDescription_);

    originRow_ = new QWidget(section);
    auto* origin = new QHBoxLayout(originRow_);
    origin->setContentsMargins(0, 0, 0, 0);
    origin->setSpacing(7);
    originGlyph_ = new kit::GlyphView(QStringLiteral("cube.transparent"), 9, Theme::textDim, originRow_);
    origin->addWidget(originGlyph_);
    measuredGlyph_ = new kit::GlyphView(QStringLiteral("waveform.path"), 9, Theme::positive, originRow_);
    origin->addWidget(measuredGlyph_);
    originLabel_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, originRow_);
    originLabel_->setObjectName(QStringLiteral("roomOrigin"));
    origin->addWidget(originLabel_);
    origin->addStretch(1);
    column->addWidget(originRow_);
    return section;
}

void HeadphoneReferencePanel::refreshRoomSection(const HeadphoneSetupView& setup) {
    for (RoomChip* chip : chips_) chip->setSelected(roomChipSelected(setup, chip->room()));
    importedRow_->setVisible(!roomAssets_.empty());
    static_cast<HeadphoneMenuButton*>(importedMenu_)->setTitle(importedMenuLabel(setup));
    importedLength_->setVisible(setup.imported.has_value());
    if (setup.imported) importedLength_->setText(importedLengthText(*setup.imported));
    roomDescription_->setText(roomDescription(setup));
    const RoomOrigin origin = roomOrigin(setup, installedRoomData_);
    originRow_->setVisible(origin != RoomOrigin::none);
    originLabel_->setText(roomOriginText(origin));
    const bool measured = origin == RoomOrigin::measured;
    // The measured line reads in the positive colour at medium weight; the modelled one is dim.
    originLabel_->setColor(measured ? Theme::textSecondary : Theme::textDim);
    originLabel_->setFont(kit::kitFont(9, measured ? QFont::Medium : QFont::Normal));
    originGlyph_->setVisible(!measured);
    measuredGlyph_->setVisible(measured);
}

RoomChip* HeadphoneReferencePanel::roomChip(const std::string& id) const {
    for (RoomChip* chip : chips_) {
        if (chip->room().id == id) return chip;
    }
    return nullptr;
}

void HeadphoneReferencePanel::chooseRoom(const RoomModel& room) {
    if (roomChipUnavailableReason(room, measuredRoomAvailable_)) return;
    engine().setImportedRoom(std::nullopt);
    engine().setRoom(room);
}

void HeadphoneReferencePanel::chooseImportedRoom(const HeadphoneRoomAsset& asset) {
    // The room is read from the library this panel lists and imports into.
    engine().setImportedRoomDirectory(library().directory());
    engine().setImportedRoom(asset);
}

void HeadphoneReferencePanel::removeImportedRoom(const std::string& id) {
    if (importingRoom_) return;
    if (engine().importedRoom() && engine().importedRoom()->id == id) engine().setImportedRoom(std::nullopt);
    library().remove(id);
    roomAssets_ = library().assets();
    refresh();
}

QMenu* HeadphoneReferencePanel::buildImportedMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const HeadphoneRoomAsset& asset : roomAssets_) {
        QAction* use = menu->addAction(QString::fromStdString(asset.name));
        connect(use, &QAction::triggered, this, [this, asset] { chooseImportedRoom(asset); });
    }
    menu->addSeparator();
    QMenu* remove = menu->addMenu(QStringLiteral("Remove imported response"));
    remove->setEnabled(!importingRoom_);
    for (const HeadphoneRoomAsset& asset : roomAssets_) {
        QAction* drop = remove->addAction(QString::fromStdString(asset.name));
        connect(drop, &QAction::triggered, this, [this, id = asset.id] { removeImportedRoom(id); });
    }
    return menu;
}

void HeadphoneReferencePanel::importRoom() {
    if (importingRoom_) return;
    setImportError(std::nullopt);
    if (!options_.chooseRoomFile) return;
    const std::optional<std::string> path = options_.chooseRoomFile(QString::fromLatin1(ROOM_IMPORT_MESSAGE));
    if (!path || path->empty()) return;
    importingRoom_ = true;
    refresh();
    if (!options_.runner) options_.runner = playback::makeThreadRunner();
    // The work holds copies only: the file's path, the settings and the folder.
    auto outcome = std::make_shared<std::pair<std::optional<HeadphoneRoomAsset>, std::optional<QString>>>();
    QSettings* settings = &preferences_;
    const std::string directory = options_.roomDirectory.empty()
                                      ? velmar::headphones::HeadphoneRoomLibrary::defaultDirectory()
                                      : options_.roomDirectory;
    const std::string file = *path;
    std::weak_ptr<bool> alive = alive_;
    options_.runner->run(
        [outcome, settings, directory, file] {
            try {
                velmar::headphones::HeadphoneRoomLibrary library(*settings, directory);
                outcome->first = library.importWAV(file);
            } catch (const std::exception& error) {
                outcome->second = QString::fromUtf8(error.what());
            }
        },
        [this, outcome, alive] {
            if (alive.expired()) return;
            finishImport(outcome->first, outcome->second);
        });
}

void HeadphoneReferencePanel::finishImport(std::optional<HeadphoneRoomAsset> asset, std::optional<QString> error) {
    importingRoom_ = false;
    if (!asset) {
        setImportError(error.value_or(QStringLiteral("The room response could not be imported.")));
        return;
    }
    roomAssets_ = library().assets();
    engine().setImportedRoomDirectory(library().directory());
    engine().setImportedRoom(*asset);
    refresh();
}

// ---- Speaker presentation ----

QWidget* HeadphoneReferencePanel::buildSpeakerSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("speakerSection"));
    speakerSection_ = section;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new kit::TextLabel(QStringLiteral("SPEAKER PRESENTATION"), kit::kitFont(8.5, QFont::Black),
                                     Theme::textDim, section);
    title->setTracking(0.9);
    column->addWidget(title);

    captured_ = new QWidget(section);
    auto* capturedColumn = new QVBoxLayout(captured_);
    capturedColumn->setContentsMargins(0, 0, 0, 0);
    capturedColumn->setSpacing(8);
    auto* capturedTitle = new QHBoxLayout;
    capturedTitle->setSpacing(6);
    capturedTitle->addWidget(new kit::GlyphView(QStringLiteral("speaker.wave.2"), 11, Theme::textPrimary, captured_));
    capturedTitle->addWidget(new kit::TextLabel(QStringLiteral("Captured presentation"),
                                                kit::kitFont(11, QFont::DemiBold), Theme::textPrimary, captured_));
    capturedTitle->addStretch(1);
    capturedColumn->addLayout(capturedTitle);
    capturedDetail_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Normal), Theme::textSecondary, captured_);
    capturedDetail_->setWrapping(true);
    capturedColumn->addWidget(capturedDetail_);
    capturedColumn->addWidget(new kit::TextLabel(QStringLiteral("Room amount blends this recording with your "
                                                                "calibrated headphones."),
                                                 kit::kitFont(9, QFont::Normal), Theme::textDim, captured_));
    column->addWidget(captured_);

    pickers_ = new QWidget(section);
    auto* pickerColumn = new QVBoxLayout(pickers_);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(8);
    std::vector<std::pair<HeadphoneSpeakerSetup, QString>> setups;
    for (HeadphoneSpeakerSetup setup : allSpeakerSetups()) setups.emplace_back(setup, speakerSetupLabel(setup));
    speakerPicker_ = kit::PillSelector::forEnum<HeadphoneSpeakerSetup>(
        setups, engine().speakerSetup(), 3,
        [](HeadphoneSpeakerSetup setup) { return std::optional<QString>(speakerSetupDescription(setup)); }, pickers_);
    speakerPicker_->setObjectName(QStringLiteral("speakerSetupPicker"));
    connect(speakerPicker_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        engine().setSpeakerSetup(static_cast<HeadphoneSpeakerSetup>(value.toLongLong()));
    });
    std::vector<std::pair<HeadphoneRoomCharacter, QString>> characters;
    for (HeadphoneRoomCharacter c : allRoomCharacters()) characters.emplace_back(c, roomCharacterLabel(c));
    characterPicker_ = kit::PillSelector::forEnum<HeadphoneRoomCharacter>(
        characters, engine().roomCharacter(), 3,
        [](HeadphoneRoomCharacter c) { return std::optional<QString>(roomCharacterDescription(c)); }, pickers_);
    characterPicker_->setObjectName(QStringLiteral("roomCharacterPicker"));
    connect(characterPicker_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        engine().setRoomCharacter(static_cast<HeadphoneRoomCharacter>(value.toLongLong()));
    });
    speakerDescription_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, pickers_);
    characterDescription_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, pickers_);
    for (auto [picker, description] : {std::pair{speakerPicker_, speakerDescription_},
                                       std::pair{characterPicker_, characterDescription_}}) {
        auto* group = new QVBoxLayout;
        group->setSpacing(5);
        group->addWidget(picker);
        group->addWidget(description);
        pickerColumn->addLayout(group);
    }
    column->addWidget(pickers_);
    speakerFade_ = std::make_unique<kit::OpacityFade>(section, 1.0);
    return section;
}

double HeadphoneReferencePanel::speakerSectionOpacity() const { return speakerFade_->opacity(); }

// ---- Listening knobs ----

QWidget* HeadphoneReferencePanel::buildListeningKnobs(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("listeningKnobs"));
    auto* knobs = new QHBoxLayout(row);
    knobs->setContentsMargins(0, 0, 0, 0);
    knobs->setSpacing(18);
    auto percentScale = kit::KnobValueScale::linear(0, 100, "%", 0);

    roomKnob_ = new kit::Knob(QStringLiteral("ROOM"), engine().roomMix(), QString(), 52);
    roomKnob_->setResetValue(1.0);
    roomKnob_->setEntry(percentScale);
    connect(roomKnob_, &kit::Knob::valueEdited, this, [this](double value) { engine().setRoomMix(value); });
    eqKnob_ = new kit::Knob(QStringLiteral("EQ"), engine().correctionAmount(), QString(), 52);
    eqKnob_->setResetValue(1.0);
    eqKnob_->setEntry(percentScale);
    connect(eqKnob_, &kit::Knob::valueEdited, this, [this](double value) { engine().setCorrectionAmount(value); });
    crossfeedKnob_ = new kit::Knob(QStringLiteral("CROSSFEED"), engine().crossfeed(), QString(), 52);
    crossfeedKnob_->setResetValue(0.35);
    crossfeedKnob_->setEntry(percentScale);
    connect(crossfeedKnob_, &kit::Knob::valueEdited, this, [this](double value) { engine().setCrossfeed(value); });
    trimKnob_ = new kit::Knob(QStringLiteral("TRIM"), trimPosition(engine().trimDB()), QString(), 50);
    trimKnob_->setResetValue(0.5);
    trimKnob_->setEntry(kit::KnobValueScale::linear(-24, 24, "dB", 1));
    connect(trimKnob_, &kit::Knob::valueEdited, this,
            [this](double position) { engine().setTrimDB(trimFromPosition(position)); });

    roomKnobHolder_ = knobShare(roomKnob_, row);
    eqKnobHolder_ = knobShare(eqKnob_, row);
    crossfeedKnobHolder_ = knobShare(crossfeedKnob_, row);
    QWidget* trimHolder = knobShare(trimKnob_, row);
    kit::tip(trimHolder, trimKnobTip());
    for (QWidget* share : {roomKnobHolder_, eqKnobHolder_, crossfeedKnobHolder_, trimHolder}) knobs->addWidget(share, 1);
    return row;
}

// ---- Subwoofer boost ----

QWidget* HeadphoneReferencePanel::buildSubwooferBoost(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("subwooferBoost"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(new kit::GlyphView(QStringLiteral("speaker.wave.2.fill"), 11, ACCENT, block));
    auto* title = new kit::TextLabel(QStringLiteral("SUBWOOFER BOOST"), kit::kitFont(9.5, QFont::Bold), Theme::textDim,
                                     block);
    title->setTracking(0.8);
    header->addWidget(title);
    header->addStretch(1);
    subReadout_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::DemiBold), Theme::textSecondary, block);
    subReadout_->setTabularDigits(true);
    header->addWidget(subReadout_);
    column->addLayout(header);
    subSlider_ = new kit::MiniSlider(0.0, block);
    subSlider_->setObjectName(QStringLiteral("subwooferSlider"));
    subSlider_->setAccessibleName(QStringLiteral("Subwoofer Boost"));
    subSlider_->setTint(Theme::accent);
    subSlider_->setValueText([](double position) { return subwooferAccessibleValue(subwooferStep(position)); });
    connect(subSlider_, &kit::MiniSlider::valueEdited, this, [this](double position) {
        engine().setCalibration(withSubwooferBoost(engine().calibration(), subwooferStep(position)));
    });
    column->addWidget(subSlider_);
    auto* footer = new QHBoxLayout;
    footer->addWidget(new kit::TextLabel(QStringLiteral("Deep-bass translation check"), kit::kitFont(9, QFont::Normal),
                                         Theme::textSecondary, block));
    footer->addStretch(1);
    auto* range = new kit::TextLabel(QStringLiteral("0\u20136 dB"), kit::kitFont(9, QFont::Normal), Theme::textSecondary,
                                     block);
    range->setTabularDigits(true);
    footer->addWidget(range);
    column->addLayout(footer);
    kit::tip(block, QStringLiteral("Emphasize deep bass with a gentle 60 Hz shelf to check systems with strong "
                                   "subwoofers. Zero is Off. Independent of headphone correction and room amount; Gain "
                                   "Match rechecks after adjustment. Monitoring only, saved with listening presets."));
    return block;
}

// ---- Setup page pieces ----

QWidget* HeadphoneReferencePanel::buildRoomResponseRow(QWidget* parent) {
    QHBoxLayout* row = nullptr;
    QWidget* header = captionRow(QStringLiteral("ROOM RESPONSE"), parent, &row);
    header->setObjectName(QStringLiteral("roomResponseRow"));
    auto* button = new kit::VelmarButton(QStringLiteral("Import response\u2026"),
                                         kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, true}, header);
    button->setObjectName(QStringLiteral("importRoomResponse"));
    connect(button, &QAbstractButton::clicked, this, [this] { importRoom(); });
    importButton_ = button;
    row->addWidget(button);
    return header;
}

void HeadphoneReferencePanel::resetCorrectionTuning() {
    engine().setCalibration(headphones::resetCorrectionTuning(engine().calibration()));
}

void HeadphoneReferencePanel::refreshListeningControls(const HeadphoneSetupView& setup) {
    const PresentationState state = presentationState(setup);
    captured_->setVisible(state == PresentationState::captured);
    pickers_->setVisible(state != PresentationState::captured);
    capturedDetail_->setText(capturedDetail(setup));
    speakerPicker_->setSelection(kit::PillSelector::toVariant(setup.speaker));
    characterPicker_->setSelection(kit::PillSelector::toVariant(setup.character));
    speakerDescription_->setText(speakerSetupDescription(setup.speaker));
    characterDescription_->setText(roomCharacterDescription(setup.character));
    speakerSection_->setEnabled(state != PresentationState::noRoom);
    speakerFade_->jumpTo(presentationOpacity(state));
    kit::tip(speakerSection_, presentationTip(state));

    const bool roomActive = setup.roomActive();
    roomKnob_->setValue(setup.roomMix);
    roomKnob_->setDisplay(roomKnobDisplay(setup));
    roomKnob_->setEnabled(roomActive);
    kit::tip(roomKnobHolder_, roomKnobTip(setup));
    eqKnob_->setValue(setup.correctionAmount);
    eqKnob_->setDisplay(percentText(setup.correctionAmount));
    eqKnob_->setEnabled(setup.profileActive());
    kit::tip(eqKnobHolder_, eqKnobTip(setup));
    crossfeedKnob_->setValue(setup.crossfeed);
    crossfeedKnob_->setDisplay(crossfeedKnobDisplay(setup));
    crossfeedKnob_->setEnabled(!roomActive);
    kit::tip(crossfeedKnobHolder_, crossfeedKnobTip(setup));
    trimKnob_->setValue(trimPosition(setup.trimDB));
    trimKnob_->setDisplay(trimText(setup.trimDB));

    const double boost = setup.calibration.sanitized().subwooferBoostDB;
    if (!subSlider_->dragging()) subSlider_->setValue(boost / 6.0);
    subReadout_->setText(subwooferText(boost));
    subReadout_->setColor(boost != 0.0 ? ACCENT : Theme::textSecondary);

    importButton_->setText(importingRoom_ ? QStringLiteral("Importing\u2026") : QStringLiteral("Import response\u2026"));
    importButton_->setAccessibleName(importButton_->text());
    importButton_->setEnabled(!importingRoom_);
    importButton_->updateGeometry();
}

}  // namespace velmar::ui::headphones
