#include "ui/export/export_metadata_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::exports {

using kit::Theme;

namespace {

constexpr int EXPORT_METADATA_MARGIN = 24;

// The header's "tag" symbol filled with the accent gradient, leading to trailing.
class ExportMetadataTagGlyph final : public QWidget {
public:
    explicit ExportMetadataTagGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent*) override {
        QImage mask = kit::Glyphs::pixmap(QStringLiteral("tag"), width(), Qt::white, devicePixelRatioF()).toImage();
        {
            QPainter tint(&mask);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(0, 0, width(), 0);
            gradient.setColorAt(0.0, Theme::accentStart.toQColor());
            gradient.setColorAt(0.5, Theme::accentMid.toQColor());
            gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
            tint.fillRect(QRectF(0, 0, width(), height()), gradient);
        }
        QPainter painter(this);
        painter.drawImage(QRectF(0, 0, width(), height()), mask);
    }
};

}  // namespace

ExportMetadataBinding ExportMetadataBinding::to(document::AppModel& model) {
    QPointer<document::AppModel> guard(&model);
    return {[guard] { return guard ? guard->exportMetadata() : model::ExportMetadata{}; },
            [guard](const model::ExportMetadata& value) {
                if (guard) guard->setExportMetadata(value);
            }};
}

ExportMetadataSheet::ExportMetadataSheet(ExportMetadataBinding metadata, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), metadata_(std::move(metadata)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("exportMetadata"));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(EXPORT_METADATA_MARGIN, EXPORT_METADATA_MARGIN, EXPORT_METADATA_MARGIN,
                               EXPORT_METADATA_MARGIN);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ExportMetadataTagGlyph(this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new kit::TextLabel(QString::fromUtf8(EXPORT_METADATA_TITLE), kit::kitFont(Theme::Typography::dialogTitle),
                                     Theme::textPrimary, this);
    title->setObjectName(QStringLiteral("exportMetadataTitle"));
    auto* subtitle = new kit::TextLabel(QString::fromUtf8(EXPORT_METADATA_SUBTITLE),
                                        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    subtitle->setObjectName(QStringLiteral("exportMetadataSubtitle"));
    subtitle->setWrapping(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    using M = model::ExportMetadata;
    column->addWidget(field(QStringLiteral("Title"), &M::title, QStringLiteral("Track title"), std::nullopt));
    column->addWidget(field(QStringLiteral("Artist"), &M::artist, QStringLiteral("Artist name"), std::nullopt));
    column->addWidget(field(QStringLiteral("Album"), &M::album, QStringLiteral("Album / release"), std::nullopt));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(field(QStringLiteral("Track #"), &M::trackNumber, QStringLiteral("1"), 90));
    row->addWidget(field(QStringLiteral("Year"), &M::year, QStringLiteral("2026"), 110));
    row->addWidget(field(QStringLiteral("Genre"), &M::genre, QStringLiteral("Genre"), std::nullopt), 1);
    column->addLayout(row);
    column->addWidget(field(QStringLiteral("ISRC"), &M::isrc, QStringLiteral("e.g. USRC17607839"), std::nullopt));

    auto* buttons = new QHBoxLayout;
    auto* clearChip = new kit::VelmarChip(QStringLiteral("Clear"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                          std::nullopt, false, this);
    clearChip->setObjectName(QStringLiteral("exportMetadataClear"));
    connect(clearChip, &QAbstractButton::clicked, this, [this] { clear(); });
    buttons->addWidget(clearChip);
    buttons->addStretch(1);
    auto* done = new kit::VelmarChip(QStringLiteral("Done"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                     std::nullopt, true, this);
    done->setObjectName(QStringLiteral("exportMetadataDone"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    buttons->addWidget(done);
    column->addSpacing(4);
    column->addLayout(buttons);
    reload();
}

QWidget* ExportMetadataSheet::field(const QString& label, std::string model::ExportMetadata::*member,
                                    const QString& prompt, std::optional<int> width) {
    auto* entry = new QWidget(this);
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new kit::TextLabel(label.toUpper(), kit::kitFont(9.5, QFont::Black), Theme::textDim, entry);
    caption->setObjectName(QStringLiteral("exportMetadataLabel"));
    caption->setTracking(1.0);
    column->addWidget(caption);
    auto* edit = new QLineEdit(entry);
    edit->setObjectName(QStringLiteral("exportMetadataField"));
    edit->setPlaceholderText(prompt);
    edit->setAccessibleName(label);
    if (width) {
        edit->setFixedWidth(*width);
        entry->setFixedWidth(*width);
    }
    // Written as typed, one keystroke at a time.
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
        if (!metadata_.get || !metadata_.set) return;
        model::ExportMetadata tags = metadata_.get();
        tags.*member = text.toStdString();
        metadata_.set(tags);
    });
    column->addWidget(edit);
    edits_.emplace_back(edit, member);
    return entry;
}

void ExportMetadataSheet::reload() {
    const model::ExportMetadata tags = metadata_.get ? metadata_.get() : model::ExportMetadata{};
    for (auto& [edit, member] : edits_) {
        const QString text = QString::fromStdString(tags.*member);
        if (edit->text() != text) edit->setText(text);
    }
}

void ExportMetadataSheet::clear() {
    if (metadata_.set) metadata_.set(model::ExportMetadata{});
    reload();
}

void ExportMetadataSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* focused = window()->focusWidget();
    const bool inside = focused != nullptr && (focused == this || isAncestorOf(focused));
    if (!edits_.empty() && !(inside && qobject_cast<QLineEdit*>(focused))) {
        edits_.front().first->setFocus(Qt::OtherFocusReason);
    }
}

QSize ExportMetadataSheet::sizeHint() const { return {EXPORT_METADATA_WIDTH, QWidget::sizeHint().height()}; }

void ExportMetadataSheet::keyPressEvent(QKeyEvent* event) {
    // Done is the default action; the exit key closes as well (the edits are already stored).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        if (onClose_) onClose_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExportMetadataSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::exports
