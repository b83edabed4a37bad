// The gain match controls, with plain buttons standing in for the interface kit's chips and pill
// selector.
#include "ui/passage_match_controls.h"

#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

namespace velmar::ui {

namespace {

constexpr const char* FULL_MIX_NEEDED = "Return to the full mix before measuring; turn off Solo, Mute and Delta.";
constexpr const char* NO_PASSAGE = "Link the cues and choose at least three seconds within both recordings.";
constexpr const char* NOTE =
    "Measured from the current rendered master. Listening only; edits clear the match. Preparing a master can "
    "take a moment.";
constexpr std::array<const char*, 3> LENGTH_TITLES = {"10s", "20s", "30s"};

// "%.1f LUFS", whatever the process locale.
std::string lufsText(double level) {
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, level, std::chars_format::fixed, 1);
    return std::string(number, written.ptr) + " LUFS";
}

QPushButton* chip(const char* title, bool checkable, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(title), parent);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

PassageMatchControlsState PassageMatchControlsState::of(const playback::PassageMatchController& controller,
                                                        playback::PassageMatchModel& model) {
    PassageMatchControlsState s;
    s.trackOn = !controller.selected();
    s.passageOn = controller.selected();
    s.passageEnabled = model.canEditAuditionRegions();
    s.passageControlsVisible = controller.selected();
    s.usingLoopPassage = model.player().auditionRegion().has_value();
    s.seconds = controller.seconds();
    s.working = controller.working();
    s.actionTitle = controller.levels() ? "Recheck" : "Measure";
    const bool fullMix = model.passageMatchUsesFullMix();
    const bool hasPassage = controller.range(model).has_value();
    s.actionEnabled = model.canEditAuditionRegions() && model.engine() != nullptr && fullMix && hasPassage;
    if (const auto& levels = controller.levels(); levels && levels->size() == 3) {
        s.levelTexts = std::array<std::string, 3>{lufsText((*levels)[0]), lufsText((*levels)[1]),
                                                  lufsText((*levels)[2])};
    }
    s.status = !fullMix ? FULL_MIX_NEEDED : !hasPassage ? NO_PASSAGE : controller.message();
    return s;
}

PassageMatchControls::PassageMatchControls(playback::PassageMatchController& controller,
                                           playback::PassageMatchModel& model, QWidget* parent)
    : QWidget(parent), controller_(controller), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("GAIN MATCH"), this);
    header->addWidget(title);
    header->addStretch(1);
    track_ = chip("Track", true, this);
    passage_ = chip("Passage", true, this);
    header->addWidget(track_);
    header->addWidget(passage_);
    column->addLayout(header);

    passageSection_ = new QWidget(this);
    auto* section = new QVBoxLayout(passageSection_);
    section->setSpacing(10);
    section->setContentsMargins(0, 0, 0, 0);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    loopNote_ = new QLabel(QStringLiteral("Using loop passage"), passageSection_);
    controls->addWidget(loopNote_);
    lengthSelector_ = new QWidget(passageSection_);
    lengthSelector_->setMaximumWidth(190);
    auto* pills = new QHBoxLayout(lengthSelector_);
    pills->setSpacing(3);
    pills->setContentsMargins(0, 0, 0, 0);
    lengthGroup_ = new QButtonGroup(this);
    lengthGroup_->setExclusive(true);
    for (size_t i = 0; i < lengths_.size(); ++i) {
        lengths_[i] = chip(LENGTH_TITLES[i], true, lengthSelector_);
        pills->addWidget(lengths_[i]);
        lengthGroup_->addButton(lengths_[i], static_cast<int>(i));
    }
    controls->addWidget(lengthSelector_);
    controls->addStretch(1);
    progress_ = new QProgressBar(passageSection_);
    progress_->setRange(0, 0);  // busy
    progress_->setMaximumWidth(60);
    controls->addWidget(progress_);
    cancel_ = chip("Cancel match", false, passageSection_);
    controls->addWidget(cancel_);
    action_ = chip("Measure", false, passageSection_);
    controls->addWidget(action_);
    section->addLayout(controls);

    levelsRow_ = new QWidget(passageSection_);
    auto* levels = new QHBoxLayout(levelsRow_);
    levels->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < levelValues_.size(); ++i) {
        auto* cell = new QVBoxLayout();
        cell->setSpacing(3);
        cell->addWidget(new QLabel(QString::fromUtf8(LEVEL_LABELS[i]), levelsRow_));
        levelValues_[i] = new QLabel(levelsRow_);
        QFont digits = levelValues_[i]->font();
        digits.setStyleHint(QFont::Monospace);
        levelValues_[i]->setFont(digits);
        cell->addWidget(levelValues_[i]);
        levels->addLayout(cell, 1);
    }
    section->addWidget(levelsRow_);

    status_ = new QLabel(passageSection_);
    status_->setWordWrap(true);
    section->addWidget(status_);
    auto* note = new QLabel(QString::fromUtf8(NOTE), passageSection_);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSize(10);
    note->setFont(small);
    section->addWidget(note);
    column->addWidget(passageSection_);

    connect(track_, &QPushButton::clicked, this, [this] {
        controller_.invalidate(model_.player());
        controller_.setSelected(false);
        refresh();
    });
    connect(passage_, &QPushButton::clicked, this, [this] {
        model_.linkReferenceCues();
        controller_.setSelected(true);
        refresh();
    });
    connect(lengthGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        controller_.invalidate(model_.player());
        controller_.setSeconds(PASSAGE_LENGTHS_SECONDS[static_cast<size_t>(id)]);
        refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { controller_.invalidate(model_.player()); });
    connect(action_, &QPushButton::clicked, this, [this] { controller_.start(model_); });
    for (auto signal : {&playback::PassageMatchController::selectedChanged,
                        &playback::PassageMatchController::secondsChanged,
                        &playback::PassageMatchController::workingChanged,
                        &playback::PassageMatchController::messageChanged,
                        &playback::PassageMatchController::levelsChanged}) {
        connect(&controller_, signal, this, &PassageMatchControls::refresh);
    }
    refresh();
}

void PassageMatchControls::refresh() {
    const auto s = PassageMatchControlsState::of(controller_, model_);
    track_->setChecked(s.trackOn);
    passage_->setChecked(s.passageOn);
    passage_->setEnabled(s.passageEnabled);
    passageSection_->setVisible(s.passageControlsVisible);
    loopNote_->setVisible(s.usingLoopPassage);
    lengthSelector_->setVisible(!s.usingLoopPassage);
    for (size_t i = 0; i < lengths_.size(); ++i) lengths_[i]->setChecked(PASSAGE_LENGTHS_SECONDS[i] == s.seconds);
    progress_->setVisible(s.working);
    cancel_->setVisible(s.working);
    action_->setVisible(!s.working);
    action_->setText(QString::fromStdString(s.actionTitle));
    action_->setEnabled(s.actionEnabled);
    levelsRow_->setVisible(s.levelTexts.has_value());
    for (size_t i = 0; i < levelValues_.size(); ++i) {
        levelValues_[i]->setText(s.levelTexts ? QString::fromStdString((*s.levelTexts)[i]) : QString());
    }
    status_->setText(QString::fromStdString(s.status));
}

}  // namespace velmar::ui
