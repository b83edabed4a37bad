#include "ui/studio/direction/direction_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "document/smart/smart_verification.h"
#include "smart/recommendation_profile.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/studio_wrap_layout.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/input_signal_mini.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/studio/direction/custom_preset_controls.h"
#include "ui/studio/direction/direction_hero.h"
#include "ui/studio/direction/direction_look.h"

namespace velmar::ui::studio::direction {

using document::AppModel;
using kit::Theme;
using main::StateMember;
using model::SmartSection;

namespace {

QString sectionName(SmartSection section) {
    const auto name = model::smartSectionTitle(section);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// A horizontal hairline between the card's blocks.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::hairline.resolve());
    line->setPalette(palette);
    return line;
}

// A tile's symbol on its small rounded square. The symbol says again what the title says, so it
// carries nothing for accessibility.
class TileIcon final : public QWidget {
public:
    TileIcon(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setObjectName(QStringLiteral("smartSettingTileIcon"));
        setFixedSize(36, 36);
        kit::repaintOnThemeChange(this);
    }
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.setBrush(Theme::lift(0.06).resolve());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
        const QRectF square(QPointF(18 - 6.5, 18 - 6.5), QSizeF(13, 13));
        kit::Glyphs::paint(painter, square, symbol_, Theme::textSecondary.resolve());
    }

private:
    QString symbol_;
};

QString tileSymbol(SmartSection section) {
    switch (section) {
    case SmartSection::tone: return QStringLiteral("slider.horizontal.3");
    case SmartSection::stereo: return QStringLiteral("speaker.wave.3");
    case SmartSection::dynamics: return QStringLiteral("waveform.path.ecg");
    case SmartSection::loudness: return QStringLiteral("gauge.with.dots.needle.bottom.50percent");
    default: break;
    }
    return QString();
}

}  // namespace

struct DirectionCard::Tile {
    SmartSection section;
    QWidget* widget = nullptr;
    kit::TextLabel* title = nullptr;
    QWidget* dot = nullptr;
    QWidget* icon = nullptr;
    kit::TextLabel* value = nullptr;
    kit::TextLabel* detail = nullptr;
    QWidget* facts = nullptr;
    kit::TextLabel* factsTitle = nullptr;
    kit::TextLabel* factsLine = nullptr;
};

DirectionCard::DirectionCard(AppModel& model, main::ContentController& controller, QWidget* parent,
                             const main::SmartCheckViewFactories& smartCheck)
    : QWidget(parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("soundDirectionCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(16);

    hero_ = new DirectionHero(model_, controller_, this);
    column->addWidget(hero_);
    column->addWidget(divider(this));

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sectionLabel(QStringLiteral("RECOMMENDED SETTINGS"), this));
    header->addWidget(new kit::InfoDot(
        QStringLiteral("DIRECTION"),
        {QStringLiteral("Four decisions after analysis: Tone, Stereo, Dynamics, and Loudness. Input gain is shown on the "
                        "Loudness tile, not as its own card."),
         QStringLiteral("Smart compares nearby dynamics settings through the recommended export chain on loud, quiet and "
                        "transition passages when available. It checks attack loss and unwanted level movement; a "
                        "materially worse checked passage can veto a candidate. A second check uses your final export "
                        "settings, including local advice and protected sections. It compares lighter EQ, cleanup, width "
                        "and low-end processing, plus eligible gentle Clarity or Adaptive Balance. Any refinement stays "
                        "optional."),
         QStringLiteral("Review full song checks the complete current export chain and marks envelope changes for "
                        "listening. A small refinement is offered only if a full second review improves the tradeoff "
                        "within boundaries, loudness and peak safeguards. Compare at matched level, then choose Use; your "
                        "settings remain intact until then."),
         QStringLiteral("The caption names measured genre and intent as context, not a forced preset. Why Smart chose "
                        "this starts collapsed — open it for High, Moderate, or Exploratory confidence and the supporting "
                        "measurement."),
         QStringLiteral("Boundaries choose which sections the next analysis may change. Reference & Versions opens a "
                        "dedicated comparison panel. Its compact strip names the reference and saved slots; quick A/B "
                        "stays beside playback.")},
        this));
    caption_ = label(QString(), 10, QFont::DemiBold, Theme::textSecondary, this);
    header->addWidget(caption_);
    header->addStretch(1);
    activeChip_ = new CustomPresetActiveChip(model_, this);
    header->addWidget(activeChip_);
    column->addLayout(header);

    grid_ = new QWidget(this);
    auto* gridLayout = new QGridLayout(grid_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(18);
    gridLayout->setVerticalSpacing(16);
    for (const SmartSection section : {SmartSection::tone, SmartSection::stereo, SmartSection::dynamics, SmartSection::loudness}) {
        auto tile = std::make_unique<Tile>();
        tile->section = section;
        tile->widget = new QWidget(grid_);
        tile->widget->setObjectName(QStringLiteral("smartSettingTile.") + sectionName(section));
        tile->widget->setMinimumWidth(215);
        auto* row = new QHBoxLayout(tile->widget);
        row->setContentsMargins(11, 11, 11, 11);
        row->setSpacing(12);
        auto* mainPart = new QHBoxLayout;
        mainPart->setSpacing(10);
        tile->icon = new TileIcon(tileSymbol(section), tile->widget);
        mainPart->addWidget(tile->icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(5);
        tile->title = label(sectionName(section).toUpper(), 8, QFont::Black, Theme::textDim, tile->widget);
        tile->title->setTracking(0.75);
        titleRow->addWidget(tile->title);
        tile->dot = label(QStringLiteral("●"), 6, QFont::Normal, Theme::positive, tile->widget);
        titleRow->addWidget(tile->dot);
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        tile->value = label(QString(), 13, QFont::Black, Theme::textPrimary, tile->widget);
        tile->value->setMinimumScale(0.8);
        texts->addWidget(tile->value);
        tile->detail = label(QString(), 9.5, QFont::DemiBold, Theme::textDim, tile->widget);
        texts->addWidget(tile->detail);
        mainPart->addLayout(texts, 1);
        row->addLayout(mainPart, 1);
        tile->facts = new QWidget(tile->widget);
        auto* factsColumn = new QVBoxLayout(tile->facts);
        factsColumn->setContentsMargins(0, 0, 0, 0);
        factsColumn->setSpacing(6);
        tile->factsTitle = label(QString(), 8, QFont::Black, Theme::textDim, tile->facts);
        tile->factsTitle->setTracking(0.65);
        factsColumn->addWidget(tile->factsTitle);
        tile->factsLine = label(QString(), 10, QFont::Bold, Theme::textPrimary, tile->facts);
        tile->factsLine->setTabularDigits(true);
        tile->factsLine->setMinimumScale(0.75);
        factsColumn->addWidget(tile->factsLine);
        row->addWidget(tile->facts, 1);
        tiles_.push_back(std::move(tile));
    }
    column->addWidget(grid_);

    auto* actions = new QWidget(this);
    auto* flow = new kit::StudioWrapLayout(8, 10, actions);
    compare_ = new kit::VelmarChip(QStringLiteral("Compare strengths"), QStringLiteral("square.on.square"),
                                   kit::VelmarChipKind::quiet, false, true, std::nullopt, true, actions);
    kit::tip(compare_, QStringLiteral("Render Gentle, Balanced, and Bold Smart directions for a gain-matched listening "
                                      "comparison. Your current settings stay intact until you choose one."));
    connect(compare_, &QAbstractButton::clicked, this, [this] { controller_.presentComparisons(); });
    flow->addWidget(compare_);
    review_ = new kit::VelmarChip(QStringLiteral("Review full song"), QStringLiteral("waveform.badge.magnifyingglass"),
                                  kit::VelmarChipKind::quiet, false, true, std::nullopt, true, actions);
    kit::tip(review_, QStringLiteral("Check the current complete master and compare a small refinement when it passes the "
                                     "review safeguards."));
    connect(review_, &QAbstractButton::clicked, this, [this] { controller_.presentReview(tools::ReviewPage::song); });
    flow->addWidget(review_);
    presetControls_ = new CustomPresetControls(model_, controller_.state(), actions);
    flow->addWidget(presetControls_);
    column->addWidget(actions);

    if (smartCheck.panel) {
        column->addWidget(divider(this));
        main::SmartCheckPlacement placement;
        placement.flat = true;
        placement.openFullSong = [this] { controller_.presentReview(tools::ReviewPage::song); };
        smartCheck_ = smartCheck.panel(model_, placement, this);
        column->addWidget(smartCheck_);
    }
    if (smartCheck.referenceSummary) {
        if (QWidget* strip = smartCheck.referenceSummary(model_, controller_.toolWindows(), this)) column->addWidget(strip);
    }

    why_ = new QWidget(this);
    auto* whyColumn = new QVBoxLayout(why_);
    whyColumn->setContentsMargins(0, 2, 0, 0);
    whyColumn->setSpacing(8);
    whyToggle_ = new kit::VelmarChip(QStringLiteral("Why Smart chose this"), QStringLiteral("text.alignleft"),
                                     kit::VelmarChipKind::quiet, false, true, std::nullopt, true, why_);
    whyToggle_->setAccessibleName(QStringLiteral("Why Smart chose these settings"));
    connect(whyToggle_, &QAbstractButton::clicked, this, [this] {
        auto& state = controller_.state();
        state.setDirectionWhyExpanded(!state.directionWhyExpanded());
    });
    whyColumn->addWidget(whyToggle_);
    whyList_ = new QWidget(why_);
    auto* listColumn = new QVBoxLayout(whyList_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(7);
    for (int i = 0; i < 3; ++i) {
        auto* row = label(QString(), 11.5, QFont::Normal, Theme::textSecondary, whyList_);
        listColumn->addWidget(row);
        whyRows_.push_back(row);
    }
    whyColumn->addWidget(whyList_);
    column->addWidget(why_);
    column->addStretch(1);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&model_.smartVerification(), &document::SmartVerificationController::changed, this,
            [this] { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        if (member == StateMember::directionWhyExpanded) refresher_->request();
    });
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { refresher_->request(); });
    refresh();
}

DirectionCard::~DirectionCard() = default;

void DirectionCard::flush() { refresher_->flush(); }

void DirectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::moduleFill.resolve());
    painter.drawRoundedRect(shape, 16, 16);
    // Each tile's leading hairline.
    painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
    for (const auto& tile : tiles_) {
        const QRect r = tile->widget->geometry().translated(grid_->pos());
        painter.drawLine(QPointF(r.left() + 0.5, r.top() + 10), QPointF(r.left() + 0.5, r.bottom() - 10));
    }
}

QStringList DirectionCard::tileSymbols() const {
    QStringList symbols;
    for (const auto& tile : tiles_) symbols << static_cast<TileIcon*>(tile->icon)->symbol();
    return symbols;
}

QStringList DirectionCard::tileValues() const {
    QStringList values;
    for (const auto& tile : tiles_) values << tile->value->text();
    return values;
}

QStringList DirectionCard::tileDetails() const {
    QStringList details;
    for (const auto& tile : tiles_) details << tile->detail->text();
    return details;
}

bool DirectionCard::tilesShowFacts() const { return !tiles_.front()->facts->isHidden(); }

QStringList DirectionCard::whyRows() const {
    QStringList rows;
    if (why_->isHidden() || whyList_->isHidden()) return rows;
    for (const auto* row : whyRows_) {
        if (!row->isHidden()) rows << row->text();
    }
    return rows;
}

bool DirectionCard::whySectionShown() const { return !why_->isHidden(); }
QWidget* DirectionCard::whyToggle() const { return whyToggle_; }
QString DirectionCard::genreCaption() const { return caption_->isHidden() ? QString() : caption_->text(); }

void DirectionCard::layoutTiles() {
    const bool wide = kit::EnvScope::widthTier(this) == Theme::Layout::WidthTier::wide;
    const TileGridShape shape = tileGridShape(wide);
    if (shape.columns == columns_) return;
    columns_ = shape.columns;
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    for (const auto& tile : tiles_) grid->removeWidget(tile->widget);
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, c < columns_ ? 1 : 0);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        grid->addWidget(tiles_[i]->widget, int(i) / columns_, int(i) % columns_);
        tiles_[i]->facts->setVisible(shape.showsFacts);
        tiles_[i]->value->setFont(kit::kitFont(wide ? 15 : 13, QFont::Black));
    }
}

void DirectionCard::refresh() {
    layoutTiles();
    hero_->refresh();
    activeChip_->refresh();
    presetControls_->refresh();

    const auto& settingsStore = model_.settings();
    const model::LiveSettings live = model_.liveSettings();
    const auto& analysis = settingsStore.analysis();
    const bool analysed = analysis.has_value();

    // Insights: none without an analysis; the Smart check counts only while it still describes
    // the session.
    std::vector<smart::SmartRecommendationInsight> insights;
    if (analysis) {
        const auto& verification = model_.smartVerification();
        const model::SmartVerificationReport* report =
            verification.isCurrent(model_) && verification.report() ? &*verification.report() : nullptr;
        insights = smart::SmartRecommendationProfiler::insights(*analysis, live.target.lufs, report);
    }

    // The measured profile.
    std::optional<smart::GenreIntentProfile> profile;
    if (analysis) profile = smart::SmartRecommendationProfiler::genreIntent(*analysis, model_.smartGenreGuidance());
    caption_->setVisible(profile.has_value());
    if (profile) {
        QString text = QString::fromStdString(profile->headline()) + QStringLiteral("  ") +
                       confidenceWord(confidenceLevel(profile->confidence));
        if (!profile->traits.empty()) text += QStringLiteral("  ") + QString::fromStdString(profile->traits.front());
        caption_->setText(text);
        kit::tip(caption_, profile->usesGuidance
                               ? QStringLiteral("Measured profile with your Sound Context used as a soft prior.")
                               : QStringLiteral("Measured broad genre probabilities and production intent. Genre never "
                                                "overrides safety evidence."));
    }

    const auto input = main::inputSignalState(analysis, live.inputGainDB);
    for (const auto& tile : tiles_) {
        QString value;
        QString detail;
        switch (tile->section) {
        case SmartSection::tone:
            value = toneSummary(live, analysed);
            detail = toneDetail(live, analysed);
            break;
        case SmartSection::stereo:
            value = stereoSummary(live, stereoCorrelation(analysis));
            detail = QStringLiteral("Band imaging");
            break;
        case SmartSection::dynamics:
            value = dynamicsSummary(live);
            detail = dynamicsDetail(live);
            break;
        default:
            value = QString::fromStdString(live.target.label);
            detail = loudnessDetail(live.inputGainDB, input.label);
            break;
        }
        tile->value->setText(value);
        tile->detail->setText(detail);
        const SettingReadout readout = settingReadout(tile->section, live);
        tile->factsTitle->setText(readout.title);
        QStringList facts;
        for (const auto& fact : readout.facts) facts << fact.label.toUpper() + QLatin1Char(' ') + fact.value;
        tile->factsLine->setText(facts.join(QStringLiteral("   ")));

        const auto insight = std::find_if(insights.begin(), insights.end(),
                                          [&](const auto& i) { return i.section == tile->section; });
        tile->dot->setVisible(insight != insights.end());
        QString accessible;
        if (insight != insights.end()) {
            const ConfidenceLevel level = confidenceLevel(insight->confidence);
            tile->dot->setProperty("velmarLevel", confidenceWord(level));
            static_cast<kit::TextLabel*>(tile->dot)->setColor(levelColor(level));
            kit::tip(tile->widget, confidenceWord(level) + QStringLiteral(" confidence · ") +
                                       QString::fromStdString(insight->evidence));
            accessible = confidenceWord(level) + QStringLiteral(" confidence. ");
        } else {
            kit::tip(tile->widget, QStringLiteral("Smart recommendation"));
        }
        accessible += value + QStringLiteral(". ") + detail + QStringLiteral(". ");
        QStringList spoken;
        for (const auto& fact : readout.facts) spoken << fact.label + QLatin1Char(' ') + fact.value;
        tile->widget->setAccessibleName(sectionName(tile->section));
        tile->widget->setAccessibleDescription(accessible + spoken.join(QStringLiteral(", ")));
    }

    compare_->setEnabled(model_.inputURL().has_value() && !model_.isExporting() && !model_.isAnalyzing());
    review_->setEnabled(model_.canReviewFullSong());

    why_->setVisible(!insights.empty());
    const bool expanded = controller_.state().directionWhyExpanded();
    whyList_->setVisible(expanded);
    if (!insights.empty()) {
        whyToggle_->setTitle(QStringLiteral("Why Smart chose this · ") + sectionName(insights.front().section));
        for (std::size_t i = 0; i < whyRows_.size(); ++i) {
            const bool shown = i < insights.size();
            whyRows_[i]->setVisible(shown);
            if (!shown) continue;
            const auto& insight = insights[i];
            const QString level = confidenceWord(confidenceLevel(insight.confidence));
            whyRows_[i]->setText(sectionName(insight.section).toUpper() + QStringLiteral("   ") +
                                 QString::fromStdString(insight.recommendation) + QStringLiteral("   ") + level.toUpper());
            kit::tip(whyRows_[i], level + QStringLiteral(" confidence · ") + QString::fromStdString(insight.evidence));
        }
    }
    update();
}

}  // namespace velmar::ui::studio::direction
