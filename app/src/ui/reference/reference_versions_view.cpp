#include "ui/reference/reference_versions_view.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/spinner.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/reference/reference_cues_view.h"
#include "ui/reference/reference_versions_rules.h"
#include "ui/tools/shared_tool_transport.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::reference {

using kit::Theme;

namespace {

// The slot colours by position: accent, a cyan, the meter's warning yellow, the positive green.
QColor slotColor(int slot) {
    switch (((slot % 4) + 4) % 4) {
    case 0: return Theme::accent.toQColor();
    case 1: return QColor::fromRgbF(0.22f, 0.72f, 0.80f);
    case 2: return Theme::meterWarn.toQColor();
    default: return Theme::positive.resolve();
    }
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                 std::optional<QColor> outline = std::nullopt) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
    if (outline) {
        painter.setPen(QPen(*outline, 1));
        painter.drawPath(path);
    }
}

kit::TextLabel* label(const QString& text, const QFont& font, const kit::AdaptiveColor& color, QWidget* parent,
                      bool wrap = false) {
    auto* l = new kit::TextLabel(text, font, color, parent);
    if (wrap) l->setWrapping(true);
    return l;
}

kit::TextLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* l = label(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    l->setTracking(0.55);
    return l;
}

kit::AdaptiveColor fixed(const kit::Rgba& color) { return kit::AdaptiveColor{color, color}; }

// A panel title: symbol and words in 15 pt semibold.
QWidget* panelTitle(const QString& text, const QString& symbol, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(new kit::GlyphView(symbol, 15, kit::AdaptiveColor{Theme::textPrimary}, box));
    row->addWidget(label(text, kit::kitFont(15, QFont::DemiBold), Theme::textPrimary, box));
    return box;
}

// A panel of the window: a card filling `panel`, its padded column, and a header row starting
// with the title (the caller adds the row's actions).
struct PanelFrame {
    kit::CardSurface* card;
    QVBoxLayout* column;
    QHBoxLayout* header;
};
PanelFrame panelFrame(QWidget* panel, const QString& title, const QString& symbol) {
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new kit::CardSurface(16, false, panel);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    const QMargins shadow = kit::CardSurface::shadowMargins();
    column->setContentsMargins(shadow.left() + 20, shadow.top() + 20, shadow.right() + 20, shadow.bottom() + 20);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->addWidget(panelTitle(title, symbol, card));
    header->addStretch(1);
    return {card, column, header};
}

kit::VelmarChip* makeChip(const QString& title, const std::optional<QString>& symbol, kit::VelmarChipKind kind, bool compact,
                      QWidget* parent) {
    return new kit::VelmarChip(title, symbol, kind, compact, true, std::nullopt, false, parent);
}

// A rounded tile filled with a colour, a symbol or letter centred in it.
class BadgeTile final : public QWidget {
public:
    BadgeTile(QSize size, double radius, QWidget* parent) : QWidget(parent), radius_(radius) { setFixedSize(size); }
    void setLook(const QString& text, const QString& symbol, QColor ink, QColor fill, double fontSize) {
        text_ = text;
        symbol_ = symbol;
        ink_ = ink;
        fill_ = fill;
        fontSize_ = fontSize;
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), radius_, fill_);
        if (!symbol_.isEmpty()) {
            const double side = fontSize_;
            kit::Glyphs::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), symbol_, ink_);
            return;
        }
        painter.setPen(ink_);
        painter.setFont(kit::kitFont(fontSize_, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    double radius_;
    QString text_;
    QString symbol_;
    QColor ink_;
    QColor fill_;
    double fontSize_ = 12;
};

// A hairline across the column.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline.resolve()); }
};

// The footer's band, on the card fill.
class FooterBand final : public QWidget {
public:
    explicit FooterBand(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::cardFill.resolve()); }
};

// The row of the two cards, at most 1100 wide and centred.
class CentredRow final : public QWidget {
public:
    explicit CentredRow(QWidget* parent) : QWidget(parent) {}
};

}  // namespace

// ---- Derived values ----

ReferenceWindowState referenceWindowState(const document::AppModel& model) {
    return {referenceEditingAvailable(model.inputURL().has_value(), model.isWorking(), model.isExporting()),
            referenceMeasuredMaster(model.isExportCurrent(), model.report().has_value())};
}

void followReferenceModel(document::AppModel& model, QWidget* view, std::function<void()> refresh) {
    auto pending = std::make_shared<bool>(false);
    auto schedule = [view, pending, refresh = std::move(refresh)] {
        if (*pending) return;
        *pending = true;
        QMetaObject::invokeMethod(
            view,
            [pending, refresh] {
                *pending = false;
                refresh();
            },
            Qt::QueuedConnection);
    };
    QObject::connect(&model, &document::AppModel::documentChanged, view, [schedule](document::DocProp) { schedule(); });
    QObject::connect(&model.settings(), &settings::SettingsStore::propertyChanged, view,
                     [schedule](settings::Prop) { schedule(); });
}

// ---- Measurement tile ----

class MeasurementTile final : public QWidget {
public:
    MeasurementTile(const QString& title, const QString& unit, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        column->addWidget(label(title, kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this));
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        value_ = label(QString(), kit::kitFont(19, QFont::DemiBold), Theme::textPrimary, this);
        value_->setTabularDigits(true);
        row->addWidget(value_, 0, Qt::AlignBottom);
        row->addWidget(label(unit, kit::kitFont(9, QFont::Normal), Theme::textSecondary, this), 0, Qt::AlignBottom);
        row->addStretch(1);
        column->addLayout(row);
        setMinimumWidth(10);
    }
    void setValue(const QString& text) {
        value_->setText(text);
        setAccessibleName(text);
    }
    QString value() const { return value_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), 11, Theme::insetWell.resolve());
    }

private:
    kit::TextLabel* value_ = nullptr;
};

// ---- Match section row ----

MatchSectionRow::MatchSectionRow(model::ReferenceMatchSection section, const QString& title, const QString& detail,
                                 QWidget* parent)
    : kit::KitButtonBase(parent), section_(section), title_(title), detail_(detail) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MatchSectionRow::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void MatchSectionRow::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect, 10, on_ ? withAlpha(Theme::accent.toQColor(), 0.06) : Theme::insetWell.resolve());
    const QRectF symbol(rect.left() + 10, rect.center().y() - 9, 18, 18);
    kit::Glyphs::paint(painter, symbol, on_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                       on_ ? Theme::accent.toQColor() : Theme::textSecondary.resolve());
    const double x = symbol.right() + 10;
    painter.setFont(kit::kitFont(Theme::Typography::action));
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(QRectF(x, rect.top() + 10, rect.width() - x - 10, 17), Qt::AlignLeft | Qt::AlignVCenter, title_);
    painter.setFont(kit::kitFont(Theme::Typography::supporting));
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(x, rect.top() + 29, rect.width() - x - 10, 17), Qt::AlignLeft | Qt::AlignVCenter, detail_);
}

// ---- Name sheet ----

VersionNameSheet::VersionNameSheet(const QString& title, const QString& message, const QString& name, QWidget* parent)
    : QDialog(parent), title_(title), message_(message) {
    setObjectName(QStringLiteral("versionNameSheet"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(WIDTH);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->addWidget(new kit::ToolPanelTitle(title, QStringLiteral("square.stack.3d.up"), message, this));
    field_ = new QLineEdit(name, this);
    field_->setObjectName(QStringLiteral("versionNameField"));
    field_->setPlaceholderText(QStringLiteral("Version name"));
    field_->setFont(kit::kitFont(15, QFont::Medium));
    field_->setFrame(false);
    field_->setTextMargins(12, 12, 12, 12);
    field_->setAccessibleName(QStringLiteral("Version name"));
    column->addWidget(field_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cancel_ = makeChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, false, this);
    save_ = makeChip(QStringLiteral("Save"), std::nullopt, kit::VelmarChipKind::primary, false, this);
    row->addWidget(cancel_);
    row->addWidget(save_);
    column->addLayout(row);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { Q_EMIT cancelled(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { Q_EMIT committed(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { Q_EMIT committed(); });
    field_->setFocus();
}

QString VersionNameSheet::name() const { return field_->text(); }

void VersionNameSheet::reject() { Q_EMIT cancelled(); }

void VersionNameSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::bg.resolve());
    const QRectF well = QRectF(field_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(painter, well, 11, Theme::insetWell.resolve(), Theme::stroke.resolve());
}

// ---- Reference panel ----

ReferencePanel::ReferencePanel(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("referencePanel"));
    const auto [card, column, header] = panelFrame(this, QStringLiteral("Reference"), QStringLiteral("waveform"));
    load_ = makeChip(QStringLiteral("Load\u2026"), QStringLiteral("music.note.list"), kit::VelmarChipKind::quiet, true, card);
    load_->setObjectName(QStringLiteral("referenceLoad"));
    connect(load_, &QAbstractButton::clicked, this, [this] { loadReference(); });
    header->addWidget(load_);
    column->addLayout(header);

    // The empty state.
    empty_ = new QWidget(card);
    empty_->setObjectName(QStringLiteral("referenceEmpty"));
    {
        auto* e = new QVBoxLayout(empty_);
        e->setContentsMargins(0, 20, 0, 20);
        e->setSpacing(12);
        e->addWidget(new kit::GlyphView(QStringLiteral("waveform.path"), 34, fixed(Theme::accent.withAlpha(0.7)), empty_),
                     0, Qt::AlignLeft);
        e->addWidget(label(QStringLiteral("A trusted point of reference."), kit::kitFont(19, QFont::DemiBold),
                           Theme::textPrimary, empty_));
        e->addWidget(label(QStringLiteral("Load a finished song to compare level, tone, width and dynamics. Its audio "
                                          "stays separate from your master."),
                           kit::kitFont(12, QFont::Normal), Theme::textSecondary, empty_, true));
    }
    column->addWidget(empty_);

    // The loaded reference.
    loaded_ = new QWidget(card);
    auto* l = new QVBoxLayout(loaded_);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(18);
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* tile = new BadgeTile(QSize(48, 54), 12, loaded_);
        tile->setLook(QString(), QStringLiteral("music.note"), Theme::accent.toQColor(),
                      withAlpha(Theme::accent.toQColor(), 0.08), 22);
        row->addWidget(tile);
        auto* words = new QVBoxLayout;
        words->setSpacing(5);
        name_ = label(QString(), kit::kitFont(14, QFont::DemiBold), Theme::textPrimary, loaded_, true);
        name_->setMaximumLines(2);
        status_ = label(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, loaded_);
        words->addWidget(name_);
        words->addWidget(status_);
        row->addLayout(words, 1);
        spinner_ = new kit::Spinner(16, loaded_);
        row->addWidget(spinner_);
        remove_ = new kit::VelmarIconButton(QStringLiteral("Remove reference"), QStringLiteral("xmark"), loaded_);
        remove_->setObjectName(QStringLiteral("referenceRemove"));
        connect(remove_, &QAbstractButton::clicked, this, [this] { model_.unloadReference(); });
        row->addWidget(remove_);
        l->addLayout(row);
    }
    cues_ = new ReferenceCuesView(model_, loaded_);
    l->addWidget(cues_);
    missing_ = label(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, loaded_, true);
    l->addWidget(missing_);

    measurements_ = new QWidget(loaded_);
    auto* m = new QVBoxLayout(measurements_);
    m->setContentsMargins(0, 0, 0, 0);
    m->setSpacing(12);
    {
        auto* captionRow = new QHBoxLayout;
        captionRow->addWidget(sectionLabel(QStringLiteral("MEASURED DIFFERENCE"), measurements_));
        captionRow->addStretch(1);
        caption_ = label(QString(), kit::kitFont(9, QFont::Medium), Theme::textSecondary, measurements_);
        captionRow->addWidget(caption_);
        m->addLayout(captionRow);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        const std::array<std::pair<const char*, const char*>, 4> tiles{
            {{"Loudness", "LUFS"}, {"True peak", "dBTP"}, {"Crest", "dB"}, {"Correlation", ""}}};
        for (int i = 0; i < 4; ++i) {
            tiles_[std::size_t(i)] = new MeasurementTile(QString::fromLatin1(tiles[std::size_t(i)].first),
                                                         QString::fromLatin1(tiles[std::size_t(i)].second), measurements_);
            grid->addWidget(tiles_[std::size_t(i)], i / 2, i % 2);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        m->addLayout(grid);
        m->addWidget(label(QStringLiteral("Stored measurements, not live meters. Differences describe the recordings; "
                                          "they are not automatic targets."),
                           kit::kitFont(Theme::Typography::supporting), Theme::textDim, measurements_, true));
        m->addWidget(new Hairline(measurements_));

        // The match profile.
        disclosure_ = new kit::VelmarDisclosureLabel(QStringLiteral("Match profile"), QStringLiteral("slider.horizontal.3"),
                                                     false, std::nullopt, false, measurements_);
        disclosure_->setObjectName(QStringLiteral("matchProfileDisclosure"));
        connect(disclosure_, &kit::VelmarDisclosureLabel::clicked, this, [this] { setProfileExpanded(!expanded_); });
        m->addWidget(disclosure_);
        applied_ = label(QStringLiteral("Profile applied. Restore returns the controls to their previous settings."),
                         kit::kitFont(Theme::Typography::supporting), Theme::positive, measurements_, true);
        m->addWidget(applied_);
        profileBody_ = new QWidget(measurements_);
        auto* body = new QVBoxLayout(profileBody_);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(10);
        const std::array<std::tuple<model::ReferenceMatchSection, const char*, const char*>, 4> sections{{
            {model::ReferenceMatchSection::tone, "Tone", "Broad spectral contour"},
            {model::ReferenceMatchSection::dynamics, "Dynamics", "Crest, movement, and transient feel"},
            {model::ReferenceMatchSection::stereo, "Stereo", "Width and mono safety by band"},
            {model::ReferenceMatchSection::loudness, "Loudness", "Delivery target\u2014not blind gain"},
        }};
        for (const auto& [section, title, detail] : sections) {
            auto* row = new MatchSectionRow(section, QString::fromUtf8(title), QString::fromUtf8(detail), profileBody_);
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                model_.setReferenceMatchSection(row->section(), !row->on());
            });
            sections_.push_back(row);
            body->addWidget(row);
        }
        auto* amountRow = new QHBoxLayout;
        amountRow->addWidget(sectionLabel(QStringLiteral("MATCH AMOUNT"), profileBody_));
        amountRow->addStretch(1);
        amount_ = label(QString(), kit::kitFont(Theme::Typography::action), fixed(Theme::accent), profileBody_);
        amount_->setTabularDigits(true);
        amountRow->addWidget(amount_);
        body->addLayout(amountRow);
        slider_ = new kit::MiniSlider(0.0, profileBody_);
        slider_->setObjectName(QStringLiteral("referenceMatchAmount"));
        slider_->setAccessibleName(QStringLiteral("Reference match amount"));
        slider_->setTint(Theme::accent);
        // The slider runs 0…1; the amount 0.25…1.
        slider_->setValueText([](double v) { return amountPercentText(0.25 + v * 0.75); });
        connect(slider_, &kit::MiniSlider::valueEdited, this,
                [this](double v) { model_.setReferenceMatchAmount(0.25 + std::clamp(v, 0.0, 1.0) * 0.75); });
        body->addWidget(slider_);
        body->addWidget(label(QStringLiteral("Mastering-safe caps keep the match restrained. Compare by listening "
                                             "before keeping it."),
                              kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, profileBody_, true));
        m->addWidget(profileBody_);
        actionHolder_ = new QWidget(measurements_);
        actionRow_ = new QHBoxLayout(actionHolder_);
        actionRow_->setContentsMargins(0, 0, 0, 0);
        actionRow_->addStretch(1);
        m->addWidget(actionHolder_);
    }
    l->addWidget(measurements_);
    column->addWidget(loaded_);
    column->addStretch(1);
    refresh();
}

void ReferencePanel::loadReference() {
    if (!referenceWindowState(model_).editingAvailable) return;
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(this);
    } else {
        QFileDialog panel(this, QStringLiteral("Choose a finished song for comparison"));
        panel.setOption(QFileDialog::DontUseNativeDialog, true);
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Load Reference"));
        panel.setNameFilter(QStringLiteral("Audio (*.wav *.wave *.aif *.aiff *.aifc *.mp3 *.m4a *.mp4 *.aac *.flac *.caf)"));
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) chosen = panel.selectedFiles().first();
    }
    if (!chosen || chosen->isEmpty()) return;
    model_.loadReference(chosen->toStdString());
}

void ReferencePanel::setProfileExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    refresh();
}

void ReferencePanel::refresh() {
    const ReferenceWindowState window = referenceWindowState(model_);
    const settings::SettingsStore& store = model_.settings();
    const std::optional<std::string> url = store.referenceURL();
    const bool analysing = model_.isAnalyzingReference();
    load_->setTitle(url ? QStringLiteral("Change\u2026") : QStringLiteral("Load\u2026"));
    load_->setEnabled(window.editingAvailable);
    empty_->setVisible(!url);
    loaded_->setVisible(url.has_value());
    if (!url) return;
    name_->setText(referenceSummaryLine(url));
    status_->setText(analysing ? QStringLiteral("Analyzing reference\u2026") : QStringLiteral("Ready for comparison"));
    spinner_->setVisible(analysing);
    remove_->setVisible(!analysing);
    remove_->setEnabled(window.editingAvailable);

    const std::optional<model::Analysis> reference = model_.referenceAnalysis();
    std::optional<model::Analysis> comparison;
    if (window.measuredMaster) {
        comparison = model_.report()->after;
    } else {
        comparison = store.analysis();
    }
    const bool both = reference && comparison;
    measurements_->setVisible(both);
    missing_->setVisible(!both);
    if (!both) {
        missing_->setText(analysing ? QStringLiteral("Measurements appear when analysis finishes. You can keep working in "
                                                     "the main window.")
                                    : QStringLiteral("Run Smart Analysis on your song to see measured differences and "
                                                     "matching options."));
        return;
    }
    caption_->setText(comparisonCaption(window.measuredMaster));
    tiles_[0]->setValue(differenceText(comparison->lufs - reference->lufs, 1));
    tiles_[1]->setValue(differenceText(comparison->truePeakDB - reference->truePeakDB, 1));
    tiles_[2]->setValue(differenceText(comparison->crestFactorDB - reference->crestFactorDB, 1));
    tiles_[3]->setValue(differenceText(comparison->correlation - reference->correlation, 2));

    const model::ReferenceMatchProfile profile = store.referenceMatchProfile();
    const bool applied =
        referenceProfileApplied(store.referenceProfileMatched(), store.eqBandsBeforeReferenceMatch().has_value());
    disclosure_->setExpanded(expanded_);
    disclosure_->setDetail(applied ? QStringLiteral("Applied") : amountPercentText(profile.amount));
    applied_->setVisible(applied);
    profileBody_->setVisible(expanded_);
    const bool editable = !applied && window.editingAvailable;
    for (MatchSectionRow* row : sections_) {
        row->setOn(profile.sections.count(row->section()) > 0);
        row->setEnabled(editable);
    }
    amount_->setText(amountPercentText(profile.amount));
    if (!slider_->dragging() && std::isfinite(profile.amount)) {
        slider_->setValue((std::clamp(profile.amount, 0.25, 1.0) - 0.25) / 0.75);
    }
    slider_->setEnabled(editable);

    const ProfileActionChip look = profileActionChip(applied, window.editingAvailable, !profile.sections.empty());
    actionHolder_->setVisible(expanded_ || applied);
    if (!action_ || action_->title() != look.title) {
        delete action_;
        action_ = makeChip(look.title, look.symbol, look.primary ? kit::VelmarChipKind::primary : kit::VelmarChipKind::quiet,
                       false, actionHolder_);
        action_->setObjectName(QStringLiteral("referenceMatchAction"));
        connect(action_, &QAbstractButton::clicked, this, [this] { model_.toggleReferenceMatch(); });
        actionRow_->insertWidget(0, action_);
    }
    action_->setEnabled(look.enabled);
}

bool ReferencePanel::showsEmptyState() const { return !empty_->isHidden(); }
QString ReferencePanel::referenceName() const { return name_->text(); }
QString ReferencePanel::statusText() const { return status_->text(); }
std::optional<QString> ReferencePanel::missingText() const {
    if (loaded_->isHidden() || missing_->isHidden()) return std::nullopt;
    return missing_->text();
}
bool ReferencePanel::showsMeasurements() const { return !loaded_->isHidden() && !measurements_->isHidden(); }
QString ReferencePanel::captionText() const { return caption_->text(); }
std::array<QString, 4> ReferencePanel::tileValues() const {
    return {tiles_[0]->value(), tiles_[1]->value(), tiles_[2]->value(), tiles_[3]->value()};
}
bool ReferencePanel::showsAppliedText() const { return showsMeasurements() && !applied_->isHidden(); }
QString ReferencePanel::amountText() const { return amount_->text(); }

// ---- Version tile ----

VersionTile::VersionTile(document::AppModel& model, int slot, VersionsPanel::NameRequest requestName, QWidget* parent)
    : QWidget(parent), model_(model), slot_(slot), requestName_(std::move(requestName)) {
    setObjectName(QStringLiteral("versionTile"));
    kit::repaintOnThemeChange(this);
    setMinimumWidth(10);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    auto* badge = new BadgeTile(QSize(34, 34), 10, this);
    badge_ = badge;
    top->addWidget(badge_);
    top->addStretch(1);
    actions_ = new kit::VelmarIconButton(QStringLiteral("Version ") + captureDefaultName(slot) + QStringLiteral(" actions"),
                                         QStringLiteral("ellipsis"), this);
    connect(actions_, &QAbstractButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(QStringLiteral("Rename\u2026")), &QAction::triggered, this, [this] { rename(); });
        connect(menu->addAction(QStringLiteral("Delete version")), &QAction::triggered, this, [this] { remove(); });
        menu->popup(actions_->mapToGlobal(QPoint(0, actions_->height())));
    });
    top->addWidget(actions_);
    column->addLayout(top);
    name_ = label(QString(), kit::kitFont(12, QFont::DemiBold), Theme::textPrimary, this);
    name_->setElideMode(Qt::ElideRight);
    column->addWidget(name_);
    digest_ = label(QString(), kit::kitFont(10, QFont::Normal), Theme::textSecondary, this, true);
    digest_->setMaximumLines(2);
    digest_->setFixedHeight(28);
    column->addWidget(digest_);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    time_ = label(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, this);
    bottom->addWidget(time_);
    bottom->addStretch(1);
    recall_ = makeChip(QStringLiteral("Recall"), std::nullopt, kit::VelmarChipKind::quiet, true, this);
    recall_->setAccessibleName(QStringLiteral("Recall version ") + captureDefaultName(slot));
    connect(recall_, &QAbstractButton::clicked, this, [this] {
        if (snapshot_) model_.loadSnapshot(*snapshot_);
    });
    bottom->addWidget(recall_);
    capture_ = makeChip(QStringLiteral("Capture\u2026"), QStringLiteral("plus"), kit::VelmarChipKind::quiet, true, this);
    capture_->setAccessibleName(QStringLiteral("Capture version ") + captureDefaultName(slot));
    connect(capture_, &QAbstractButton::clicked, this, [this] { requestName_(std::nullopt); });
    bottom->addWidget(capture_);
    available_ = label(QStringLiteral("Available"), kit::kitFont(11, QFont::Normal), Theme::textDim, this);
    available_->setFixedHeight(28);
    available_->setAlignment(Qt::AlignCenter);
    bottom->addWidget(available_, 1);
    column->addLayout(bottom);
    setSlot(std::nullopt, false, slot == 0, false);
}

void VersionTile::setSlot(const std::optional<model::MasterSnapshot>& snapshot, bool current, bool firstEmpty, bool editing) {
    snapshot_ = snapshot;
    current_ = snapshot && current;
    const QString letter = captureDefaultName(slot_);
    auto* badge = static_cast<BadgeTile*>(badge_);
    const QColor color = slotColor(slot_);
    if (snapshot) {
        badge->setLook(letter, QString(), color, withAlpha(color, 0.13), 18);
        name_->setText(versionDisplayName(*snapshot, letter));
        name_->setColor(Theme::textPrimary);
        digest_->setText(QString::fromStdString(document::SessionJob::snapshotDigest(*snapshot)));
        time_->setText(versionCaptureTime(*snapshot));
        recall_->setTitle(current_ ? QStringLiteral("Current") : QStringLiteral("Recall"));
        recall_->setAccessibleName(QStringLiteral("Recall version ") + letter);
    } else {
        badge->setLook(letter, QString(), Theme::textDim.resolve(), Theme::moduleFill.resolve(), 18);
        name_->setText(QStringLiteral("Not captured"));
        name_->setColor(Theme::textSecondary);
        digest_->setText(QStringLiteral("Keep a variation here."));
        time_->setText(QString());
    }
    actions_->setVisible(snapshot.has_value());
    actions_->setEnabled(editing);
    time_->setVisible(snapshot.has_value());
    recall_->setVisible(snapshot.has_value());
    recall_->setEnabled(editing);
    capture_->setVisible(!snapshot && firstEmpty);
    capture_->setEnabled(editing);
    available_->setVisible(!snapshot && !firstEmpty);
    update();
}

QString VersionTile::letterText() const { return static_cast<BadgeTile*>(badge_)->text(); }
QString VersionTile::nameText() const { return name_->text(); }
QString VersionTile::digestText() const { return digest_->text(); }
QString VersionTile::timeText() const { return time_->text(); }
QString VersionTile::offerText() const {
    if (filled()) return {};
    return capture_->isHidden() ? available_->text() : capture_->title();
}

void VersionTile::rename() {
    if (snapshot_) requestName_(snapshot_);
}

void VersionTile::remove() {
    if (snapshot_) model_.deleteSnapshot(*snapshot_);
}

void VersionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!snapshot_) {
        fillRounded(painter, shape, 13, withAlpha(Theme::insetWell.resolve(), 0.6), withAlpha(Theme::stroke.resolve(), 0.75));
        return;
    }
    const QColor color = slotColor(slot_);
    fillRounded(painter, shape, 13, current_ ? withAlpha(color, 0.10) : Theme::insetWell.resolve(),
                current_ ? withAlpha(color, 0.45) : Theme::stroke.resolve());
}

// ---- Versions panel ----

VersionsPanel::VersionsPanel(document::AppModel& model, NameRequest requestName, QWidget* parent)
    : QWidget(parent), model_(model), requestName_(std::move(requestName)) {
    setObjectName(QStringLiteral("versionsPanel"));
    const auto [card, column, header] = panelFrame(this, QStringLiteral("Versions"), QStringLiteral("clock.arrow.circlepath"));
    capture_ = makeChip(QStringLiteral("Capture\u2026"), QStringLiteral("plus"), kit::VelmarChipKind::quiet, true, card);
    capture_->setObjectName(QStringLiteral("versionsCapture"));
    connect(capture_, &QAbstractButton::clicked, this, [this] { requestName_(std::nullopt); });
    header->addWidget(capture_);
    column->addLayout(header);
    column->addWidget(label(QStringLiteral("Four choices. One song."), kit::kitFont(19, QFont::DemiBold),
                            Theme::textPrimary, card));
    column->addWidget(label(QStringLiteral("Recall settings here or use A\u2013D beside the main waveform."),
                            kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, card, true));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < 4; ++i) {
        tiles_[std::size_t(i)] = new VersionTile(model_, i, requestName_, card);
        grid->addWidget(tiles_[std::size_t(i)], i / 2, i % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(6);
    foot->addWidget(new kit::GlyphView(QStringLiteral("doc.badge.clock"), 12, kit::AdaptiveColor{Theme::textSecondary}, card),
                    0, Qt::AlignTop);
    foot->addWidget(label(QStringLiteral("Save Session keeps all four versions with your song."),
                          kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, card, true),
                    1);
    column->addLayout(foot);
    column->addStretch(1);
    refresh();
}

void VersionsPanel::refresh() {
    const bool editing = referenceWindowState(model_).editingAvailable;
    capture_->setEnabled(editing);
    const std::vector<model::MasterSnapshot> snapshots = model_.snapshots();
    const int count = int(std::min<std::size_t>(snapshots.size(), 4));
    for (int i = 0; i < 4; ++i) {
        if (i < count) {
            tiles_[std::size_t(i)]->setSlot(snapshots[std::size_t(i)], model_.isSnapshotCurrent(snapshots[std::size_t(i)]),
                                         false, editing);
        } else {
            tiles_[std::size_t(i)]->setSlot(std::nullopt, false, i == count, editing);
        }
    }
}

// ---- The window ----

ReferenceVersionsView::ReferenceVersionsView(document::AppModel& model, tools::ToolWindowStore* store,
                                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), model_(model), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("referenceVersionsView"));
    kit::repaintOnThemeChange(this);
    (void)store;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Reference & Versions"), QStringLiteral("xmark"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Reference & Versions"), QStringLiteral("square.stack.3d.up"),
                                               QStringLiteral("Listen closely. Keep the versions that move your master forward."),
                                               close, this));
    column->addWidget(new tools::SharedToolTransport(model_, true, true, playback::PlaybackCoordinator::shared(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("referenceVersionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* row = new CentredRow(content);
    row->setMaximumWidth(1100);
    auto* cards = new QHBoxLayout(row);
    cards->setContentsMargins(20, 20, 20, 20);
    cards->setSpacing(18);
    reference_ = new ReferencePanel(model_, row);
    versions_ = new VersionsPanel(model_, [this](std::optional<model::MasterSnapshot> s) { requestName(s); }, row);
    cards->addWidget(reference_, 1, Qt::AlignTop);
    cards->addWidget(versions_, 1, Qt::AlignTop);
    centre->addWidget(row, 1, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* footer = new FooterBand(this);
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(20, 12, 20, 12);
    foot->setSpacing(7);
    foot->addWidget(new kit::GlyphView(QStringLiteral("equal.circle"), 14, fixed(Theme::accent), footer));
    foot->addWidget(label(QStringLiteral("Use Gain Match beside the main waveform for level-matched comparisons."),
                          kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, footer));
    foot->addStretch(1);
    column->addWidget(footer);

    followReferenceModel(model_, this, [this] { refresh(); });
    refresh();
}

void ReferenceVersionsView::refresh() {
    reference_->refresh();
    versions_->refresh();
}

void ReferenceVersionsView::requestName(const std::optional<model::MasterSnapshot>& snapshot) {
    const std::vector<model::MasterSnapshot> snapshots = model_.snapshots();
    if (snapshot) {
        versionName_ = versionRenameStart(*snapshot, QString::fromStdString(model_.snapshotSlotLabel(*snapshot)));
    } else {
        versionName_ = captureDefaultName(int(snapshots.size()));
    }
    renaming_ = snapshot;
    capturing_ = !snapshot;
    // A new request replaces one still shown.
    if (sheet_) endSheet();
    const VersionNameSheetText text = versionNameSheetText(snapshot.has_value(), int(snapshots.size()));
    sheet_ = new VersionNameSheet(text.title, text.message, versionName_, this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &VersionNameSheet::cancelled, this, [this] { endSheet(); });
    connect(sheet_, &VersionNameSheet::committed, this, [this] { commitName(); });
    connect(sheet_->nameField(), &QLineEdit::textEdited, this, [this](const QString& t) { versionName_ = t; });
    sheet_->open();
}

void ReferenceVersionsView::commitName() {
    if (sheet_) versionName_ = sheet_->name();
    if (renaming_) {
        model_.renameSnapshot(*renaming_, versionName_.toStdString());
    } else if (capturing_ && referenceWindowState(model_).editingAvailable) {
        model_.saveSnapshot(versionName_.toStdString());
    }
    endSheet();
}

void ReferenceVersionsView::endSheet() {
    renaming_.reset();
    capturing_ = false;
    if (sheet_) {
        VersionNameSheet* sheet = sheet_;
        sheet_ = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

// ---- Summary strip ----

ReferenceVersionsSummary::ReferenceVersionsSummary(document::AppModel& model, tools::ToolWindowStore* store,
                                                   QWidget* parent)
    : QWidget(parent), model_(model), store_(store) {
    setObjectName(QStringLiteral("referenceVersionsSummary"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* tile = new BadgeTile(QSize(34, 34), 10, this);
    tile->setLook(QString(), QStringLiteral("square.stack.3d.up"), Theme::accent.toQColor(),
                  withAlpha(Theme::accent.toQColor(), 0.09), 16);
    row->addWidget(tile);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    words->addWidget(label(QStringLiteral("Reference & Versions"), kit::kitFont(Theme::Typography::action),
                           Theme::textPrimary, this));
    line_ = label(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    line_->setElideMode(Qt::ElideRight);
    words->addWidget(line_);
    row->addLayout(words, 1);
    badgeRow_ = new QWidget(this);
    auto* badges = new QHBoxLayout(badgeRow_);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(5);
    for (int i = 0; i < 4; ++i) badges->addWidget(new BadgeTile(QSize(24, 24), 7, badgeRow_));
    row->addWidget(badgeRow_);
    chip_ = makeChip(QStringLiteral("Open panel"), QStringLiteral("arrow.up.right"), kit::VelmarChipKind::quiet, true, this);
    chip_->setObjectName(QStringLiteral("referenceVersionsOpen"));
    connect(chip_, &QAbstractButton::clicked, this, [this] {
        if (store_) store_->show(tools::ToolWindow::referenceVersions);
    });
    row->addWidget(chip_);
    followReferenceModel(model_, this, [this] { refresh(); });
    if (store_) connect(store_, &tools::ToolWindowStore::openToolsChanged, this, [this] { refresh(); });
    refresh();
}

void ReferenceVersionsSummary::refresh() {
    line_->setText(referenceSummaryLine(model_.settings().referenceURL()));
    const std::vector<model::MasterSnapshot> snapshots = model_.snapshots();
    badges_.clear();
    const QList<BadgeTile*> tiles = badgeRow_->findChildren<BadgeTile*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < tiles.size(); ++i) {
        const bool filled = std::size_t(i) < snapshots.size();
        tiles[i]->setVisible(filled);
        if (!filled) continue;
        const QString letter = QString::fromStdString(model_.snapshotSlotLabel(snapshots[std::size_t(i)]));
        badges_ << letter;
        const QColor color = slotColor(i);
        tiles[i]->setLook(letter, QString(), color, withAlpha(color, 0.10), 11);
    }
    badgeRow_->setVisible(!badges_.isEmpty());
    badgeRow_->setAccessibleName(savedVersionsText(int(badges_.size())));
    chip_->setTitle(summaryChipTitle(store_ && store_->openTools().count(tools::ToolWindow::referenceVersions) > 0));
}

QString ReferenceVersionsSummary::lineText() const { return line_->text(); }
QString ReferenceVersionsSummary::badgeRowLabel() const { return badgeRow_->accessibleName(); }

void ReferenceVersionsSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, Theme::moduleFill.resolve(),
                Theme::stroke.resolve());
}

}  // namespace velmar::ui::reference
