#include "ui/export/export_options_view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::exports {

using kit::Theme;

namespace {

constexpr int EXPORT_OPTIONS_MARGIN = 26;
constexpr int EXPORT_OPTIONS_CARD_HEIGHT = 44;

// One selectable format card: its name, and a filled check or an empty circle at the right end.
class ExportOptionsFormatCard final : public QAbstractButton {
public:
    ExportOptionsFormatCard(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(EXPORT_OPTIONS_CARD_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isChecked();
        const QColor fill = on ? Theme::accent.withAlpha(0.14).toQColor() : Theme::moduleFill.resolve();
        const QColor border = on ? Theme::accent.withAlpha(0.65).toQColor() : Theme::stroke.resolve();
        painter.setBrush(fill);
        painter.setPen(QPen(border, on ? 1.5 : 1.0));
        painter.drawRoundedRect(shape, 12, 12);
        painter.setFont(kit::kitFont(13, QFont::DemiBold));
        painter.setPen(Theme::textPrimary.resolve());
        painter.drawText(shape.adjusted(14, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        const int glyph = 16;
        const QColor ink = on ? Theme::accent.toQColor() : Theme::textDim.resolve();
        const QPixmap mark = kit::Glyphs::pixmap(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                 glyph, ink, devicePixelRatioF());
        painter.drawPixmap(QRectF(width() - 14 - glyph, (height() - glyph) / 2.0, glyph, glyph), mark, mark.rect());
    }
};

kit::TextLabel* exportOptionsCaption(const QString& text, QWidget* parent) {
    return new kit::TextLabel(text, kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, parent);
}

QComboBox* exportOptionsPicker(const QString& accessibleName, const QStringList& choices, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->addItems(choices);
    picker->setAccessibleName(accessibleName);
    return picker;
}

}  // namespace

QString exportFormatTitle(model::ExportFormat format) {
    switch (format) {
    case model::ExportFormat::wav24: return QStringLiteral("24-bit WAV");
    case model::ExportFormat::wav16: return QStringLiteral("16-bit WAV");
    case model::ExportFormat::mp3High: return QStringLiteral("High Quality MP3");
    case model::ExportFormat::aacHigh: return QStringLiteral("High Quality AAC");
    case model::ExportFormat::flacHigh: return QStringLiteral("FLAC (Lossless)");
    }
    return {};
}

ExportOptionsView::ExportOptionsView(document::AppModel& model, ExportOptionsActions actions, QWidget* parent)
    : QWidget(parent), model_(model), guard_(&model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("exportOptions"));
    setFocusPolicy(Qt::StrongFocus);
    kit::repaintOnThemeChange(this);

    // Loaded from the model on appearance; the format always starts at 24-bit WAV.
    rate_ = model_.settings().exportSampleRate();
    dither_ = model_.settings().ditherMode();
    metadata_ = model_.exportMetadata();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(EXPORT_OPTIONS_MARGIN, EXPORT_OPTIONS_MARGIN, EXPORT_OPTIONS_MARGIN, EXPORT_OPTIONS_MARGIN);
    column->setSpacing(16);

    // 1. Header.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new kit::TextLabel(QString::fromUtf8(EXPORT_OPTIONS_TITLE), kit::kitFont(Theme::Typography::dialogTitle),
                                     Theme::textPrimary, this);
    title->setObjectName(QStringLiteral("exportOptionsTitle"));
    auto* subtitle = exportOptionsCaption(QString::fromUtf8(EXPORT_OPTIONS_SUBTITLE), this);
    subtitle->setObjectName(QStringLiteral("exportOptionsSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* cancelChip = new kit::VelmarChip(QStringLiteral("Cancel"), QStringLiteral("xmark"), kit::VelmarChipKind::quiet,
                                           true, true, std::nullopt, true, this);
    cancelChip->setObjectName(QStringLiteral("exportOptionsCancel"));
    connect(cancelChip, &QAbstractButton::clicked, this, [this] { cancel(); });
    header->addWidget(cancelChip, 0, Qt::AlignTop);
    column->addLayout(header);

    // 2. Format cards.
    auto* formatLabel = new kit::TextLabel(QStringLiteral("FORMAT"), kit::kitFont(10, QFont::Bold), Theme::textDim, this);
    formatLabel->setTracking(0.8);
    column->addWidget(formatLabel);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (size_t i = 0; i < FORMATS.size(); ++i) {
        const model::ExportFormat format = FORMATS[i];
        auto* card = new ExportOptionsFormatCard(exportFormatTitle(format), this);
        card->setObjectName(QStringLiteral("exportFormatCard"));
        connect(card, &QAbstractButton::clicked, this, [this, format] { selectFormat(format); });
        grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
        cards_[i] = card;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    // 3. Rate and dither.
    auto* rates = new QHBoxLayout;
    rates->setSpacing(10);
    rates->addWidget(exportOptionsCaption(QStringLiteral("Sample rate"), this));
    ratePicker_ = exportOptionsPicker(QStringLiteral("Sample rate"),
                                      {QStringLiteral("Source Rate"), QStringLiteral("44.1 kHz"), QStringLiteral("48 kHz"),
                                       QStringLiteral("88.2 kHz"), QStringLiteral("96 kHz")},
                                      this);
    ratePicker_->setObjectName(QStringLiteral("exportSampleRate"));
    connect(ratePicker_, &QComboBox::activated, this,
            [this](int index) { setRate(static_cast<model::ExportSampleRate>(index)); });
    rates->addWidget(ratePicker_);
    ditherRow_ = new QWidget(this);
    auto* ditherLine = new QHBoxLayout(ditherRow_);
    ditherLine->setContentsMargins(12, 0, 0, 0);
    ditherLine->setSpacing(10);
    ditherLine->addWidget(exportOptionsCaption(QStringLiteral("Dither"), ditherRow_));
    ditherPicker_ = exportOptionsPicker(QStringLiteral("Dither"),
                                        {QStringLiteral("Off"), QStringLiteral("Gentle"), QStringLiteral("Noise Shaped")},
                                        ditherRow_);
    ditherPicker_->setObjectName(QStringLiteral("exportDither"));
    connect(ditherPicker_, &QComboBox::activated, this,
            [this](int index) { setDither(static_cast<model::DitherMode>(index)); });
    ditherLine->addWidget(ditherPicker_);
    rates->addWidget(ditherRow_);
    rates->addStretch(1);
    column->addLayout(rates);

    // 4. Tags of the lossy formats.
    tags_ = new QWidget(this);
    tags_->setObjectName(QStringLiteral("exportTrackMetadata"));
    auto* tagColumn = new QVBoxLayout(tags_);
    tagColumn->setContentsMargins(0, 0, 0, 0);
    tagColumn->setSpacing(8);
    tagsDisclosure_ = new QToolButton(tags_);
    tagsDisclosure_->setText(QStringLiteral("Track metadata"));
    tagsDisclosure_->setCheckable(true);
    tagsDisclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tagsDisclosure_->setArrowType(Qt::RightArrow);
    tagsDisclosure_->setAutoRaise(true);
    connect(tagsDisclosure_, &QToolButton::toggled, this, [this](bool on) { setShowsMetadata(on); });
    tagColumn->addWidget(tagsDisclosure_);
    tagFields_ = new QWidget(tags_);
    auto* fieldGrid = new QGridLayout(tagFields_);
    fieldGrid->setContentsMargins(0, 0, 0, 0);
    fieldGrid->setHorizontalSpacing(10);
    fieldGrid->setVerticalSpacing(6);
    struct Field {
        const char* word;
        std::string model::ExportMetadata::*member;
        int row, column, span;
    };
    // Three rows: Title, Artist; Album, Genre; Track, Year, ISRC (on a six-column grid).
    const std::array<Field, 7> fields{{{"Title", &model::ExportMetadata::title, 0, 0, 3},
                                       {"Artist", &model::ExportMetadata::artist, 0, 3, 3},
                                       {"Album", &model::ExportMetadata::album, 2, 0, 3},
                                       {"Genre", &model::ExportMetadata::genre, 2, 3, 3},
                                       {"Track", &model::ExportMetadata::trackNumber, 4, 0, 2},
                                       {"Year", &model::ExportMetadata::year, 4, 2, 2},
                                       {"ISRC", &model::ExportMetadata::isrc, 4, 4, 2}}};
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field field = fields[i];
        const QString word = QString::fromUtf8(field.word);
        fieldGrid->addWidget(new kit::TextLabel(word, kit::kitFont(10, QFont::Normal), Theme::textSecondary, tagFields_),
                             field.row, field.column, 1, field.span);
        auto* edit = new QLineEdit(tagFields_);
        edit->setObjectName(QStringLiteral("exportTag") + word);
        edit->setPlaceholderText(word);
        edit->setAccessibleName(word);
        edit->setText(QString::fromStdString(metadata_.*field.member));
        connect(edit, &QLineEdit::textEdited, this, [this, member = field.member](const QString& text) {
            metadata_.*member = text.toStdString();
        });
        fieldGrid->addWidget(edit, field.row + 1, field.column, 1, field.span);
        tagEdits_[i] = edit;
    }
    for (int c = 0; c < 6; ++c) fieldGrid->setColumnStretch(c, 1);
    tagColumn->addWidget(tagFields_);
    column->addWidget(tags_);

    // 5. Status row.
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusGlyph_ = new QWidget(this);
    statusGlyph_->setFixedSize(14, 14);
    new QHBoxLayout(statusGlyph_);
    statusGlyph_->layout()->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(statusGlyph_);
    status_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Normal), Theme::textSecondary, this);
    status_->setObjectName(QStringLiteral("exportOptionsStatus"));
    statusRow->addWidget(status_, 1);
    auto* reviewButton = new kit::VelmarButton(QStringLiteral("Review\u2026"), kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, true}, this);
    reviewButton->setObjectName(QStringLiteral("exportOptionsReview"));
    connect(reviewButton, &QAbstractButton::clicked, this, [this] { review(); });
    statusRow->addWidget(reviewButton);
    column->addLayout(statusRow);

    // 6. Divider.
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    divider->setObjectName(QStringLiteral("exportOptionsDivider"));
    column->addWidget(divider);

    // 7. Actions.
    auto* actionsRow = new QHBoxLayout;
    // A push button with a menu keeps room for its arrow beside the text (a tool button's
    // instant menu draws the arrow over it).
    more_ = new QPushButton(this);
    more_->setObjectName(QStringLiteral("exportMoreExports"));
    more_->setText(QStringLiteral("More exports"));
    // Return is the sheet's Choose location…, never this menu.
    more_->setAutoDefault(false);
    moreMenu_ = new QMenu(more_);
    more_->setMenu(moreMenu_);
    actionsRow->addWidget(more_);
    actionsRow->addStretch(1);
    choose_ = new kit::VelmarChip(QStringLiteral("Choose location\u2026"), QStringLiteral("square.and.arrow.up"),
                                  kit::VelmarChipKind::primary, false, true, std::nullopt, true, this);
    choose_->setObjectName(QStringLiteral("exportOptionsChooseLocation"));
    connect(choose_, &QAbstractButton::clicked, this, [this] { chooseLocation(); });
    actionsRow->addWidget(choose_);
    column->addLayout(actionsRow);
    column->addStretch(1);

    ratePicker_->setCurrentIndex(static_cast<int>(rate_));
    ditherPicker_->setCurrentIndex(static_cast<int>(dither_));
    followFormat();
    followModel();
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        using document::DocProp;
        if (prop == DocProp::stems || prop == DocProp::isExporting || prop == DocProp::isExportCurrent ||
            prop == DocProp::report) {
            followModel();
        }
    });
}

QSize ExportOptionsView::sizeHint() const {
    return {EXPORT_OPTIONS_WIDTH, QWidget::sizeHint().height()};
}

void ExportOptionsView::selectFormat(model::ExportFormat format) {
    format_ = format;
    followFormat();
}

void ExportOptionsView::setRate(model::ExportSampleRate rate) {
    rate_ = rate;
    ratePicker_->setCurrentIndex(static_cast<int>(rate));
}

void ExportOptionsView::setDither(model::DitherMode dither) {
    dither_ = dither;
    ditherPicker_->setCurrentIndex(static_cast<int>(dither));
}

void ExportOptionsView::setMetadata(const model::ExportMetadata& metadata) {
    metadata_ = metadata;
    const std::array<const std::string*, 7> values{&metadata.title,  &metadata.artist, &metadata.album, &metadata.genre,
                                                   &metadata.trackNumber, &metadata.year, &metadata.isrc};
    for (size_t i = 0; i < values.size(); ++i) tagEdits_[i]->setText(QString::fromStdString(*values[i]));
}

void ExportOptionsView::setShowsMetadata(bool shown) {
    showMetadata_ = shown;
    if (tagsDisclosure_->isChecked() != shown) tagsDisclosure_->setChecked(shown);
    tagsDisclosure_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    tagFields_->setVisible(shown);
    adjustSize();
}

void ExportOptionsView::followFormat() {
    for (size_t i = 0; i < FORMATS.size(); ++i) {
        auto* card = static_cast<QAbstractButton*>(cards_[i]);
        card->setChecked(FORMATS[i] == format_);
        card->update();
    }
    ditherRow_->setVisible(format_ == model::ExportFormat::wav16);
    tags_->setVisible(format_ == model::ExportFormat::mp3High || format_ == model::ExportFormat::aacHigh);
    tagFields_->setVisible(showMetadata_);
}

void ExportOptionsView::followModel() {
    if (guard_.isNull()) return;
    const bool measured = model_.isExportCurrent() && model_.report().has_value();
    const QString symbol = measured ? QStringLiteral("checkmark.circle") : QStringLiteral("waveform.badge.magnifyingglass");
    if (symbol != statusSymbol_) {
        statusSymbol_ = symbol;
        for (auto* old : statusGlyph_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
        auto* glyph = new kit::GlyphView(symbol, 13, Theme::textSecondary, statusGlyph_);
        glyph->setObjectName(QStringLiteral("exportOptionsStatusSymbol"));
        statusGlyph_->layout()->addWidget(glyph);
    }
    status_->setText(QString::fromUtf8(measured ? EXPORT_OPTIONS_CURRENT_TEXT : EXPORT_OPTIONS_PENDING_TEXT));
    choose_->setEnabled(!model_.isExporting());
    rebuildMenu();
}

void ExportOptionsView::rebuildMenu() {
    moreMenu_->clear();
    moreMenu_->addAction(QStringLiteral("All formats as ZIP\u2026"), this, [this] { exportAll(); });
    if (!model_.stems().empty()) {
        moreMenu_->addSeparator();
        moreMenu_->addAction(QStringLiteral("Summed stems (unmastered)\u2026"), this, [this] { stemSum(); });
        moreMenu_->addAction(QStringLiteral("Processed stems + master\u2026"), this, [this] { processedStems(); });
    }
}

QStringList ExportOptionsView::moreExportsItems() const {
    QStringList items;
    for (const QAction* action : moreMenu_->actions()) {
        if (!action->isSeparator()) items.append(action->text());
    }
    return items;
}

bool ExportOptionsView::chooseLocationEnabled() const { return choose_->isEnabled(); }
QString ExportOptionsView::statusText() const { return status_->text(); }
QString ExportOptionsView::statusSymbol() const { return statusSymbol_; }

void ExportOptionsView::commit() {
    if (guard_.isNull()) return;
    auto& store = model_.settings();
    const bool rateDiffers = store.exportSampleRate() != rate_;
    const bool ditherDiffers = store.ditherMode() != dither_;
    const bool tagsDiffer = !(model_.exportMetadata() == metadata_);
    if (!rateDiffers && !ditherDiffers && !tagsDiffer) return;
    model_.checkpoint();
    if (rateDiffers) store.setExportSampleRate(rate_);
    if (ditherDiffers) store.setDitherMode(dither_);
    model_.setExportMetadata(metadata_);
}

void ExportOptionsView::cancel() {
    if (actions_.onClose) actions_.onClose();
}

void ExportOptionsView::chooseLocation() {
    if (!choose_->isEnabled()) return;
    commit();
    if (actions_.onExport) actions_.onExport(format_);
}

void ExportOptionsView::exportAll() {
    commit();
    if (actions_.onExportAll) actions_.onExportAll();
}

void ExportOptionsView::stemSum() {
    // The summed stems are unmastered: nothing of the dialog applies to them.
    if (actions_.onStemSum) actions_.onStemSum();
}

void ExportOptionsView::processedStems() {
    commit();
    if (actions_.onProcessedStems) actions_.onProcessedStems();
}

void ExportOptionsView::review() {
    commit();
    if (actions_.onReview) actions_.onReview();
}

void ExportOptionsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseLocation();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ExportOptionsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
    if (const auto* divider = findChild<QWidget*>(QStringLiteral("exportOptionsDivider"))) {
        painter.fillRect(divider->geometry(), Theme::hairline.resolve());
    }
}

}  // namespace velmar::ui::exports
