#include "ui/studio/character/static_cuts_module.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "document/repair/fixed_cuts.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/refresher.h"
#include "ui/studio/character/character_rules.h"
#include "ui/studio/character/frequency_strips.h"

namespace velmar::ui::studio::character {

using kit::Theme;
using model::ResonanceNotch;

namespace {

const QString kStaticCuts = QStringLiteral("Static Cuts");
constexpr double Q_LOW = 0.5;
constexpr double Q_HIGH = 20.0;

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void paintRowSurface(QPainter& p, const QRectF& r, bool listened) {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded(r, 10), listened ? Theme::accent.withAlpha(0.16).toQColor() : Theme::lift(0.03).resolve());
    p.setPen(QPen(listened ? Theme::accent.withAlpha(0.45).toQColor() : Theme::stroke.resolve(), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
}

kit::TextLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

kit::TextLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::supporting), Theme::textDim, parent);
    label->setWrapping(true);
    return label;
}

kit::TextLabel* frequencyLabel(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(11.5, QFont::ExtraBold), Theme::textPrimary, parent);
    label->setTabularDigits(true);
    return label;
}

// The field's name in capitals on a small rounded plate.
class FieldBadge final : public QWidget {
public:
    FieldBadge(model::ResonanceField field, QWidget* parent) : QWidget(parent), text_(fieldBadgeText(field)) {
        setObjectName(QStringLiteral("fieldBadge"));
        setAccessibleName(text_);
        setFixedSize(sizeHint());
        kit::repaintOnThemeChange(this);
    }
    QSize sizeHint() const override {
        QFont f = font8();
        return {int(std::ceil(QFontMetricsF(f).horizontalAdvance(text_) + 0.5 * text_.size() + 12)), 18};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(rounded(r, 4), Theme::lift(0.05).resolve());
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
        p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 3.5));
        p.setFont(font8());
        p.setPen(Theme::textSecondary.resolve());
        p.drawText(r, Qt::AlignCenter, text_);
    }

private:
    static QFont font8() {
        QFont f = kit::kitFont(8, QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        return f;
    }
    QString text_;
};

// One symbol in a colour that can change.
class OutcomeGlyph final : public QWidget {
public:
    explicit OutcomeGlyph(QWidget* parent) : QWidget(parent) {
        setFixedSize(14, 14);
        kit::repaintOnThemeChange(this);
    }
    void set(const QString& symbol, bool accent) {
        symbol_ = symbol;
        accent_ = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        kit::Glyphs::paint(p, QRectF(1, 1, 12, 12), symbol_,
                           accent_ ? Theme::accent.toQColor() : Theme::textSecondary.resolve());
    }

private:
    QString symbol_ = QStringLiteral("checkmark.seal");
    bool accent_ = false;
};

// A symbol and a wrapping text in one colour.
class OutcomeLabel final : public QWidget {
public:
    OutcomeLabel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("staticCutsOutcome"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        glyph_ = new OutcomeGlyph(this);
        text_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
        text_->setWrapping(true);
        row->addWidget(glyph_, 0, Qt::AlignTop);
        row->addWidget(text_, 1);
    }
    void setLine(const OutcomeLine& line) {
        line_ = line;
        const kit::AdaptiveColor color = line.accent ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::textSecondary;
        glyph_->set(line.symbol, line.accent);
        text_->setText(line.text);
        text_->setColor(color);
        setAccessibleName(line.text);
    }
    const OutcomeLine& line() const { return line_; }

private:
    OutcomeGlyph* glyph_;
    kit::TextLabel* text_;
    OutcomeLine line_;
};

// The character-control tile: a module surface of radius 14, 12 pt of padding.
class ControlTile final : public QWidget {
public:
    ControlTile(double minHeight, QWidget* parent) : QWidget(parent) {
        setMinimumHeight(int(minHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(12, 12, 12, 12);
        column_->setSpacing(8);
        kit::repaintOnThemeChange(this);
    }
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(rect()), 14), Theme::moduleFill.resolve());
    }

private:
    QVBoxLayout* column_;
};

kit::ListenChip* listenButton(document::AppModel& model, const ResonanceNotch& notch, QWidget* parent) {
    auto* chip = new kit::ListenChip(model.settings().resonanceListenID() == notch.id, true, false, false, std::nullopt, parent);
    chip->setKeyboardFocusable(false);
    kit::tip(chip, QStringLiteral("Hear only what this cut removes. Monitoring; never exported."));
    const std::string id = notch.id;
    QObject::connect(chip, &QAbstractButton::clicked, chip, [&model, id, notch] {
        // The live copy when applied, else the proposal as it was shown.
        for (const ResonanceNotch& cut : model.settings().resonanceNotches()) {
            if (cut.id == id) return model.toggleResonanceListen(cut);
        }
        model.toggleResonanceListen(notch);
    });
    return chip;
}

}  // namespace

class CutIconButton final : public kit::KitButtonBase {
public:
    CutIconButton(const QString& symbol, double symbolSize, QWidget* parent)
        : KitButtonBase(parent), symbol_(symbol), symbolSize_(symbolSize) {
        setButtonStyle(kit::PlainButtonStyle{});
        setKeyboardFocusable(false);
    }
    void setSymbol(const QString& symbol) {
        if (symbol == symbol_) return;
        symbol_ = symbol;
        update();
    }
    QString symbol() const { return symbol_; }

protected:
    QSizeF contentSize() const override { return {28, 28}; }
    void paintContent(QPainter& p, const QRectF& r) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(r, 14), Theme::chipFill.resolve());
        p.setPen(QPen(Theme::idleChipStroke.resolve(), 1.0));
        p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
        const double s = symbolSize_;
        kit::Glyphs::paint(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), symbol_,
                           Theme::textPrimary.resolve());
    }

private:
    QString symbol_;
    double symbolSize_;
};

// ---- AppliedResonanceRow ----

AppliedResonanceRow::AppliedResonanceRow(document::AppModel& model, ResonanceNotch notch, QWidget* parent)
    : QWidget(parent), model_(model), notch_(std::move(notch)) {
    setObjectName(QStringLiteral("appliedResonanceRow"));
    kit::tip(this, QStringLiteral("A fixed narrow cut at this frequency, applied before Smoothness and included in your "
                                  "export. Depth and Q stay editable."));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    titleLine_ = new QWidget(this);
    auto* line = new QHBoxLayout(titleLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    title_ = frequencyLabel(hzLabel(notch_.freqHz), titleLine_);
    line->addWidget(title_);
    line->addWidget(new FieldBadge(notch_.field, titleLine_));
    muted_ = new kit::TextLabel(QStringLiteral("MUTED"), kit::kitFont(8.5, QFont::ExtraBold), Theme::textSecondary, titleLine_);
    line->addWidget(muted_);
    line->addStretch(1);
    line->addSpacing(8);
    listen_ = listenButton(model_, notch_, titleLine_);
    line->addWidget(listen_);
    mute_ = new CutIconButton(QStringLiteral("speaker.wave.2"), 10, titleLine_);
    mute_->setObjectName(QStringLiteral("resonanceMute"));
    connect(mute_, &QAbstractButton::clicked, this, [this] {
        const ResonanceNotch cut = live();
        model_.setResonanceEnabled(cut, !cut.enabled);
    });
    line->addWidget(mute_);
    remove_ = new CutIconButton(QStringLiteral("xmark"), 8, titleLine_);
    remove_->setObjectName(QStringLiteral("resonanceRemove"));
    remove_->setAccessibleName(QStringLiteral("Remove cut"));
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.removeResonance(live()); });
    line->addWidget(remove_);
    column->addWidget(titleLine_);
    titleFade_ = std::make_unique<kit::OpacityFade>(titleLine_);

    auto* sliders = new QHBoxLayout;
    sliders->setSpacing(14);
    auto addSlider = [this, sliders](const QString& title, kit::MiniSlider*& slider, kit::TextLabel*& readout) {
        auto* box = new QHBoxLayout;
        box->setSpacing(8);
        auto* label = sectionLabel(title, this);
        label->setFixedWidth(40);
        box->addWidget(label);
        slider = new kit::MiniSlider(0.0, this);
        slider->setAccessibleName(title);
        slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        box->addWidget(slider, 1);
        readout = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Bold), Theme::textSecondary, this);
        readout->setTabularDigits(true);
        readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        readout->setFixedWidth(58);
        box->addWidget(readout);
        sliders->addLayout(box, 1);
        // One drag is one undo step: the checkpoint at its start, the changes unrecorded.
        connect(slider, &kit::MiniSlider::editStarted, this, [this] { model_.checkpoint(); });
    };
    addSlider(QStringLiteral("DEPTH"), depth_, depthText_);
    addSlider(QStringLiteral("Q"), q_, qText_);
    depth_->setObjectName(QStringLiteral("resonanceDepth"));
    q_->setObjectName(QStringLiteral("resonanceQ"));
    depth_->setValueText([](double v) { return depthReadout(v * 12.0); });
    q_->setValueText([](double v) { return qReadout(Q_LOW + v * (Q_HIGH - Q_LOW)); });
    connect(depth_, &kit::MiniSlider::valueEdited, this, [this](double v) { model_.setResonanceDepth(live(), v * 12.0); });
    connect(q_, &kit::MiniSlider::valueEdited, this,
            [this](double v) { model_.setResonanceQ(live(), Q_LOW + v * (Q_HIGH - Q_LOW)); });
    column->addLayout(sliders);
    refresh();
}

AppliedResonanceRow::~AppliedResonanceRow() = default;

ResonanceNotch AppliedResonanceRow::live() const {
    for (const ResonanceNotch& cut : model_.settings().resonanceNotches()) {
        if (cut.id == notch_.id) return cut;
    }
    return notch_;
}

bool AppliedResonanceRow::listened() const { return model_.settings().resonanceListenID() == notch_.id; }
QString AppliedResonanceRow::titleText() const { return title_->text(); }
QString AppliedResonanceRow::depthText() const { return depthText_->text(); }
QString AppliedResonanceRow::qText() const { return qText_->text(); }
QString AppliedResonanceRow::muteSymbol() const { return mute_->symbol(); }
QString AppliedResonanceRow::muteTooltip() const {
    return live().enabled ? QStringLiteral("Mute this cut without deleting it.") : QStringLiteral("Turn this cut back on.");
}
bool AppliedResonanceRow::showsMuted() const { return !muted_->isHidden(); }
double AppliedResonanceRow::titleOpacity() const { return titleFade_->opacity(); }
QAbstractButton& AppliedResonanceRow::muteButton() const { return *mute_; }
QAbstractButton& AppliedResonanceRow::removeButton() const { return *remove_; }

void AppliedResonanceRow::refresh() {
    const ResonanceNotch cut = live();
    title_->setText(hzLabel(cut.freqHz));
    muted_->setVisible(!cut.enabled);
    titleFade_->jumpTo(cut.enabled ? 1.0 : 0.55);
    listen_->setOn(listened());
    mute_->setSymbol(cut.enabled ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash"));
    mute_->setAccessibleName(cut.enabled ? QStringLiteral("Mute cut") : QStringLiteral("Unmute cut"));
    kit::tip(mute_, muteTooltip());
    if (!depth_->dragging()) depth_->setValue(cut.depthDB / 12.0);
    if (!q_->dragging()) q_->setValue((cut.q - Q_LOW) / (Q_HIGH - Q_LOW));
    depthText_->setText(depthReadout(cut.depthDB));
    qText_->setText(qReadout(cut.q));
    update();
}

void AppliedResonanceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintRowSurface(p, QRectF(rect()), listened());
}

// ---- ResonanceProposalRow ----

ResonanceProposalRow::ResonanceProposalRow(document::AppModel& model, ResonanceNotch notch, QWidget* parent)
    : QWidget(parent), model_(model), notch_(std::move(notch)) {
    setObjectName(QStringLiteral("resonanceProposalRow"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(frequencyLabel(hzLabel(notch_.freqHz), this));
    line->addWidget(new FieldBadge(notch_.field, this));
    line->addStretch(1);
    text->addLayout(line);
    summary_ = new kit::TextLabel(QString::fromStdString(model_.resonanceSummary(notch_)),
                                  kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    summary_->setWrapping(true);
    text->addWidget(summary_);
    row->addLayout(text, 1);
    row->addSpacing(8);
    listen_ = listenButton(model_, notch_, this);
    row->addWidget(listen_);
    cut_ = new kit::VelmarChip(cutChipTitle(notch_.depthDB), std::nullopt, kit::VelmarChipKind::primary, true, true,
                               std::nullopt, false, this);
    cut_->setObjectName(QStringLiteral("resonanceCut"));
    kit::tip(cut_, QStringLiteral("Apply a fixed narrow cut here. It runs before Smoothness and is included in your export."));
    connect(cut_, &QAbstractButton::clicked, this, [this] { model_.applyResonance(notch_); });
    row->addWidget(cut_);
    refresh();
}

QString ResonanceProposalRow::summaryText() const { return summary_->text(); }

void ResonanceProposalRow::refresh() {
    listen_->setOn(model_.settings().resonanceListenID() == notch_.id);
    cut_->setEnabled(model_.settings().resonanceNotches().size() < document::MAX_FIXED_CUTS);
    update();
}

void ResonanceProposalRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintRowSurface(p, QRectF(rect()), false);
}

// ---- StaticCutsModule ----

StaticCutsModule::StaticCutsModule(document::AppModel& model, QWidget* modeSelector, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("staticCutsModule"));
    setAccessibleName(kStaticCuts);
    const settings::SettingsStore& s = model_.settings();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(14);

    // 1. Header.
    headerRow_ = new QWidget(this);
    auto* header = new QHBoxLayout(headerRow_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    auto* title = sectionLabel(QStringLiteral("STATIC CUTS"), headerRow_);
    title->setMinimumHeight(36);
    kit::tip(title, QStringLiteral("Fixed notches for resonances that stay put"));
    header->addWidget(title, 0, Qt::AlignTop);
    header->addStretch(1);
    header->addSpacing(8);
    if (modeSelector) {
        modeSelector->setParent(headerRow_);
        header->addWidget(modeSelector, 0, Qt::AlignTop);
    }
    header->addStretch(1);
    header->addSpacing(8);
    bypass_ = main::processorBypassChip(model_, kStaticCuts, s.staticCutsEnabled(), [this] { toggleBypass(); }, headerRow_);
    bypass_->setObjectName(QStringLiteral("staticCutsBypass"));
    header->addWidget(bypass_, 0, Qt::AlignTop);
    clear_ = new kit::VelmarChip(QStringLiteral("Clear"), std::nullopt, kit::VelmarChipKind::quiet, true, true, std::nullopt,
                                 false, headerRow_);
    clear_->setObjectName(QStringLiteral("staticCutsClear"));
    kit::tip(clear_, QStringLiteral("Remove every static cut. Smoothness itself is unaffected."));
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearResonances(); });
    header->addWidget(clear_, 0, Qt::AlignTop);
    column->addWidget(headerRow_);

    // 2. Scan settings.
    auto* scanRow = new QHBoxLayout;
    scanRow->setSpacing(14);
    auto* input = new ControlTile(96, this);
    input->setObjectName(QStringLiteral("staticCutsInputTile"));
    inputTile_ = input;
    auto* inputPicker = new QVBoxLayout;
    inputPicker->setSpacing(6);
    inputPicker->addWidget(sectionLabel(QStringLiteral("INPUT"), input));
    hearing_ = kit::PillSelector::forEnum<model::ResonanceScanHearing>(
        {{model::ResonanceScanHearing::source, QStringLiteral("Recording")},
         {model::ResonanceScanHearing::afterTone, QStringLiteral("Post-EQ")}},
        s.resonanceScanHearing(), 3,
        [this](model::ResonanceScanHearing option) -> std::optional<QString> { return hearingTooltip(option); }, input);
    hearing_->setObjectName(QStringLiteral("staticCutsInput"));
    connect(hearing_, &kit::PillSelector::selectionChanged, this, [this] {
        const auto chosen = hearing_->selectionAs<model::ResonanceScanHearing>();
        if (chosen != model_.settings().resonanceScanHearing()) model_.settings().setResonanceScanHearing(chosen);
    });
    inputPicker->addWidget(hearing_);
    input->column()->addLayout(inputPicker);
    input->column()->addWidget(caption(QStringLiteral("Scan the recording or the sound after Tone EQ."), input));
    input->column()->addStretch(1);
    scanRow->addWidget(input, 1);

    auto* hold = new ControlTile(96, this);
    hold->setObjectName(QStringLiteral("staticCutsHoldTile"));
    holdTile_ = hold;
    auto* holdPicker = new QVBoxLayout;
    holdPicker->setSpacing(6);
    holdPicker->addWidget(sectionLabel(QStringLiteral("HOLD"), hold));
    length_ = kit::PillSelector::forEnum<model::ResonanceScanLength>(
        {{model::ResonanceScanLength::section, QStringLiteral("Section")},
         {model::ResonanceScanLength::track, QStringLiteral("Track")}},
        s.resonanceScanLength(), 3,
        [](model::ResonanceScanLength option) -> std::optional<QString> { return lengthOptionTooltip(option); }, hold);
    length_->setObjectName(QStringLiteral("staticCutsHold"));
    connect(length_, &kit::PillSelector::selectionChanged, this, [this] {
        const auto chosen = length_->selectionAs<model::ResonanceScanLength>();
        if (chosen != model_.settings().resonanceScanLength()) model_.settings().setResonanceScanLength(chosen);
    });
    holdPicker->addWidget(length_);
    hold->column()->addLayout(holdPicker);
    hold->column()->addWidget(caption(QStringLiteral("Look for peaks that persist through a section or the track."), hold));
    hold->column()->addStretch(1);
    scanRow->addWidget(hold, 1);

    auto* find = new ControlTile(96, this);
    findTile_ = find;
    find->column()->addWidget(sectionLabel(QStringLiteral("FIND RESONANCES"), find));
    find->column()->addWidget(caption(QStringLiteral("Analyze proposes cuts; nothing changes until you apply one."), find));
    scanRow->addWidget(find, 1);
    column->addLayout(scanRow);

    // 3. Caption row.
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(sectionLabel(QStringLiteral("FREQUENCY VIEW"), this), 0, Qt::AlignVCenter);
    captionRow->addStretch(1);
    auto* hint = new kit::TextLabel(QStringLiteral("Dashed markers are suggestions; solid markers are applied cuts"),
                                    kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    captionRow->addWidget(hint, 0, Qt::AlignVCenter);
    column->addLayout(captionRow);

    // 4. The strip; 5. applied cuts; 6. proposals or the outcome.
    strip_ = new CutsFrequencyStrip(model_, this);
    column->addWidget(strip_);
    appliedBox_ = new QWidget(this);
    auto* appliedColumn = new QVBoxLayout(appliedBox_);
    appliedColumn->setContentsMargins(0, 0, 0, 0);
    appliedColumn->setSpacing(8);
    column->addWidget(appliedBox_);
    proposalBox_ = new QWidget(this);
    auto* proposalColumn = new QVBoxLayout(proposalBox_);
    proposalColumn->setContentsMargins(0, 0, 0, 0);
    proposalColumn->setSpacing(14);
    column->addWidget(proposalBox_);
    outcome_ = new OutcomeLabel(this);
    column->addWidget(outcome_);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::staticCutsEnabled:
        case settings::Prop::resonanceNotches:
        case settings::Prop::resonanceScanResults:
        case settings::Prop::resonanceScanFoundCount:
        case settings::Prop::resonanceScanRunning:
        case settings::Prop::resonanceScanHearing:
        case settings::Prop::resonanceScanLength:
        case settings::Prop::resonanceListenID:
        case settings::Prop::toneEnabled: refresher_->request(); break;
        default: break;
        }
    });
    // The engine and the loaded input decide whether Analyze can run.
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::inputURL) refresher_->request();
    });
    refresh();
}

StaticCutsModule::~StaticCutsModule() = default;

kit::VelmarChip* StaticCutsModule::clearChip() const { return clear_->isHidden() ? nullptr : clear_; }

QString StaticCutsModule::scanChipTooltip() const {
    const settings::SettingsStore& s = model_.settings();
    return character::scanChipTooltip(s.resonanceScanHearing(), s.toneEnabled(), s.resonanceScanLength());
}

QString StaticCutsModule::hearingTooltip(model::ResonanceScanHearing option) const {
    return hearingOptionTooltip(option, model_.settings().toneEnabled());
}

QString StaticCutsModule::hearingAccessibleLabel() const {
    const int index = hearing_->selectedIndex();
    return QStringLiteral("INPUT ") + (index >= 0 ? hearing_->pill(index)->label() : QString());
}

QString StaticCutsModule::lengthAccessibleLabel() const {
    const int index = length_->selectedIndex();
    return QStringLiteral("HOLD ") + (index >= 0 ? length_->pill(index)->label() : QString());
}

bool StaticCutsModule::showsOutcome() const { return !outcome_->isHidden(); }
QString StaticCutsModule::outcomeText() const { return static_cast<OutcomeLabel*>(outcome_)->line().text; }
QString StaticCutsModule::outcomeSymbol() const { return static_cast<OutcomeLabel*>(outcome_)->line().symbol; }
bool StaticCutsModule::outcomeAccent() const { return static_cast<OutcomeLabel*>(outcome_)->line().accent; }

void StaticCutsModule::toggleBypass() {
    settings::SettingsStore& s = model_.settings();
    const bool on = !s.staticCutsEnabled();
    s.setStaticCutsEnabled(on);
    // Bypassing ends a notch audition; the audition target is left as it is.
    if (!on && s.resonanceListenID()) s.setResonanceListenID(std::nullopt);
}

void StaticCutsModule::flush() { refresher_->flush(); }

void StaticCutsModule::rebuildRows() {
    const settings::SettingsStore& s = model_.settings();
    std::vector<std::string> appliedIDs;
    for (const ResonanceNotch& cut : s.resonanceNotches()) appliedIDs.push_back(cut.id);
    if (appliedIDs != appliedIDs_ || applied_.size() != appliedIDs.size()) {
        for (AppliedResonanceRow* row : applied_) row->deleteLater(), row->hide();
        applied_.clear();
        for (const ResonanceNotch& cut : s.resonanceNotches()) {
            auto* row = new AppliedResonanceRow(model_, cut, appliedBox_);
            appliedBox_->layout()->addWidget(row);
            applied_.push_back(row);
        }
        appliedIDs_ = appliedIDs;
    }
    std::optional<std::vector<std::string>> proposalIDs;
    if (const auto& results = s.resonanceScanResults()) {
        proposalIDs.emplace();
        for (const ResonanceNotch& n : *results) proposalIDs->push_back(n.id);
    }
    if (proposalIDs != proposalIDs_) {
        for (ResonanceProposalRow* row : proposals_) row->deleteLater(), row->hide();
        proposals_.clear();
        if (const auto& results = s.resonanceScanResults()) {
            for (const ResonanceNotch& n : *results) {
                auto* row = new ResonanceProposalRow(model_, n, proposalBox_);
                proposalBox_->layout()->addWidget(row);
                proposals_.push_back(row);
            }
        }
        proposalIDs_ = proposalIDs;
    }
}

void StaticCutsModule::refresh() {
    const settings::SettingsStore& s = model_.settings();
    main::setProcessorBypassChipEnabled(*bypass_, kStaticCuts, s.staticCutsEnabled());
    clear_->setVisible(!s.resonanceNotches().empty());
    hearing_->setSelection(kit::PillSelector::toVariant(s.resonanceScanHearing()));
    length_->setSelection(kit::PillSelector::toVariant(s.resonanceScanLength()));
    kit::tip(hearing_->pill(1), hearingTooltip(model::ResonanceScanHearing::afterTone));
    inputTile_->setAccessibleName(hearingAccessibleLabel());
    holdTile_->setAccessibleName(lengthAccessibleLabel());

    // The scan chip: its symbol goes while a scan runs, so it is made again when that changes.
    const bool running = s.resonanceScanRunning();
    if (scanShownRunning_ != running) {
        if (scan_) scan_->deleteLater(), scan_->hide();
        scan_ = new kit::VelmarChip(running ? QStringLiteral("Scanning\u2026") : QStringLiteral("Analyze"),
                                    running ? std::nullopt : std::optional<QString>(QStringLiteral("waveform.badge.magnifyingglass")),
                                    kit::VelmarChipKind::primary, false, true, std::nullopt, false, findTile_);
        scan_->setObjectName(QStringLiteral("resonanceScanButton"));
        connect(scan_, &QAbstractButton::clicked, this, [this] { model_.scanForResonances(); });
        static_cast<ControlTile*>(findTile_)->column()->addWidget(scan_, 0, Qt::AlignLeft);
        scan_->show();
        scanShownRunning_ = running;
    }
    scan_->setEnabled(model_.canScanForResonances());
    kit::tip(scan_, scanChipTooltip());

    rebuildRows();
    appliedBox_->setVisible(!applied_.empty());
    for (AppliedResonanceRow* row : applied_) row->refresh();
    for (ResonanceProposalRow* row : proposals_) row->refresh();
    const auto& results = s.resonanceScanResults();
    proposalBox_->setVisible(results && !results->empty());
    const bool outcome = results && results->empty();
    outcome_->setVisible(outcome);
    if (outcome) static_cast<OutcomeLabel*>(outcome_)->setLine(outcomeLine(s.resonanceScanFoundCount()));
    strip_->update();
}

}  // namespace velmar::ui::studio::character
