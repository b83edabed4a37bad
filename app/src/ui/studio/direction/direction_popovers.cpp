#include "ui/studio/direction/direction_popovers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "smart/genre_families.h"
#include "smart/recommendation_profile.h"
#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/direction/direction_look.h"

namespace velmar::ui::studio::direction {

using document::AppModel;
using kit::Theme;

namespace {

struct PermissionRow {
    const char* title;
    const char* detail;
    bool model::SmartAnalysisPermissions::*field;
};
constexpr PermissionRow PERMISSION_ROWS[] = {
    {"Tone", "EQ + Dynamic EQ", &model::SmartAnalysisPermissions::tone},
    {"Stereo", "Width + Mono Bass", &model::SmartAnalysisPermissions::stereo},
    {"Character", "Cleanup + Cuts + Air", &model::SmartAnalysisPermissions::character},
    {"Color", "Harmonic color + Analog Depth", &model::SmartAnalysisPermissions::color},
    {"Dynamics", "Leveler + Compression + Impact", &model::SmartAnalysisPermissions::dynamics},
    {"Loudness", "Input + target + limiter", &model::SmartAnalysisPermissions::loudness},
};

constexpr double WEIGHT_MIN = model::SmartGenreGuidance::MIN_PRIMARY_WEIGHT;
constexpr double WEIGHT_SPAN = model::SmartGenreGuidance::MAX_PRIMARY_WEIGHT - WEIGHT_MIN;

}  // namespace

SmartBoundariesPopover::SmartBoundariesPopover(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("smartAnalysisBoundariesPopover"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(sectionLabel(QStringLiteral("SMART ANALYSIS BOUNDARIES"), this));
    auto* intro = label(QStringLiteral("Choose which sections the next analysis may change. The whole track is still measured."),
                        10.5, QFont::Medium, Theme::textDim, this);
    intro->setWrapping(true);
    column->addWidget(intro);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    for (const PermissionRow& row : PERMISSION_ROWS) {
        auto* toggle = new kit::VelmarOptionChip(QString::fromLatin1(row.title), QStringLiteral("checkmark"), true, true, this);
        kit::tip(toggle, QString::fromLatin1(row.detail));
        toggle->setAccessibleName(QStringLiteral("Allow Smart Analysis to change ") + QString::fromLatin1(row.title));
        const auto field = row.field;
        connect(toggle, &QAbstractButton::clicked, this, [this, field] {
            model::SmartAnalysisPermissions next = model_.smartAnalysisPermissions();
            next.*field = !(next.*field);
            model_.setSmartAnalysisPermissions(next, AppModel::SmartLever::user);
            refresh();
        });
        grid->addWidget(toggle, index / 2, index % 2);
        switches_.push_back(toggle);
        ++index;
    }
    column->addLayout(grid);
    auto* footer = new QHBoxLayout;
    auto* note = label(QStringLiteral("Repairs and stem changes always need your approval."), 9.5, QFont::Medium,
                       Theme::textDim, this);
    note->setWrapping(true);
    footer->addWidget(note, 1);
    allowAll_ = new kit::VelmarChip(QStringLiteral("Allow all"), QStringLiteral("checkmark.circle"), kit::VelmarChipKind::quiet,
                                    true, true, std::nullopt, false, this);
    connect(allowAll_, &QAbstractButton::clicked, this, [this] {
        model_.setSmartAnalysisPermissions(model::SmartAnalysisPermissions::all(), AppModel::SmartLever::user);
        refresh();
    });
    footer->addWidget(allowAll_);
    column->addLayout(footer);
    column->addStretch(1);
    connect(&model_, &AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartAnalysisPermissions) refresh();
    });
    refresh();
}

void SmartBoundariesPopover::refresh() {
    const auto permissions = model_.smartAnalysisPermissions();
    for (std::size_t i = 0; i < switches_.size(); ++i) switches_[i]->setOn(permissions.*(PERMISSION_ROWS[i].field));
    const bool offered = allowAllEnabled(permissions);
    allowAll_->setEnabled(offered);
    // Dimmed when there is nothing to allow (the chip's own disabled look).
}

SoundContextPopover::SoundContextPopover(AppModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(model), close_(std::move(close)) {
    setObjectName(QStringLiteral("smartSoundContextPopover"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(13);
    auto* header = new QVBoxLayout;
    header->setSpacing(3);
    header->addWidget(sectionLabel(QStringLiteral("SOUND CONTEXT"), this));
    header->addWidget(label(QStringLiteral("Optional guidance for the next Smart Analysis pass."), 10.5, QFont::Medium,
                            Theme::textDim, this));
    column->addLayout(header);

    profile_ = new QWidget(this);
    auto* profileColumn = new QVBoxLayout(profile_);
    profileColumn->setContentsMargins(10, 10, 10, 10);
    profileColumn->setSpacing(7);
    auto* profileHead = new QHBoxLayout;
    profileHead->addWidget(sectionLabel(QStringLiteral("CURRENT PROFILE"), profile_));
    profileHead->addStretch(1);
    profileLevel_ = label(QString(), 9, QFont::Bold, Theme::positive, profile_);
    profileHead->addWidget(profileLevel_);
    profileColumn->addLayout(profileHead);
    for (int i = 0; i < 3; ++i) {
        auto* row = label(QString(), 10, QFont::DemiBold, Theme::textSecondary, profile_);
        row->setTabularDigits(true);
        profileColumn->addWidget(row);
        profileRows_.push_back(row);
    }
    profileTraits_ = label(QString(), 9.5, QFont::DemiBold, Theme::textDim, profile_);
    profileColumn->addWidget(profileTraits_);
    column->addWidget(profile_);

    autoDetect_ = new kit::VelmarOptionChip(QStringLiteral("Auto Detect"), QStringLiteral("sparkles"), true, true, this);
    kit::tip(autoDetect_, QStringLiteral("Let Velmar decide from the audio"));
    connect(autoDetect_, &QAbstractButton::clicked, this, [this] {
        model_.setSmartGenreGuidance(model::SmartGenreGuidance{}, AppModel::SmartLever::user);
        refresh();
    });
    column->addWidget(autoDetect_);
    column->addWidget(sectionLabel(QStringLiteral("INFLUENCES"), this));
    auto* hint = new kit::TextLabel(QStringLiteral("Choose up to two as a soft prior, not a preset."),
                                    kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    hint->setWrapping(true);
    hint->setMaximumLines(2);
    column->addWidget(hint);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const model::MusicGenreFamily family : smart::selectableCases()) {
        const QString name = QString::fromUtf8(smart::label(family).data(), qsizetype(smart::label(family).size()));
        auto* button = new kit::VelmarOptionChip(name, QStringLiteral("circle.fill"), false, true, this);
        button->setAccessibleName(name);
        connect(button, &QAbstractButton::clicked, this, [this, family] {
            model_.setSmartGenreGuidance(guidanceAfterTapping(model_.smartGenreGuidance(), family),
                                         AppModel::SmartLever::user);
            refresh();
        });
        grid->addWidget(button, index / 2, index % 2);
        families_.push_back(button);
        ++index;
    }
    column->addLayout(grid);

    blendBox_ = new QWidget(this);
    auto* blendColumn = new QVBoxLayout(blendBox_);
    blendColumn->setContentsMargins(10, 10, 10, 10);
    blendColumn->setSpacing(7);
    blendLabels_ = label(QString(), 9.5, QFont::DemiBold, Theme::textSecondary, blendBox_);
    blendColumn->addWidget(blendLabels_);
    blend_ = new kit::MiniSlider(0.5, blendBox_);
    blend_->setValueText([](double v) { return wholeNumber((WEIGHT_MIN + v * WEIGHT_SPAN) * 100.0) + QStringLiteral("%"); });
    connect(blend_, &kit::MiniSlider::valueEdited, this, [this](double v) {
        model::SmartGenreGuidance next = model_.smartGenreGuidance();
        next.primaryWeight = WEIGHT_MIN + std::clamp(v, 0.0, 1.0) * WEIGHT_SPAN;
        model_.setSmartGenreGuidance(next, AppModel::SmartLever::user);
    });
    blendColumn->addWidget(blend_);
    blendColumn->addWidget(label(QStringLiteral("Blend the two influences. This remains guidance—not a preset."), 9.5,
                                 QFont::Medium, Theme::textDim, blendBox_));
    column->addWidget(blendBox_);
    hybridHint_ = label(QStringLiteral("For hybrid or other material, select the two closest influences."), 9.5, QFont::Medium,
                        Theme::textDim, this);
    column->addWidget(hybridHint_);
    auto* safety = label(QStringLiteral("Measurements still control clipping, true peak, phase, resonance, and mono safety."),
                         9.5, QFont::Medium, Theme::textDim, this);
    safety->setWrapping(true);
    column->addWidget(safety);
    apply_ = new kit::VelmarChip(QStringLiteral("Analyze with Context"), QStringLiteral("wand.and.stars"),
                                 kit::VelmarChipKind::primary, false, true, std::nullopt, false, this);
    connect(apply_, &QAbstractButton::clicked, this, [this] {
        if (close_) close_();
        model_.analyzeAudio(std::nullopt, std::nullopt, std::nullopt);
    });
    column->addWidget(apply_);
    column->addStretch(1);

    connect(&model_, &AppModel::documentChanged, this, [this](document::DocProp prop) {
        using document::DocProp;
        if (prop == DocProp::smartGenreGuidance || prop == DocProp::isAnalyzing || prop == DocProp::isInitialProcessing ||
            prop == DocProp::inputURL)
            refresh();
    });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::analysis) refresh();
    });
    refresh();
}

bool SoundContextPopover::blendShown() const { return !blendBox_->isHidden(); }
bool SoundContextPopover::profileShown() const { return !profile_->isHidden(); }

QStringList SoundContextPopover::profileRows() const {
    QStringList rows;
    for (const auto* row : profileRows_) {
        if (!row->isHidden()) rows << row->text();
    }
    return rows;
}

void SoundContextPopover::refresh() {
    const model::SmartGenreGuidance guidance = model_.smartGenreGuidance();
    const auto& analysis = model_.settings().analysis();
    const auto profile = analysis ? smart::SmartRecommendationProfiler::genreIntent(*analysis, guidance) : std::nullopt;
    profile_->setVisible(profile.has_value());
    bars_.clear();
    if (profile) {
        const ConfidenceLevel level = confidenceLevel(profile->confidence);
        profileLevel_->setText(confidenceWord(level) + QStringLiteral(" confidence"));
        profileLevel_->setColor(levelColor(level));
        for (std::size_t i = 0; i < profileRows_.size(); ++i) {
            const bool shown = i < profile->families.size();
            profileRows_[i]->setVisible(shown);
            if (!shown) continue;
            const auto& entry = profile->families[i];
            const auto name = smart::label(entry.family);
            profileRows_[i]->setText(QString::fromUtf8(name.data(), qsizetype(name.size())) + QLatin1Char(' ') +
                                     QString::number(probabilityPercent(entry.probability)) + QStringLiteral("%"));
            bars_.push_back(probabilityBarFraction(entry.probability));
        }
        QStringList traits;
        for (const auto& trait : profile->traits) traits << QString::fromStdString(trait);
        profileTraits_->setText(traits.join(QStringLiteral(" · ")));
    }
    autoDetect_->setOn(!guidance.primary.has_value());
    const auto selected = smart::selectedFamilies(guidance);
    const auto cases = smart::selectableCases();
    for (std::size_t i = 0; i < families_.size(); ++i) {
        const bool on = std::find(selected.begin(), selected.end(), cases[i]) != selected.end();
        families_[i]->setOn(on);
    }
    const bool two = guidance.primary && guidance.secondary;
    blendBox_->setVisible(two);
    hybridHint_->setVisible(!two);
    if (two) {
        const auto a = smart::label(*guidance.primary);
        const auto b = smart::label(*guidance.secondary);
        blendLabels_->setText(QString::fromUtf8(a.data(), qsizetype(a.size())) + QStringLiteral("  ·  ") +
                              QString::fromUtf8(b.data(), qsizetype(b.size())));
        if (!blend_->dragging()) blend_->setValue((guidance.primaryWeight - WEIGHT_MIN) / WEIGHT_SPAN);
    }
    const ContextApplyState state = contextApplyState(model_.inputURL().has_value(),
                                                      model_.isAnalyzing() || model_.isInitialProcessing(),
                                                      analysis.has_value());
    apply_->setTitle(state.title);
    apply_->setEnabled(state.enabled);
    apply_->setDisabledReason(state.disabledReason.isEmpty() ? std::nullopt : std::optional<QString>(state.disabledReason));
    kit::tip(apply_, state.tip);
}

}  // namespace velmar::ui::studio::direction
