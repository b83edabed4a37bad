#include "ui/headphones/profile_picker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

#include "headphones/headphone_profile_store.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::headphones {

using kit::Theme;
namespace hp = velmar::headphones;

namespace {

QFont tracked(double size, QFont::Weight weight, double spacing) {
    QFont font = kit::kitFont(size, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// A plain symbol button (the search field's clear button).
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, double size, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
        const int side = int(std::ceil(size)) + 4;
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        size_ = size;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
        kit::Glyphs::paint(painter, box, symbol_, Theme::textDim.resolve());
    }

private:
    QString symbol_;
    double size_ = 11.0;
};

// The search field's rounded box.
class FieldBox final : public QWidget {
public:
    explicit FieldBox(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::stroke.resolve(), 1));
        painter.setBrush(Theme::lift(0.045).resolve());
        painter.drawRoundedRect(box, 8, 8);
    }
};

// A hairline in the stroke colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stroke.resolve());
    }
};

}  // namespace

// ---- Chip ----

PickerChip::PickerChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    // Checked is how the selected chip tells assistive technology it is the one chosen.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    kit::repaintOnThemeChange(this);
}

void PickerChip::setSelected(bool selected) {
    selected_ = selected;
    setChecked(selected);
    update();
}

QSize PickerChip::sizeHint() const {
    const QFontMetricsF metrics(kit::kitFont(10, QFont::DemiBold));
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 20, int(std::ceil(metrics.height())) + 10};
}

void PickerChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2.0;
    if (selected_) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0.0, Theme::accentStart.toQColor());
        gradient.setColorAt(0.5, Theme::accentMid.toQColor());
        gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
        painter.setBrush(gradient);
    } else {
        painter.setBrush(Theme::lift(0.05).resolve());
    }
    painter.setPen(QPen(Theme::stroke.resolve(), 1));
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(kit::kitFont(10, QFont::DemiBold));
    painter.setPen((selected_ ? Theme::selectedAccentInk : Theme::textPrimary).resolve());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Star ----

PickerStar::PickerStar(QWidget* parent) : QAbstractButton(parent) {
    // The symbol's square enlarged 1.8 times about its centre.
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    kit::repaintOnThemeChange(this);
}

void PickerStar::setDefault(bool isDefault, const HeadphoneProfile& profile) {
    default_ = isDefault;
    setAccessibleName(starAccessibleName(profile, isDefault));
    kit::tip(this, starTip(isDefault));
    update();
}

void PickerStar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF symbol(4, 4, 10, 10);
    kit::Glyphs::paint(painter, symbol, default_ ? QStringLiteral("star.fill") : QStringLiteral("star"),
                       default_ ? Theme::accent.toQColor() : Theme::textDim.resolve());
}

// ---- Row ----

PickerRow::PickerRow(const HeadphoneProfile& profile, QWidget* parent)
    : QAbstractButton(parent),
      profile_(profile),
      detail_(rowDetailText(profile)),
      preamp_(safePreampText(profile.safePreampDB())) {
    setObjectName(QStringLiteral("pickerRow"));
    setText(QString::fromStdString(profile.name));
    setAccessibleName(rowAccessibleName(profile));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    star_ = new PickerStar(this);
    // A long list must scroll, never squeeze its rows.
    setFixedHeight(sizeHint().height());
    kit::repaintOnThemeChange(this);
}

QSize PickerRow::sizeHint() const {
    const QFontMetricsF name(kit::kitFont(11.5, QFont::Normal));
    const QFontMetricsF detail(kit::kitFont(9, QFont::Normal));
    return {200, int(std::ceil(name.height() + 1 + detail.height())) + 10};
}

void PickerRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    star_->move(width() - 8 - star_->width() + 4, (height() - star_->height()) / 2);
}

void PickerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::lift(0.04).resolve());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QFont preampFont = kit::kitFont(9.5, QFont::Normal);
    const double preampWidth = kit::tabularWidth(preamp_, preampFont);
    const double right = star_->x() - 8;
    painter.setPen(Theme::textDim.resolve());
    kit::drawTabularText(painter, QRectF(right - preampWidth, 0, preampWidth, height()), preamp_, preampFont,
                         Qt::AlignRight);
    const double textWidth = std::max(0.0, right - preampWidth - 8 - 8);
    const QFont nameFont = kit::kitFont(11.5, QFont::Normal);
    const QFont detailFont = kit::kitFont(9, QFont::Normal);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double top = (height() - nameMetrics.height() - 1 - detailMetrics.height()) / 2.0;
    painter.setFont(nameFont);
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(QRectF(8, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    painter.setFont(detailFont);
    painter.setPen(Theme::textDim.resolve());
    painter.drawText(QRectF(8, top + nameMetrics.height() + 1, textWidth, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail_, Qt::ElideRight, textWidth));
}

// ---- Section header ----

PickerSectionHeader::PickerSectionHeader(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("pickerSectionHeader"));
    setAccessibleName(title);
    setFixedHeight(sizeHint().height());
    kit::repaintOnThemeChange(this);
}

void PickerSectionHeader::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    update();
}

QSize PickerSectionHeader::sizeHint() const {
    return {200, int(std::ceil(QFontMetricsF(kit::kitFont(9.5, QFont::Black)).height())) + 8};
}

void PickerSectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::cardFill.resolve());
    painter.setFont(tracked(9.5, QFont::Black, 0.8));
    painter.setPen(Theme::textDim.resolve());
    painter.drawText(QRectF(rect()).adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

// ---- Picker ----

HeadphoneProfilePicker::HeadphoneProfilePicker(QSettings& preferences, Select onSelect,
                                               const std::vector<HeadphoneProfile>* catalogue, QWidget* parent)
    : QWidget(parent), preferences_(preferences), onSelect_(std::move(onSelect)), catalogue_(catalogue) {
    setObjectName(QStringLiteral("HeadphoneProfilePicker"));
    setFixedSize(WIDTH, HEIGHT);
    kit::repaintOnThemeChange(this);
    defaultID_ = hp::HeadphoneProfileStore(preferences_, catalogue_).defaultProfileID();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new kit::TextLabel(QString::fromUtf8(PICKER_TITLE), kit::kitFont(9.5, QFont::Bold), Theme::textDim,
                                     this);
    title->setTracking(1.1);
    header->addWidget(title);
    header->addStretch(1);
    count_ = new kit::TextLabel(profileCountText(this->catalogue().size()), kit::kitFont(9.5, QFont::Normal),
                                Theme::textDim, this);
    count_->setObjectName(QStringLiteral("pickerCount"));
    count_->setTabularDigits(true);
    header->addWidget(count_);
    column->addLayout(header);

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    const auto addChip = [this, chipRow](const QString& label, std::optional<FormFactor> value) {
        auto* chip = new PickerChip(label, this);
        connect(chip, &QAbstractButton::clicked, this, [this, value] { setFormFactor(value); });
        chipRow->addWidget(chip);
        chips_.push_back(chip);
    };
    addChip(QString::fromUtf8(PICKER_ALL), std::nullopt);
    for (FormFactor formFactor : {FormFactor::overEar, FormFactor::inEar, FormFactor::earbud})
        addChip(formFactorLabel(formFactor), formFactor);
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    auto* box = new FieldBox(this);
    auto* fieldRow = new QHBoxLayout(box);
    fieldRow->setContentsMargins(10, 7, 10, 7);
    fieldRow->setSpacing(7);
    fieldRow->addWidget(new kit::GlyphView(QStringLiteral("magnifyingglass"), 11, Theme::textDim, box));
    field_ = new QLineEdit(box);
    field_->setObjectName(QStringLiteral("pickerSearch"));
    field_->setFrame(false);
    field_->setFont(kit::kitFont(12, QFont::Normal));
    field_->setPlaceholderText(QString::fromUtf8(PICKER_PLACEHOLDER));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    connect(field_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    fieldRow->addWidget(field_, 1);
    clear_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), 11, box);
    clear_->setAccessibleName(QString::fromUtf8(PICKER_CLEAR_SEARCH));
    connect(clear_, &QAbstractButton::clicked, this, [this] { field_->clear(); });
    fieldRow->addWidget(clear_);
    column->addWidget(box);

    column->addWidget(new Divider(this));

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("pickerResults"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    area_->setWidget(list_);
    area_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    pinned_ = new PickerSectionHeader(QString(), area_->viewport());
    pinned_->hide();
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshPinned(); });
    column->addWidget(area_, 1);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("pickerEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    emptyTitle_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Normal), Theme::textSecondary, empty_);
    emptyHint_ = new kit::TextLabel(QString::fromUtf8(PICKER_EMPTY_HINT), kit::kitFont(10, QFont::Normal),
                                    Theme::textDim, empty_);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyHint_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);

    credit_ = new kit::TextLabel(QString::fromUtf8(PICKER_CREDIT), kit::kitFont(9, QFont::Normal), Theme::textDim,
                                 this);
    credit_->setObjectName(QStringLiteral("pickerCredit"));
    credit_->setWrapping(true);
    column->addWidget(credit_);

    rebuild();
}

const std::vector<HeadphoneProfile>& HeadphoneProfilePicker::catalogue() const {
    return catalogue_ != nullptr ? *catalogue_ : HeadphoneProfile::catalogue();
}

QString HeadphoneProfilePicker::query() const { return field_->text(); }

void HeadphoneProfilePicker::setQuery(const QString& query) { field_->setText(query); }

void HeadphoneProfilePicker::setFormFactor(std::optional<FormFactor> formFactor) {
    formFactor_ = formFactor;
    rebuild();
}

std::vector<HeadphoneProfile> HeadphoneProfilePicker::results() const {
    return pickerResults(hp::HeadphoneProfileStore(preferences_, catalogue_).imports(), catalogue(), query(),
                         formFactor_);
}

std::vector<HeadphoneProfile> HeadphoneProfilePicker::recents() const {
    return pickerRecents(hp::HeadphoneProfileStore(preferences_, catalogue_).recents(), formFactor_);
}

std::vector<PickerSection> HeadphoneProfilePicker::grouped() const { return pickerSections(results()); }

void HeadphoneProfilePicker::toggleDefault(const HeadphoneProfile& profile) {
    hp::HeadphoneProfileStore store(preferences_, catalogue_);
    const std::optional<std::string> stored = store.defaultProfileID();
    if (stored == profile.id) {
        store.setDefault(std::nullopt);
    } else {
        store.setDefault(profile);
    }
    defaultID_ = store.defaultProfileID();
    refreshStars();
}

void HeadphoneProfilePicker::refreshChips() {
    const std::optional<FormFactor> values[] = {std::nullopt, FormFactor::overEar, FormFactor::inEar,
                                                FormFactor::earbud};
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(values[i] == formFactor_);
}

void HeadphoneProfilePicker::refreshStars() {
    for (PickerRow* row : rows_) row->star()->setDefault(defaultID_ == row->profile().id, row->profile());
}

void HeadphoneProfilePicker::addRow(const HeadphoneProfile& profile) {
    auto* row = new PickerRow(profile, list_);
    connect(row, &QAbstractButton::clicked, this, [this, row] {
        if (onSelect_) onSelect_(row->profile());
    });
    connect(row->star(), &QAbstractButton::clicked, this, [this, row] { toggleDefault(row->profile()); });
    row->star()->setDefault(defaultID_ == profile.id, profile);
    listLayout_->addWidget(row);
    rows_.push_back(row);
}

void HeadphoneProfilePicker::addHeader(const QString& title) {
    auto* header = new PickerSectionHeader(title, list_);
    listLayout_->addWidget(header);
    headers_.push_back(header);
}

void HeadphoneProfilePicker::rebuild() {
    refreshChips();
    clear_->setVisible(!query().isEmpty());
    for (QWidget* widget : std::vector<QWidget*>(rows_.begin(), rows_.end())) delete widget;
    for (QWidget* widget : std::vector<QWidget*>(headers_.begin(), headers_.end())) delete widget;
    rows_.clear();
    headers_.clear();
    while (QLayoutItem* item = listLayout_->takeAt(0)) delete item;

    const std::vector<HeadphoneProfile> found = results();
    const bool nothing = found.empty();
    area_->setVisible(!nothing);
    empty_->setVisible(nothing);
    emptyTitle_->setText(emptyResultText(query()));
    if (!query().isEmpty()) {
        for (const HeadphoneProfile& profile : found) addRow(profile);
    } else if (!nothing) {
        const std::vector<HeadphoneProfile> recent = recents();
        if (!recent.empty()) {
            addHeader(QString::fromUtf8(PICKER_RECENTS));
            for (const HeadphoneProfile& profile : recent) addRow(profile);
        }
        for (const PickerSection& section : pickerSections(found)) {
            addHeader(QString::fromStdString(section.brand));
            for (const HeadphoneProfile& profile : section.items) addRow(profile);
        }
    }
    listLayout_->addStretch(1);
    area_->verticalScrollBar()->setValue(0);
    refreshPinned();
}

void HeadphoneProfilePicker::refreshPinned() {
    const int top = area_->verticalScrollBar()->value();
    const PickerSectionHeader* current = nullptr;
    for (const PickerSectionHeader* header : headers_)
        if (header->y() <= top) current = header;
    if (current == nullptr || top <= current->y()) {
        pinned_->hide();
        return;
    }
    pinned_->setTitle(current->title());
    pinned_->setGeometry(0, 0, area_->viewport()->width(), current->height());
    pinned_->show();
    pinned_->raise();
}

void HeadphoneProfilePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The user can type at once.
    field_->setFocus(Qt::PopupFocusReason);
}

}  // namespace velmar::ui::headphones
