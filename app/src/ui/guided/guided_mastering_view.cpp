#include "ui/guided/guided_mastering_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/app_model.h"
#include "document/guided/guided_attention.h"
#include "ui/guided/guided_choice_widgets.h"
#include "ui/guided/guided_details.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/view_transition.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/tools/tool_window_store.h"
#include "ui/tools/workspace_tools_menu.h"

namespace velmar::ui::guided {

using document::DocProp;
using document::GuidedChangeReceipt;
using kit::Theme;
using kit::TextLabel;
using kit::kitFont;

namespace {

struct GuidedStyleEntry {
    GuidedStyle style;
    const char* preset;
    const char* title;
    const char* detail;
};
// In the order of the cards on screen.
constexpr std::array<GuidedStyleEntry, 3> GUIDED_STYLE_CARDS{{
    {GuidedStyle::warm, "warm", "Warm", "Rich and smooth"},
    {GuidedStyle::natural, "universal", "Natural", "Close to your mix"},
    {GuidedStyle::open, "open", "Open", "Air and presence"},
}};

const GuidedStyleEntry& guidedStyleEntry(GuidedStyle style) {
    for (const GuidedStyleEntry& entry : GUIDED_STYLE_CARDS)
        if (entry.style == style) return entry;
    return GUIDED_STYLE_CARDS[1];
}

constexpr std::array<model::SmartIntent, 3> GUIDED_STRENGTHS{model::SmartIntent::transparent,
                                                             model::SmartIntent::balanced,
                                                             model::SmartIntent::competitive};
constexpr std::array<const char*, 3> GUIDED_STRENGTH_TITLES{"Gentle", "Balanced", "Bold"};
constexpr std::array<const char*, 3> GUIDED_LOUDNESS_IDS{"streaming", "cd", "club"};
constexpr std::array<const char*, 3> GUIDED_LOUDNESS_TITLES{"Streaming", "Loud", "Club"};

QString guidedStrengthDescription(model::SmartIntent intent) {
    switch (intent) {
    case model::SmartIntent::transparent: return QStringLiteral("Subtle moves. Keep the mix's character.");
    case model::SmartIntent::competitive: return QStringLiteral("A denser, more forward finish.");
    case model::SmartIntent::balanced: break;
    }
    return QStringLiteral("A balanced amount of polish.");
}

QString guidedLoudnessDescription(bool loudnessEnabled, const std::string& id) {
    if (!loudnessEnabled) return QStringLiteral("Loudness processing is bypassed in Studio.");
    if (id == "streaming") return QStringLiteral("A relaxed level with more room for dynamics.");
    if (id == "club") return QStringLiteral("A high-intensity finish for club playback.");
    if (id == "cd") return QStringLiteral("A louder, more forward finish.");
    return QStringLiteral("Your custom delivery target from Studio.");
}

// printf's fixed notation through to_chars, which no locale reaches.
QString guidedFixed(double value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(text, int(result.ptr - text));
}

// A heading row of a block: the title, then the detail at the trailing edge.
QWidget* guidedChoiceHeading(const QString& title, TextLabel*& detailOut, const QString& detail, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new TextLabel(title, kitFont(13, QFont::DemiBold), Theme::textPrimary, row));
    layout->addStretch(1);
    detailOut = new TextLabel(detail, kitFont(11, QFont::Normal), Theme::textSecondary, row);
    detailOut->setMinimumScale(0.9);
    detailOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(detailOut, 0);
    return row;
}

// A transparent band of fixed height.
QWidget* guidedSpace(int height, QWidget* parent) {
    auto* space = new QWidget(parent);
    space->setFixedHeight(height);
    space->setAttribute(Qt::WA_TransparentForMouseEvents);
    return space;
}

// The rule between the choices and what follows.
class GuidedRule final : public QWidget {
public:
    explicit GuidedRule(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline.resolve()); }
};

QIcon guidedMenuIcon(const QString& symbol) {
    return QIcon(kit::Glyphs::pixmap(symbol, 26, Theme::textSecondary.resolve(), 2.0));
}

}  // namespace

std::string guidedStylePreset(GuidedStyle style) { return guidedStyleEntry(style).preset; }

QString guidedTargetFigures(const model::MasterTarget& target) {
    return QStringLiteral("Target ") + guidedFixed(target.lufs, 0) + QStringLiteral(" LUFS · ") +
           guidedFixed(target.ceilingDBTP, 1) + QStringLiteral(" dBTP ceiling");
}

// ---- Construction ----

GuidedMasteringView::GuidedMasteringView(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                         QWidget* listening, GuidedMasteringActions actions, QWidget* parent)
    : QWidget(parent), model_(model), toolWindows_(toolWindows), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("guidedMasteringView"));
    setAccessibleName(QStringLiteral("Guided mastering"));
    kit::repaintOnThemeChange(this);
    seenSession_ = model_.sessionGeneration();
    refresher_ = std::make_unique<main::Refresher>([this] { gate_.run(*this, [this] { refresh(); }); });
    build(listening);

    connect(&model_, &document::AppModel::documentChanged, this, [this](DocProp prop) {
        if (prop == DocProp::isAnalyzing) followAnalyzing();
        refresher_->request();
    });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::sessionGenerationChanged, this, [this] { followSession(); });
    refresh();
}

GuidedMasteringView::~GuidedMasteringView() {
    if (expiry_) kit::uiScheduler().cancel(expiry_);
}

void GuidedMasteringView::build(QWidget* listening) {
    auto* card = new QVBoxLayout(this);
    // The card sits 8 below the top; its content is inset 28 on every side.
    card->setContentsMargins(28, 8 + 28, 28, 28);
    card->setSpacing(0);
    card->addWidget(buildHeading());
    card->addWidget(guidedSpace(18, this));
    listening_ = listening;
    if (listening_) {
        listening_->setParent(this);
        card->addWidget(listening_);
        listening_->show();
    }
    QWidget* spacer = guidedSpace(26, this);
    spacer->setAccessibleName(QString());
    card->addWidget(spacer);
    card->addWidget(buildChoices());
    card->addWidget(guidedSpace(8, this));
    card->addWidget(new GuidedRule(this));
    card->addWidget(guidedSpace(18, this));
    card->addWidget(buildOptionalControls());
    fineTuneSpace_ = guidedSpace(22, this);
    card->addWidget(fineTuneSpace_);
    fineTune_ = new GuidedFineTune(model_, this);
    card->addWidget(fineTune_);
    detailsSpace_ = guidedSpace(24, this);
    card->addWidget(detailsSpace_);
    details_ = new GuidedProcessingDetails(model_, actions_.openStudio, this, actions_.smartCheck, actions_.reviewFullSong);
    card->addWidget(details_);
    fineTuneSpace_->hide();
    fineTune_->hide();
    detailsSpace_->hide();
    details_->hide();
    fineTuneFade_ = std::make_unique<kit::ViewTransition>(fineTune_);
    detailsFade_ = std::make_unique<kit::ViewTransition>(details_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget* GuidedMasteringView::buildHeading() {
    auto* heading = new QWidget(this);
    heading->setObjectName(QStringLiteral("guidedHeading"));
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto* column = new QVBoxLayout();
    column->setSpacing(7);
    title_ = new TextLabel(QString(), kitFont(26, QFont::DemiBold), Theme::textPrimary, heading);
    title_->setTracking(-0.5);
    subtitle_ = new TextLabel(QStringLiteral("Choose your sound. Listen. Find your finish."), kitFont(12, QFont::Normal),
                              Theme::textSecondary, heading);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    row->addSpacing(8);
    menuButton_ = new GuidedTextButton(QStringLiteral("More options"), QStringLiteral("ellipsis"),
                                       kitFont(Theme::Typography::control), Theme::textSecondary, true, heading);
    menuButton_->setAccessibleName(QStringLiteral("More mastering options"));
    menu_ = new QMenu(menuButton_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    connect(menuButton_, &QAbstractButton::clicked, this, [this] {
        rebuildMenu();
        menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    return heading;
}

QWidget* GuidedMasteringView::buildChoices() {
    auto* choices = new QWidget(this);
    choices->setObjectName(QStringLiteral("guidedSoundChoices"));
    auto* column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ROW_SPACING);

    // Style: the heading and the three cards.
    auto* style = new QWidget(choices);
    auto* styleColumn = new QVBoxLayout(style);
    styleColumn->setContentsMargins(0, 0, 0, 0);
    styleColumn->setSpacing(10);
    styleColumn->addWidget(guidedChoiceHeading(QStringLiteral("Style"), styleDetail_, QString(), style));
    styleRow_ = new QWidget(style);
    styleRow_->setObjectName(QStringLiteral("guidedStyleRow"));
    auto* cards = new QHBoxLayout(styleRow_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    for (const GuidedStyleEntry& entry : GUIDED_STYLE_CARDS) {
        auto* button = new GuidedStyleCard(entry.style, QString::fromLatin1(entry.title),
                                           QString::fromLatin1(entry.detail), styleRow_);
        cards_[size_t(entry.style)] = button;
        cards->addWidget(button, 1);
        connect(button, &QAbstractButton::clicked, this, [this, style = entry.style] { chooseStyle(style); });
    }
    styleColumn->addWidget(styleRow_);
    column->addWidget(style);

    // Strength and loudness, side by side when they fit.
    auto* blocks = new QWidget(choices);
    blocks->setObjectName(QStringLiteral("guidedChoiceBlocks"));
    strengthBlock_ = buildStrength();
    loudnessBlock_ = buildLoudness();
    strengthBlock_->setParent(blocks);
    loudnessBlock_->setParent(blocks);
    new GuidedChoiceBlocksLayout(strengthBlock_, loudnessBlock_, BLOCK_MINIMUM_WIDTH, BLOCK_SPACING_X, ROW_SPACING,
                                 blocks);
    column->addWidget(blocks);
    column->addWidget(buildFeedback());
    return choices;
}

QWidget* GuidedMasteringView::buildStrength() {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("guidedStrength"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(10);
    heading->addWidget(new TextLabel(QStringLiteral("Strength"), kitFont(13, QFont::DemiBold), Theme::textPrimary, block));
    heading->addStretch(1);
    compare_ = new GuidedTextButton(QStringLiteral("Compare"), QStringLiteral("square.on.square"),
                                    kitFont(11, QFont::DemiBold), kit::AdaptiveColor{Theme::accent, Theme::accent}, false,
                                    block);
    compare_->setAccessibleName(QStringLiteral("Compare strengths"));
    kit::tip(compare_, QStringLiteral("Render Gentle, Balanced and Bold for a comparison at matched loudness."));
    connect(compare_, &QAbstractButton::clicked, this, [this] {
        if (actions_.compareSmart) actions_.compareSmart();
    });
    heading->addWidget(compare_);
    column->addLayout(heading);
    std::vector<QString> titles;
    for (const char* title : GUIDED_STRENGTH_TITLES) titles.push_back(QString::fromLatin1(title));
    strengthSurface_ = new GuidedSelectorSurface(QStringLiteral("strength"), titles, block);
    for (size_t i = 0; i < GUIDED_STRENGTHS.size(); ++i) {
        connect(strengthSurface_->buttons()[i], &QAbstractButton::clicked, this,
                [this, intent = GUIDED_STRENGTHS[i]] { setStrength(intent); });
    }
    column->addWidget(strengthSurface_);
    strengthDescription_ = new TextLabel(QString(), kitFont(11, QFont::Normal), Theme::textSecondary, block);
    column->addWidget(strengthDescription_);
    column->addWidget(new TextLabel(QStringLiteral("Changes reanalyze your mix. Compare to choose by ear."),
                                    kitFont(10, QFont::Normal), Theme::textDim, block));
    column->addStretch(1);
    return block;
}

QWidget* GuidedMasteringView::buildLoudness() {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("guidedLoudness"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    TextLabel* detail = nullptr;
    column->addWidget(guidedChoiceHeading(QStringLiteral("Loudness"), detail, QStringLiteral("Delivery target"), block));
    std::vector<QString> titles;
    for (const char* title : GUIDED_LOUDNESS_TITLES) titles.push_back(QString::fromLatin1(title));
    loudnessSurface_ = new GuidedSelectorSurface(QStringLiteral("loudness"), titles, block);
    for (size_t i = 0; i < GUIDED_LOUDNESS_IDS.size(); ++i) {
        connect(loudnessSurface_->buttons()[i], &QAbstractButton::clicked, this,
                [this, id = std::string(GUIDED_LOUDNESS_IDS[i])] { setTarget(id); });
    }
    column->addWidget(loudnessSurface_);
    loudnessDescription_ = new TextLabel(QString(), kitFont(11, QFont::Normal), Theme::textSecondary, block);
    column->addWidget(loudnessDescription_);
    auto* disclosure = new QVBoxLayout();
    disclosure->setSpacing(6);
    targetDetails_ = new GuidedDisclosureButton(QStringLiteral("Target details"), block);
    connect(targetDetails_, &QAbstractButton::clicked, this,
            [this] { setLoudnessDetailsExpanded(!loudnessDetailsExpanded_); });
    disclosure->addWidget(targetDetails_, 0, Qt::AlignLeft);
    targetDetailsContent_ = new QWidget(block);
    auto* lines = new QVBoxLayout(targetDetailsContent_);
    lines->setContentsMargins(15, 0, 0, 0);
    lines->setSpacing(4);
    targetFigures_ = new TextLabel(QString(), kitFont(10, QFont::Normal), Theme::textSecondary, targetDetailsContent_);
    lines->addWidget(targetFigures_);
    auto* measured = new TextLabel(
        QStringLiteral("Final loudness is measured on Review or Export. Gain Match changes listening level only."),
        kitFont(10, QFont::Normal), Theme::textSecondary, targetDetailsContent_);
    measured->setWrapping(true);
    lines->addWidget(measured);
    targetDetailsContent_->hide();
    disclosure_ = std::make_unique<kit::Animator>(
        [this](double open) {
            // The details grow from nothing to their full height and back.
            const double shown = std::clamp(open, 0.0, 1.0);
            QLayout* lines = targetDetailsContent_->layout();
            const int width = targetDetailsContent_->width() > 0 ? targetDetailsContent_->width() : loudnessBlock_->width();
            const int full = lines->hasHeightForWidth() ? lines->totalHeightForWidth(width) : lines->sizeHint().height();
            targetDetailsContent_->setMaximumHeight(shown >= 1.0 ? QWIDGETSIZE_MAX : int(std::lround(full * shown)));
            targetDetailsContent_->setVisible(shown > 0.0);
        },
        0.0);
    disclosure->addWidget(targetDetailsContent_);
    column->addLayout(disclosure);
    column->addStretch(1);
    return block;
}

QWidget* GuidedMasteringView::buildFeedback() {
    feedback_ = new QWidget(this);
    feedback_->setObjectName(QStringLiteral("guidedChoiceFeedback"));
    feedback_->setAccessibleName(QStringLiteral("Mastering update"));
    feedback_->setMinimumHeight(22);
    auto* row = new QHBoxLayout(feedback_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    spinner_ = new kit::Spinner(12.0, feedback_);
    check_ = new kit::GlyphView(QStringLiteral("checkmark.circle"), 13, Theme::positive, feedback_);
    feedbackLabel_ = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, feedback_);
    cancel_ = new GuidedTextButton(QStringLiteral("Cancel"), std::nullopt, kitFont(11, QFont::Medium),
                                   Theme::textSecondary, false, feedback_);
    undo_ = new GuidedTextButton(QStringLiteral("Undo change"), std::nullopt, kitFont(11, QFont::Medium),
                                 kit::AdaptiveColor{Theme::accent, Theme::accent}, false, feedback_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancelAnalysis(); });
    connect(undo_, &QAbstractButton::clicked, this, [this] { undoChange(); });
    row->addWidget(spinner_);
    row->addWidget(check_);
    row->addWidget(feedbackLabel_);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(undo_);
    return feedback_;
}

QWidget* GuidedMasteringView::buildOptionalControls() {
    optionalControls_ = new QWidget(this);
    // The finish bar's "open the details" scrolls to this row.
    optionalControls_->setObjectName(QStringLiteral("guided-details-heading"));
    auto* row = new QHBoxLayout(optionalControls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    fineTuneButton_ = new GuidedOptionDisclosure(QStringLiteral("Fine tune"), optionalControls_);
    connect(fineTuneButton_, &QAbstractButton::clicked, this, [this] { setFineTuneExpanded(!fineTuneExpanded_); });
    row->addWidget(fineTuneButton_);
    row->addStretch(1);
    detailsButton_ = new GuidedOptionDisclosure(QStringLiteral("Details & checks"), optionalControls_);
    connect(detailsButton_, &QAbstractButton::clicked, this, [this] { setDetailsExpanded(!detailsExpanded()); });
    row->addWidget(detailsButton_);
    return optionalControls_;
}

// ---- Reading ----

bool GuidedMasteringView::busy() const {
    return model_.isAnalyzing() || model_.isInitialProcessing() || model_.isSummingStems();
}

std::optional<GuidedStyle> GuidedMasteringView::guidedStyle() const {
    const std::string id = model_.selectedPresetID();
    for (const GuidedStyleEntry& entry : GUIDED_STYLE_CARDS)
        if (id == entry.preset) return entry.style;
    return std::nullopt;
}

std::optional<std::string> GuidedMasteringView::guidedStylePresetNow() const {
    if (const auto style = guidedStyle()) return guidedStylePreset(*style);
    return std::nullopt;
}

kit::KitButtonBase* GuidedMasteringView::menuButton() const { return menuButton_; }
kit::KitButtonBase* GuidedMasteringView::compareButton() const { return compare_; }
kit::KitButtonBase* GuidedMasteringView::targetDetailsButton() const { return targetDetails_; }
kit::KitButtonBase* GuidedMasteringView::undoButton() const { return undo_; }
kit::KitButtonBase* GuidedMasteringView::cancelButton() const { return cancel_; }
QWidget* GuidedMasteringView::strengthSelector() const { return strengthSurface_; }
QWidget* GuidedMasteringView::loudnessSelector() const { return loudnessSurface_; }

kit::GuidedSelectionHighlight* GuidedMasteringView::highlight(const QString& group) const {
    if (group == QLatin1String("strength")) return strengthSurface_->highlight();
    if (group == QLatin1String("loudness")) return loudnessSurface_->highlight();
    return nullptr;
}

kit::KitButtonBase* GuidedMasteringView::choiceButton(const QString& title) const {
    for (GuidedSelectorSurface* surface : {strengthSurface_, loudnessSurface_})
        for (GuidedChoiceButton* button : surface->buttons())
            if (button->title() == title) return button;
    return nullptr;
}

QString GuidedMasteringView::feedbackText() const {
    return feedbackLabel_->isVisibleTo(feedback_) ? feedbackLabel_->text() : QString();
}

QMenu* GuidedMasteringView::menu() {
    rebuildMenu();
    return menu_;
}

void GuidedMasteringView::flush() {
    refresher_->flush();
    gate_.catchUp([this] { refresh(); });
}

void GuidedMasteringView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    gate_.catchUp([this] { refresh(); });
}

void GuidedMasteringView::requestRefresh() { refresher_->request(); }

QString GuidedMasteringView::fineTuneStatus() const {
    return guidedFineTuneStatus(model_.guidedToneTrim(), model_.guidedPunchTrim(), model_.guidedWidthTrim());
}

void GuidedMasteringView::setFineTuneExpanded(bool expanded) {
    if (fineTuneExpanded_ == expanded) return;
    fineTuneExpanded_ = expanded;
    refresher_->request();
    refresher_->flush();
}

bool GuidedMasteringView::detailsExpanded() const {
    return actions_.detailsExpanded ? actions_.detailsExpanded() : detailsExpandedHere_;
}

void GuidedMasteringView::setDetailsExpanded(bool expanded) {
    detailsExpandedHere_ = expanded;
    if (actions_.setDetailsExpanded) actions_.setDetailsExpanded(expanded);
    refresher_->request();
    refresher_->flush();
}

void GuidedMasteringView::rebuildMenu() {
    menu_->clear();
    const bool isBusy = busy();
    QAction* edit = menu_->addAction(guidedMenuIcon(QStringLiteral("waveform")), QStringLiteral("Edit audio in Studio"));
    edit->setEnabled(!isBusy);
    connect(edit, &QAction::triggered, this, [this] {
        if (!busy() && actions_.editAudio) actions_.editAudio();
    });
    QMenu* tools = menu_->addMenu(guidedMenuIcon(QStringLiteral("square.grid.2x2")), QStringLiteral("Tools"));
    if (toolWindows_) tools::fillWorkspaceToolMenu(*tools, *toolWindows_);
    connect(tools, &QMenu::aboutToShow, this, [this, tools] {
        if (toolWindows_) tools::fillWorkspaceToolMenu(*tools, *toolWindows_);
    });
    menu_->addSeparator();
    if (model_.hasSmartRecommendationChanges()) {
        QAction* restore = menu_->addAction(guidedMenuIcon(QStringLiteral("wand.and.stars")),
                                            QStringLiteral("Restore Smart recommendation"));
        restore->setEnabled(!isBusy);
        connect(restore, &QAction::triggered, this, [this] { restoreSmartRecommendation(); });
    }
    const QString again = model_.settings().stemAnalysisStaleVisible() ? QStringLiteral("Recheck stems")
                                                                        : QStringLiteral("Reanalyze and replace settings");
    QAction* analyze = menu_->addAction(guidedMenuIcon(QStringLiteral("arrow.clockwise")), again);
    analyze->setEnabled(!isBusy);
    connect(analyze, &QAction::triggered, this, [this] { analyzeGuided(); });
    QAction* studio = menu_->addAction(guidedMenuIcon(QStringLiteral("slider.horizontal.3")),
                                       QStringLiteral("All controls in Studio"));
    studio->setEnabled(!isBusy);
    connect(studio, &QAction::triggered, this, [this] {
        if (!busy() && actions_.openStudio) actions_.openStudio(main::ProcessingTab::direction);
    });
}

// ---- Refresh ----

void GuidedMasteringView::refresh() {
    if (model_.sessionGeneration() != seenSession_) followSession();
    const bool isBusy = busy();
    const bool analysed = model_.settings().analysis().has_value();

    // Heading.
    title_->setText(analysed ? QStringLiteral("Make it yours.") : QStringLiteral("Your mix. Finished."));
    title_->setFont(kitFont(analysed ? 20 : 26, QFont::DemiBold));
    subtitle_->setVisible(!analysed);

    // Style.
    const std::optional<GuidedStyle> style = guidedStyle();
    for (GuidedStyleCard* card : cards_) card->setSelected(style && *style == card->style());
    styleRow_->setEnabled(!isBusy);
    QString detail = QStringLiteral("Overall character");
    if (!style) {
        detail = QStringLiteral("Custom Studio sound");
        const std::string id = model_.selectedPresetID();
        for (const model::Preset& preset : model_.presets()) {
            if (preset.id == id) {
                detail = QString::fromStdString(preset.label);
                break;
            }
        }
    }
    styleDetail_->setText(detail);

    // Strength.
    const model::SmartIntent intent = model_.smartIntent();
    std::optional<size_t> strength;
    for (size_t i = 0; i < GUIDED_STRENGTHS.size(); ++i)
        if (GUIDED_STRENGTHS[i] == intent) strength = i;
    strengthSurface_->select(strength, kit::Motion::soft);
    strengthSurface_->setEnabled(!isBusy);
    strengthDescription_->setText(guidedStrengthDescription(intent));
    const bool canCompare = analysed && !isBusy && !model_.isExporting();
    compare_->setEnabled(canCompare);

    // Loudness.
    const model::MasterTarget target = model_.settings().target();
    std::optional<size_t> loudness;
    for (size_t i = 0; i < GUIDED_LOUDNESS_IDS.size(); ++i)
        if (target.id == GUIDED_LOUDNESS_IDS[i]) loudness = i;
    loudnessSurface_->select(loudness, kit::Motion::soft);
    loudnessSurface_->setEnabled(!isBusy);
    loudnessDescription_->setText(guidedLoudnessDescription(model_.settings().loudnessEnabled(), target.id));
    targetDetails_->setExpanded(loudnessDetailsExpanded_);
    const double open = loudnessDetailsExpanded_ ? 1.0 : 0.0;
    if (disclosure_->target() != open) disclosure_->animateTo(open, kit::Motion::disclosure);
    targetFigures_->setText(guidedTargetFigures(target));

    // The feedback line: work in progress, the last finished choice, or nothing.
    bool showSpinner = false;
    bool showCheck = false;
    bool showCancel = false;
    bool showUndo = false;
    QString text;
    if (isBusy) {
        showSpinner = true;
        text = pending_ ? QStringLiteral("Updating ") + QString::fromStdString(pending_->title) + QStringLiteral("…")
                        : QStringLiteral("Analyzing your mix…");
        showCancel = model_.isAnalyzing();
    } else if (completed_ && completed_->isCurrent(model_)) {
        showCheck = true;
        text = QString::fromStdString(completed_->title) +
               (analysed ? QStringLiteral(" · Ready to compare") : QStringLiteral(" selected"));
        showUndo = completed_->canUndo(model_);
    }
    spinner_->setVisible(showSpinner);
    check_->setVisible(showCheck);
    feedbackLabel_->setVisible(showSpinner || showCheck);
    feedbackLabel_->setText(text);
    cancel_->setVisible(showCancel);
    undo_->setVisible(showUndo);
    kit::setKitAccessibleValue(feedback_, text);
    feedback_->setAccessibleName(QStringLiteral("Mastering update"));

    // The optional controls.
    fineTuneButton_->setExpanded(fineTuneExpanded_);
    fineTuneButton_->setDetail(fineTuneStatus());
    const bool details = detailsExpanded();
    detailsButton_->setExpanded(details);
    const std::optional<document::GuidedAttention> attention = document::GuidedAttention::current(model_);
    detailsButton_->setDetail(attention ? QString::fromStdString(attention->title) : QString());
    fineTuneSpace_->setVisible(fineTuneExpanded_);
    if (fineTuneExpanded_) {
        fineTuneFade_->insert(kit::Motion::Transition{}, kit::Motion::soft);
    } else {
        fineTuneFade_->remove(kit::Motion::Transition{}, kit::Motion::soft);
    }
    fineTune_->setEnabled(!isBusy && analysed);
    fineTune_->refresh();
    detailsSpace_->setVisible(details);
    if (details) {
        detailsFade_->insert(kit::Motion::Transition{}, kit::Motion::soft);
    } else {
        detailsFade_->remove(kit::Motion::Transition{}, kit::Motion::soft);
    }
    details_->refresh();
}

// ---- Receipts ----

void GuidedMasteringView::followAnalyzing() {
    // Only the end of an analysis completes (or rolls back) the pending choice.
    if (model_.isAnalyzing() || !pending_) return;
    const GuidedChangeReceipt pending = *pending_;
    std::optional<GuidedChangeReceipt> done = pending.completed(model_, true);
    if (!done) pending.cancelUncommittedChoice(model_);
    pending_.reset();
    setCompleted(std::move(done));
    refresher_->request();
}

void GuidedMasteringView::followSession() {
    if (model_.sessionGeneration() == seenSession_) return;
    seenSession_ = model_.sessionGeneration();
    fineTuneExpanded_ = false;
    detailsExpandedHere_ = false;
    if (actions_.setDetailsExpanded) actions_.setDetailsExpanded(false);
    pending_.reset();
    setCompleted(std::nullopt);
    refresher_->request();
}

void GuidedMasteringView::setCompleted(std::optional<GuidedChangeReceipt> receipt) {
    const bool sameIdentity = (completed_ && receipt && completed_->id == receipt->id) || (!completed_ && !receipt);
    completed_ = std::move(receipt);
    if (sameIdentity) return;
    // A new identity restarts the expiry; the previous one's wait is dropped.
    if (expiry_) kit::uiScheduler().cancel(expiry_), expiry_ = 0;
    if (!completed_) return;
    QPointer<GuidedMasteringView> guard(this);
    const model::Uuid id = completed_->id;
    expiry_ = kit::uiScheduler().schedule(RECEIPT_EXPIRY_SEC, [guard, id] {
        if (!guard) return;
        guard->expiry_ = 0;
        if (guard->completed_ && guard->completed_->id == id) {
            guard->completed_.reset();
            guard->refresher_->request();
        }
    });
}

void GuidedMasteringView::runChoice(const std::string& title, const std::function<void()>& change) {
    GuidedChangeReceipt receipt(title, model_);
    model_.checkpoint();
    setCompleted(std::nullopt);
    change();
    if (model_.isAnalyzing()) {
        pending_ = std::move(receipt);
    } else {
        setCompleted(receipt.completed(model_, false));
    }
    refresher_->request();
}

void GuidedMasteringView::analyzeGuided() {
    if (busy()) return;
    runChoice("Smart settings", [this] {
        model_.analyzeAudio(std::nullopt, guidedStylePresetNow(), model_.settings().target());
    });
}

void GuidedMasteringView::restoreSmartRecommendation() {
    if (busy()) return;
    runChoice("Smart recommendation", [this] { model_.revertToSmartRecommendation(); });
}

void GuidedMasteringView::chooseStyle(GuidedStyle style) {
    if (guidedStyle() == style || busy()) return;
    const GuidedStyleEntry& entry = guidedStyleEntry(style);
    runChoice(entry.title, [this, preset = std::string(entry.preset)] { model_.applyGuidedStyle(preset, false); });
}

void GuidedMasteringView::setStrength(model::SmartIntent intent) {
    if (model_.smartIntent() == intent) return;
    const std::string title = document::AppModel::smartIntentLabel(intent);
    if (busy()) return;
    runChoice(title, [this, intent] {
        model_.setSmartIntent(intent, guidedStylePresetNow(), model_.settings().target());
    });
}

void GuidedMasteringView::setTarget(const std::string& id) {
    const std::optional<model::MasterTarget> found = model::MasterTarget::withID(id);
    if (!found) return;
    if (model_.settings().target() == *found) return;
    const std::string title = id == "cd" ? std::string("Loud") : found->label;
    if (busy()) return;
    runChoice(title, [this, target = *found] { model_.settings().setTarget(target); });
}

void GuidedMasteringView::undoChange() {
    if (completed_ && completed_->canUndo(model_)) model_.undo();
    setCompleted(std::nullopt);
    refresher_->request();
}

void GuidedMasteringView::cancelAnalysis() { model_.cancelAnalyze(false); }

void GuidedMasteringView::setLoudnessDetailsExpanded(bool expanded) {
    if (loudnessDetailsExpanded_ == expanded) return;
    loudnessDetailsExpanded_ = expanded;
    refresher_->request();
    refresher_->flush();
}

// ---- Chrome ----

void GuidedMasteringView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0, 8, 0, 0);
    QPainterPath shape;
    shape.addRoundedRect(card, 24, 24);
    painter.fillPath(shape, Theme::cardFill.resolve());
    QLinearGradient sheen(card.topLeft(), card.bottomRight());
    QColor top = Theme::cardEmphasizedTop.resolve();
    top.setAlphaF(top.alphaF() * 0.45f);
    sheen.setColorAt(0, top);
    sheen.setColorAt(1, Theme::cardFill.resolve());
    painter.fillPath(shape, sheen);
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 23.5, 23.5);
    painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
    painter.drawPath(border);
}

// ---- The main window's card ----

namespace {

QWidget* makeGuidedCard(const main::GuidedWorkspaceParts& parts, const main::SmartCheckViewFactories& smartCheck) {
    main::ContentController* controller = &parts.controller;
    GuidedMasteringActions actions;
    actions.smartCheck = smartCheck;
    actions.openStudio = [controller](main::ProcessingTab tab) { controller->openStudio(tab); };
    actions.compareSmart = [controller] { controller->presentComparisons(); };
    actions.reviewFullSong = [controller] { controller->presentReview(tools::ReviewPage::song); };
    actions.editAudio = [controller] { controller->editAudio(); };
    actions.setDetailsExpanded = [controller](bool expanded) { controller->state().setGuidedDetailsExpanded(expanded); };
    actions.detailsExpanded = [controller] { return controller->state().guidedDetailsExpanded(); };
    auto* view = new GuidedMasteringView(parts.model, parts.toolWindows, parts.listening, std::move(actions), parts.parent);
    QObject::connect(&controller->state(), &main::MainWindowState::changed, view, [view](main::StateMember member) {
        if (member == main::StateMember::guidedDetailsExpanded) view->requestRefresh();
    });
    return view;
}

}  // namespace

QWidget* makeGuidedMasteringView(const main::GuidedWorkspaceParts& parts) { return makeGuidedCard(parts, {}); }

std::function<QWidget*(const main::GuidedWorkspaceParts&)> guidedMasteringFactory(main::SmartCheckViewFactories smartCheck) {
    return [smartCheck = std::move(smartCheck)](const main::GuidedWorkspaceParts& parts) -> QWidget* {
        return makeGuidedCard(parts, smartCheck);
    };
}

}  // namespace velmar::ui::guided
