#include "ui/headphones/headphone_reference_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "headphones/kemar_hrtf.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/headphones/headphone_listening_visual.h"
#include "ui/headphones/correction_tuning.h"
#include "ui/headphones/headphone_panel_parts.h"
#include "ui/headphones/level_section.h"
#include "ui/headphones/preset_section.h"
#include "ui/headphones/profile_section.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/view_transition.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::headphones {

using kit::Theme;

HeadphoneReferencePanel::HeadphoneReferencePanel(playback::RealtimeEngine& player, QSettings& preferences,
                                                 tools::ToolWindowStore* toolWindows,
                                                 std::optional<tools::ToolWindow> detachedTool,
                                                 std::function<void()> onClose, HeadphonePanelOptions options,
                                                 QWidget* parent)
    : QWidget(parent),
      player_(player),
      preferences_(preferences),
      toolWindows_(toolWindows),
      detachedTool_(detachedTool),
      onClose_(std::move(onClose)),
      options_(std::move(options)),
      alive_(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("HeadphoneReferencePanel"));
    kit::repaintOnThemeChange(this);
    // A sheet over the main window: its tips draw inside it.
    kit::setTooltipRoot(this);
    setFocusPolicy(Qt::StrongFocus);
    measuredRoomAvailable_ = options_.measuredRoomAvailable ? *options_.measuredRoomAvailable
                                                            : BinauralRoomResponse::measuredRoomAvailable();
    if (options_.installedRoomData) {
        installedRoomData_ = *options_.installedRoomData;
    } else {
        installedRoomData_.headResponses = velmar::headphones::KemarHRTF::shared() != nullptr;
        installedRoomData_.bundledRoom = [](const std::string& id) { return BinauralRoomResponse::bakedRoomInstalled(id); };
    }
    roomAssets_ = library().assets();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(buildHeader());

    auto* note = new QWidget(this);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(7);
    noteRow->addWidget(new kit::GlyphView(QStringLiteral("checkmark.seal.fill"), 10, Theme::positive, note));
    noteRow->addWidget(new kit::TextLabel(QStringLiteral("Listening only \u00B7 exports stay unchanged"),
                                          kit::kitFont(10, QFont::Normal), Theme::textSecondary, note));
    noteRow->addStretch(1);
    column->addWidget(note);

    presetSection_ = new HeadphonePresetSection(player_, preferences_, this);
    // The sheet fits its content again when the name row closes (a tool window keeps its size).
    connect(presetSection_, &HeadphonePresetSection::saveRowShownChanged, this, [this] { fitSheet(presetSection_); });
    connect(presetSection_, &HeadphonePresetSection::storeFailed, this,
            [this](const QString& message) { setImportError(message); });
    column->addWidget(presetSection_);
    column->addWidget(buildStrip());

    pageSelector_ = new kit::PillSelector({{QStringLiteral("Listening"), pageLabel(QStringLiteral("Listening"))},
                                           {QStringLiteral("Setup"), pageLabel(QStringLiteral("Setup"))},
                                           {QStringLiteral("Levels"), pageLabel(QStringLiteral("Levels"))}},
                                          page_, 3, {}, this);
    pageSelector_->setObjectName(QStringLiteral("headphonePageSelector"));
    connect(pageSelector_, &kit::PillSelector::selectionChanged, this,
            [this](const QVariant& value) { setPage(value.toString()); });
    column->addWidget(pageSelector_);
    column->addWidget(new HeadphoneDivider(this));

    pageArea_ = new QScrollArea(this);
    pageArea_->setObjectName(QStringLiteral("headphonePageArea"));
    pageArea_->setFrameShape(QFrame::NoFrame);
    pageArea_->setWidgetResizable(true);
    pageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* pages = new QWidget;
    pages->setAutoFillBackground(false);
    pageLayout_ = new QVBoxLayout(pages);
    pageLayout_->setContentsMargins(0, 0, 4, 0);
    pageLayout_->setSpacing(16);
    listeningPage_ = buildListeningPage();
    setupPage_ = buildSetupPage();
    levelsPage_ = buildLevelsPage();
    for (QWidget* page : {listeningPage_, setupPage_, levelsPage_}) {
        page->setParent(pages);
        pageLayout_->addWidget(page);
        pageFades_.push_back(std::make_unique<kit::ViewTransition>(page));
    }
    warning_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Normal), Theme::Semantic::warningInk, pages);
    warning_->setObjectName(QStringLiteral("headphoneWarning"));
    warning_->setWrapping(true);
    pageLayout_->addWidget(warning_);
    pageLayout_->addStretch(1);
    pageArea_->setWidget(pages);
    pageArea_->viewport()->setAutoFillBackground(false);
    column->addWidget(pageArea_, detached() ? 1 : 0);

    if (!detached()) setFixedWidth(SHEET_WIDTH);

    playback::HeadphoneHandoff& headphones = engine();
    connect(&headphones, &playback::HeadphoneHandoff::setupChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::enabledChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::statusChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::configurationErrorChanged, this, [this] { refresh(); });
    refresh();
    refreshPage();
}

HeadphoneReferencePanel::~HeadphoneReferencePanel() { *alive_ = false; }

playback::HeadphoneHandoff& HeadphoneReferencePanel::engine() const { return player_.headphones(); }

velmar::headphones::HeadphoneRoomLibrary HeadphoneReferencePanel::library() const {
    return velmar::headphones::HeadphoneRoomLibrary(
        preferences_, options_.roomDirectory.empty() ? velmar::headphones::HeadphoneRoomLibrary::defaultDirectory()
                                                     : options_.roomDirectory);
}

HeadphoneSetupView HeadphoneReferencePanel::setupView() const {
    const playback::HeadphoneHandoff& headphones = engine();
    HeadphoneSetupView setup;
    setup.room = headphones.room();
    setup.imported = headphones.importedRoom();
    setup.speaker = headphones.speakerSetup();
    setup.character = headphones.roomCharacter();
    setup.profile = headphones.profile();
    setup.roomMix = headphones.roomMix();
    setup.correctionAmount = headphones.correctionAmount();
    setup.crossfeed = headphones.crossfeed();
    setup.trimDB = headphones.trimDB();
    setup.calibration = headphones.calibration();
    return setup;
}

QWidget* HeadphoneReferencePanel::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new kit::ToolPanelTitle(QStringLiteral("Headphone Monitoring"), QStringLiteral("headphones"),
                                           std::nullopt, header));
    row->addWidget(new kit::InfoDot(QStringLiteral("HEADPHONE REFERENCE"), headphoneHelpLines(), header));
    row->addStretch(1);
    bypass_ = new kit::VelmarBypassChip(engine().enabled(), QStringLiteral("Headphone monitoring"), true,
                                        QStringLiteral("Monitoring"), header);
    bypass_->setObjectName(QStringLiteral("headphoneMonitoringChip"));
    connect(bypass_, &QAbstractButton::clicked, this, [this] { engine().setEnabled(!engine().enabled()); });
    row->addWidget(bypass_);
    detach_ = new tools::DetachToolButton(toolWindows_.data(), detachedTool_, tools::ToolWindow::headphones,
                                          [this] { handOver(); }, std::nullopt, header);
    row->addWidget(detach_);
    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Headphone Monitoring"), QStringLiteral("xmark"),
                                            header);
    close->setObjectName(QStringLiteral("headphoneClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    close_ = close;
    row->addWidget(close);
    return header;
}

QWidget* HeadphoneReferencePanel::buildStrip() {
    auto* strip = new HeadphoneModuleCard(10, this);
    strip->setObjectName(QStringLiteral("currentHeadphonesStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new kit::GlyphView(QStringLiteral("headphones"), 14, kit::AdaptiveColor{Theme::accent, Theme::accent},
                                      strip));
    profileName_ = new kit::TextLabel(QString(), kit::kitFont(12, QFont::DemiBold), Theme::textPrimary, strip);
    row->addWidget(profileName_, 1);
    auto* change = new HeadphoneTextButton(QStringLiteral("Change headphones"), strip);
    change->setObjectName(QStringLiteral("changeHeadphones"));
    connect(change, &QAbstractButton::clicked, this, [this] { setPage(QString::fromLatin1(PAGE_SETUP)); });
    changeHeadphones_ = change;
    row->addWidget(change);
    return strip;
}

QWidget* HeadphoneReferencePanel::buildListeningPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("headphonePage.Listening"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    visual_ = new HeadphoneListeningVisual(player_, page, options_.now, options_.displayClock);
    column->addWidget(visual_);
    column->addWidget(buildRoomSection(page));
    column->addWidget(buildSpeakerSection(page));
    column->addWidget(buildListeningKnobs(page));
    column->addWidget(buildSubwooferBoost(page));
    return page;
}

QWidget* HeadphoneReferencePanel::buildSetupPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("headphonePage.Setup"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The headphone profile and the correction tuning arrive with the headphone setup's own work.
    profileSection_ = new HeadphoneProfileSection(
        player_, preferences_, options_.chooseProfileFile,
        [this](std::optional<QString> error) { setImportError(std::move(error)); }, page);
    column->addWidget(profileSection_);
    column->addWidget(buildRoomResponseRow(page));
    if (!options_.runner) options_.runner = playback::makeThreadRunner();
    tuning_ = new HeadphoneCalibrationTuning(player_, options_.runner, page);
    column->addWidget(tuning_);
    auto* reset = new kit::VelmarButton(QStringLiteral("Reset correction tuning"),
                                        kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, true}, page);
    reset->setObjectName(QStringLiteral("resetCorrectionTuning"));
    kit::tip(reset, QStringLiteral("Reset the correction range, boost cap, bass and treble preferences. Subwoofer "
                                   "Boost in Listening stays as set."));
    connect(reset, &QAbstractButton::clicked, this, [this] { resetCorrectionTuning(); });
    resetTuning_ = reset;
    column->addWidget(reset, 0, Qt::AlignLeft);
    return page;
}

QWidget* HeadphoneReferencePanel::buildLevelsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("headphonePage.Levels"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* caption = new kit::TextLabel(QStringLiteral("Match the headphone processing to bypass. Original / Mastered "
                                                      "Gain Match in the transport is a separate comparison."),
                                       kit::kitFont(12, QFont::Normal), Theme::textSecondary, page);
    caption->setWrapping(true);
    column->addWidget(caption);
    levelSection_ = new HeadphoneLevelSection(player_, page);
    column->addWidget(levelSection_);
    return page;
}

QWidget* HeadphoneReferencePanel::pageBlock(const QString& page) const {
    if (page == QLatin1String(PAGE_LISTENING)) return listeningPage_;
    if (page == QLatin1String(PAGE_SETUP)) return setupPage_;
    if (page == QLatin1String(PAGE_LEVELS)) return levelsPage_;
    return nullptr;
}

void HeadphoneReferencePanel::setPage(const QString& page) {
    if (page == page_) return;
    page_ = page;
    refreshPage();
    // The new page fades in along the soft motion (the fade of reduce motion in its place).
    if (kit::ViewTransition* fade = pageFade(page_)) {
        pageBlock(page_)->hide();
        fade->insert(kit::Motion::Transition{}, kit::Motion::soft);
    }
}

kit::ViewTransition* HeadphoneReferencePanel::pageFade(const QString& page) const {
    const QWidget* block = pageBlock(page);
    const QWidget* const pages[] = {listeningPage_, setupPage_, levelsPage_};
    for (std::size_t i = 0; i < pageFades_.size(); ++i)
        if (block != nullptr && pages[i] == block) return pageFades_[i].get();
    return nullptr;
}

double HeadphoneReferencePanel::pageOpacity() const {
    const kit::ViewTransition* fade = pageFade(page_);
    return fade != nullptr ? fade->opacity() : 0.0;
}

void HeadphoneReferencePanel::fitSheet(QWidget* changed) {
    // A tool window keeps the size its user gave it.
    if (detached() || window() == this || !isVisible()) return;
    // The layouts take the change in from the changed block up, then the sheet fits them.
    for (QWidget* level = changed; level != nullptr; level = level->parentWidget()) {
        if (level->layout() != nullptr) level->layout()->activate();
        if (level->isWindow()) break;
    }
    window()->adjustSize();
}

void HeadphoneReferencePanel::refreshPage() {
    pageSelector_->setSelection(page_);
    for (QWidget* block : {listeningPage_, setupPage_, levelsPage_}) block->setVisible(block == pageBlock(page_));
    if (detached()) {
        pageArea_->setMinimumHeight(0);
        pageArea_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        pageArea_->setFixedHeight(sheetPageHeight(page_));
    }
    pageArea_->verticalScrollBar()->setValue(0);
    // Each page has its own height in the sheet; the name row of the presets changes it too.
    fitSheet(pageArea_);
}

void HeadphoneReferencePanel::refresh() {
    const HeadphoneSetupView setup = setupView();
    bypass_->setProcessorEnabled(engine().enabled());
    profileName_->setText(QString::fromStdString(setup.profile.name));
    refreshRoomSection(setup);
    refreshListeningControls(setup);
    const std::optional<QString> warning = warningLine(importError_, engine().configurationError());
    warning_->setText(warning.value_or(QString()));
    warning_->setVisible(warning.has_value());
}

void HeadphoneReferencePanel::savePreset() { presetSection_->savePreset(); }

void HeadphoneReferencePanel::setImportError(std::optional<QString> error) {
    importError_ = std::move(error);
    refresh();
}

void HeadphoneReferencePanel::handOver() {
    if (toolWindows_) toolWindows_->headphonePageSnapshot = page_.toStdString();
    if (onClose_) onClose_();
}

void HeadphoneReferencePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    if (!detached() || !toolWindows_) return;
    const std::optional<std::string> snapshot = toolWindows_->headphonePageSnapshot;
    if (!snapshot) return;
    const QString name = QString::fromStdString(*snapshot);
    // A name other than the three is not ours to take: it stays for whoever wrote it.
    if (!isPageName(name)) return;
    setPage(name);
    toolWindows_->headphonePageSnapshot.reset();
}

void HeadphoneReferencePanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (onClose_) onClose_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HeadphoneReferencePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::headphones
