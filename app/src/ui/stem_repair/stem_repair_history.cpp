#include "ui/stem_repair/stem_repair_history.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/stem_repair/stem_repair_advanced_controls.h"
#include "ui/stem_repair/stem_repair_rules.h"

namespace velmar::ui::stems {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using kit::VelmarChip;
using kit::VelmarChipKind;
using model::StemRepairTool;

namespace {

QString historyText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

VelmarChip* chip(const QString& title, VelmarChipKind kind, bool compact, QWidget* parent,
                 const std::optional<QString>& symbol = std::nullopt) {
    return new VelmarChip(title, symbol, kind, compact, true, std::nullopt, true, parent);
}

}  // namespace

StemRepairHistoryEditor::StemRepairHistoryEditor(document::AppModel& model, model::Stem stem,
                                                 model::StemRepairRecord record, QWidget* parent)
    : QDialog(parent), model_(model), stem_(std::move(stem)), record_(std::move(record)) {
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("stemRepairHistoryEditor"));
    setWindowTitle(stemRepairEditorTitle(QString::fromStdString(stem_.name)));
    setFixedWidth(WIDTH);
    // The sheet opens on the tool the pass actually uses.
    tool_ = stemRepairEditorStartTool(record_.repair);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new TextLabel(windowTitle(), kitFont(15, QFont::Bold), Theme::textPrimary, this));
    auto* note = new TextLabel(QStringLiteral("Later repairs will be rebuilt from the original stem."), kitFont(10, QFont::Normal),
                               Theme::textSecondary, this);
    column->addWidget(note);

    enabled_ = new QCheckBox(QStringLiteral("Enabled"), this);
    column->addWidget(enabled_);
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        record_.enabled = on;
        refresh();
    });

    auto* toolRow = new QHBoxLayout;
    toolRow->addWidget(new TextLabel(QStringLiteral("Tool"), kitFont(11, QFont::Normal), Theme::textPrimary, this));
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QStringLiteral("Tool"));
    for (const auto tool : model::allCases<StemRepairTool>())
        picker_->addItem(historyText(model::stemRepairToolTitle(tool)), QVariant::fromValue(int(tool)));
    toolRow->addWidget(picker_, 1);
    column->addLayout(toolRow);
    connect(picker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setTool(static_cast<StemRepairTool>(picker_->itemData(index).toInt())); });

    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(new TextLabel(QStringLiteral("Amount"), kitFont(11, QFont::Normal), Theme::textPrimary, this));
    amount_ = new kit::MiniSlider(0.0, this);
    amount_->setAccessibleName(QStringLiteral("Amount"));
    amountRow->addWidget(amount_, 1);
    amountText_ = new TextLabel(QString(), kitFont(11, QFont::Normal), Theme::textPrimary, this);
    amountText_->setTabularDigits(true);
    amountText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amountText_->setFixedWidth(46);
    amountRow->addWidget(amountText_);
    column->addLayout(amountRow);
    connect(amount_, &kit::MiniSlider::valueEdited, this, [this](double value) {
        record_.repair.setAmount(tool_, value);
        refresh();
        if (advanced_) advanced_->refresh();
    });

    whole_ = new QCheckBox(QStringLiteral("Whole stem"), this);
    column->addWidget(whole_);
    connect(whole_, &QCheckBox::toggled, this, [this](bool on) {
        setStemRepairWholeStem(record_.repair, on, duration());
        refresh();
    });

    passage_ = new QWidget(this);
    auto* fields = new QHBoxLayout(passage_);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    start_ = new QLineEdit(passage_);
    start_->setAccessibleName(QStringLiteral("Start (seconds)"));
    start_->setPlaceholderText(QStringLiteral("Start (seconds)"));
    end_ = new QLineEdit(passage_);
    end_->setAccessibleName(QStringLiteral("End (seconds)"));
    end_->setPlaceholderText(QStringLiteral("End (seconds)"));
    fields->addWidget(new TextLabel(QStringLiteral("Start (seconds)"), kitFont(11, QFont::Normal), Theme::textPrimary, passage_));
    fields->addWidget(start_, 1);
    fields->addWidget(new TextLabel(QStringLiteral("End (seconds)"), kitFont(11, QFont::Normal), Theme::textPrimary, passage_));
    fields->addWidget(end_, 1);
    column->addWidget(passage_);
    connect(start_, &QLineEdit::editingFinished, this, [this] { commitPassage(true); });
    connect(end_, &QLineEdit::editingFinished, this, [this] { commitPassage(false); });

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setMaximumHeight(330);
    column->addWidget(scroll_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = chip(QStringLiteral("Cancel"), VelmarChipKind::quiet, false, this);
    update_ = chip(QStringLiteral("Update Repair"), VelmarChipKind::primary, false, this);
    buttons->addWidget(cancel_);
    buttons->addWidget(update_);
    column->addLayout(buttons);
    // The copy and every change in it are dropped.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(update_, &QAbstractButton::clicked, this, [this] { updateRepair(); });

    {
        const QSignalBlocker block(picker_);
        picker_->setCurrentIndex(picker_->findData(int(tool_)));
    }
    rebuildAdvanced();
    refresh();
    // A job starting or ending on the stem switches "Update Repair".
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::stemRepairBusy || prop == document::DocProp::stemDurations)
            update_->setEnabled(updateAllowed());
    });
}

double StemRepairHistoryEditor::duration() const {
    const auto& durations = model_.stemDurations();
    const auto found = durations.find(stem_.id);
    return found != durations.end() ? found->second : model_.realtimePlayer().duration();
}

bool StemRepairHistoryEditor::updateAllowed() const {
    return stemRepairUpdateAllowed(record_.repair, duration(), model_.stemRepairBusy().count(stem_.id) != 0);
}

void StemRepairHistoryEditor::updateRepair() {
    if (!updateAllowed()) return;
    // The copy goes as edited: the model validates every record before it replays the history.
    const model::StemRepairRecord edited = record_;
    const model::Stem stem = stem_;
    model_.updateStemRepairRecord(edited, stem);
    accept();
}

void StemRepairHistoryEditor::setTool(StemRepairTool tool) {
    if (tool == tool_) return;
    tool_ = tool;
    {
        const QSignalBlocker block(picker_);
        picker_->setCurrentIndex(picker_->findData(int(tool)));
    }
    rebuildAdvanced();
    refresh();
}

void StemRepairHistoryEditor::rebuildAdvanced() {
    document::StemRepairBinding copy;
    copy.get = [this] { return record_.repair; };
    copy.set = [this](const model::StemRepair& repair) {
        record_.repair = repair;
        refresh();
    };
    advanced_ = new StemRepairAdvancedControls(tool_, std::move(copy), {}, {});
    scroll_->setWidget(advanced_);
}

void StemRepairHistoryEditor::commitPassage(bool isStart) {
    QLineEdit* field = isStart ? start_ : end_;
    const auto value = stemRepairSecondsEntry(field->text(), QLocale());
    if (value) (isStart ? record_.repair.regionStart : record_.repair.regionEnd) = *value;
    refresh();
}

void StemRepairHistoryEditor::refresh() {
    const model::StemRepair& repair = record_.repair;
    {
        const QSignalBlocker block(enabled_);
        enabled_->setChecked(stemRepairRecordEnabled(record_));
    }
    const double amount = repair.amount(tool_);
    amount_->setValue(amount);
    amountText_->setText(stemRepairEditorPercentText(amount));
    {
        const QSignalBlocker block(whole_);
        whole_->setChecked(stemRepairWholeStem(repair));
    }
    passage_->setVisible(repair.regionStart.has_value());
    const QLocale locale;
    if (!start_->hasFocus()) start_->setText(stemRepairSecondsText(repair.regionStart.value_or(0.0), locale));
    if (!end_->hasFocus()) end_->setText(stemRepairSecondsText(repair.regionEnd.value_or(0.0), locale));
    update_->setEnabled(updateAllowed());
}

void StemRepairHistoryEditor::keyPressEvent(QKeyEvent* event) {
    // "Update Repair" is the sheet's default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        updateRepair();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StemRepairHistoryEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

StemRepairHistoryActions::StemRepairHistoryActions(document::AppModel& model, model::Stem stem,
                                                   model::StemRepairRecord record, QWidget* parent)
    : QWidget(parent), model_(model), stem_(std::move(stem)), record_(std::move(record)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    bypass_ = chip(stemRepairBypassTitle(record_), VelmarChipKind::quiet, true, this);
    edit_ = chip(QStringLiteral("Edit"), VelmarChipKind::quiet, true, this);
    remove_ = chip(QString(), VelmarChipKind::quiet, true, this, QStringLiteral("trash"));
    remove_->setAccessibleName(QStringLiteral("Remove repair"));
    for (auto* button : {bypass_, edit_, remove_}) row->addWidget(button, 0, Qt::AlignVCenter);
    connect(bypass_, &QAbstractButton::clicked, this, [this] { toggleBypass(); });
    connect(edit_, &QAbstractButton::clicked, this, [this] { edit(); });
    connect(remove_, &QAbstractButton::clicked, this, [this] { askRemove(); });
}

void StemRepairHistoryActions::setRecord(const model::StemRepairRecord& record) {
    record_ = record;
    bypass_->setTitle(stemRepairBypassTitle(record_));
}

void StemRepairHistoryActions::setStem(const model::Stem& stem) { stem_ = stem; }

void StemRepairHistoryActions::toggleBypass() {
    model_.updateStemRepairRecord(stemRepairToggledRecord(record_), stem_);
}

void StemRepairHistoryActions::edit() {
    if (editor_) return;
    editor_ = new StemRepairHistoryEditor(model_, stem_, record_, this);
    connect(editor_, &QDialog::finished, this, [this] {
        if (editor_) editor_->deleteLater();
        editor_ = nullptr;
    });
    editor_->open();
}

void StemRepairHistoryActions::askRemove() {
    if (question_) return;
    const QString title = QStringLiteral("Remove This Repair?");
    question_ = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    question_->setObjectName(QStringLiteral("stemRepairRemoveQuestion"));
    question_->setInformativeText(QStringLiteral("Later repairs will be rebuilt. You can undo the change."));
    question_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = question_->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    question_->setWindowModality(Qt::WindowModal);
    connect(question_, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove) model_.removeStemRepairRecord(record_, stem_);
    });
    connect(question_, &QDialog::finished, this, [this] {
        if (question_) question_->deleteLater();
        question_ = nullptr;
    });
    question_->open();
}

}  // namespace velmar::ui::stems
