#include "ui/album/album_settings_panel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/app_model.h"
#include "model/processing/master_target.h"
#include "ui/album/album_rules.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::album {

using kit::Theme;

namespace {

constexpr kit::AdaptiveColor ALBUM_ACCENT{Theme::accent, Theme::accent};

kit::TextLabel* albumHeading(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

kit::TextLabel* albumHelp(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(9.5, QFont::Normal), Theme::textDim, parent);
    label->setWrapping(true);
    return label;
}

// A rounded box painted in a fill and an optional border, resolved at paint time.
class AlbumBox final : public QWidget {
public:
    AlbumBox(double radius, kit::AdaptiveColor fill, std::optional<kit::AdaptiveColor> border, QWidget* parent)
        : QWidget(parent), radius_(radius), fill_(fill), border_(border) {
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(border_ ? QPen(border_->resolve(), 1.0) : QPen(Qt::NoPen));
        painter.setBrush(fill_.resolve());
        painter.drawRoundedRect(shape, radius_, radius_);
    }

private:
    double radius_;
    kit::AdaptiveColor fill_;
    std::optional<kit::AdaptiveColor> border_;
};

QAction* albumMenuItem(QMenu* menu, const QString& title, const QString& symbol) {
    QAction* action = menu->addAction(QIcon(kit::Glyphs::pixmap(symbol, 16, Theme::textPrimary.resolve())), title);
    action->setProperty("velmarSymbol", symbol);
    return action;
}

}  // namespace

// ---- Option row ----

AlbumOptionRow::AlbumOptionRow(const QString& label, QWidget* parent) : KitButtonBase(parent), label_(label) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AlbumOptionRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void AlbumOptionRow::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? Theme::accent.withAlpha(0.1).toQColor() : Theme::lift(0.03).resolve());
    painter.drawRoundedRect(rect, 8, 8);
    const QRectF mark(rect.left() + 10, rect.center().y() - 7, 14, 14);
    kit::Glyphs::paint(painter, mark, selected_ ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                       selected_ ? Theme::accent.toQColor() : Theme::textDim.resolve());
    painter.setFont(kit::kitFont(12, QFont::DemiBold));
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(rect.adjusted(32, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- Menu button ----

AlbumMenuButton::AlbumMenuButton(Look look, QWidget* parent) : KitButtonBase(parent), look_(look) {
    setButtonStyle(kit::PlainButtonStyle{});
    menu_ = new QMenu(this);
    if (look_ == Look::anchor) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
}

void AlbumMenuButton::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSizeF AlbumMenuButton::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(11, QFont::Bold));
    if (look_ == Look::anchor) return {200, 34};
    return {metrics.horizontalAdvance(text_) + 24, 26};
}

void AlbumMenuButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = look_ == Look::anchor ? 8.0 : shape.height() / 2;
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::lift(0.05).resolve());
    painter.drawRoundedRect(shape, radius, radius);
    painter.setFont(kit::kitFont(11, QFont::Bold));
    painter.setPen(Theme::textPrimary.resolve());
    if (look_ == Look::capsule) {
        painter.drawText(rect, Qt::AlignCenter, text_);
        return;
    }
    kit::Glyphs::paint(painter, QRectF(rect.left() + 10, rect.center().y() - 6, 12, 12), QStringLiteral("star.fill"),
                       Theme::accent.toQColor());
    const QRectF textRect = rect.adjusted(30, 0, -28, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(painter.font()).elidedText(text_, Qt::ElideRight, textRect.width()));
    kit::Glyphs::paint(painter, QRectF(rect.right() - 20, rect.center().y() - 5, 10, 10),
                       QStringLiteral("chevron.up.chevron.down"), Theme::textDim.resolve());
}

// ---- Panel ----

AlbumSettingsPanel::AlbumSettingsPanel(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), album_(model.album()) {
    setObjectName(QStringLiteral("albumSettings"));
    songLoaded_ = model_.inputURL().has_value();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);
    const auto section = [&](const QString& heading) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(albumHeading(heading, content_));
        column->addLayout(box);
        return box;
    };

    // 1. Metadata.
    QVBoxLayout* meta = section(QStringLiteral("ALBUM METADATA"));
    const auto field = [&](const QString& caption, const QString& prompt, void (document::AlbumProcessor::*set)(const std::string&)) {
        auto* holder = new QWidget(content_);
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        auto* label = new kit::TextLabel(caption.toUpper(), kit::kitFont(8.5, QFont::Black), Theme::textDim, holder);
        label->setTracking(0.5);
        stack->addWidget(label);
        auto* box = new AlbumBox(7, Theme::lift(0.05), Theme::stroke, holder);
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(8, 5, 8, 5);
        auto* edit = new QLineEdit(box);
        edit->setFrame(false);
        edit->setPlaceholderText(prompt);
        edit->setFont(kit::kitFont(12, QFont::Normal));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Theme::textPrimary.resolve());
        palette.setColor(QPalette::PlaceholderText, Theme::textDim.resolve());
        edit->setPalette(palette);
        inner->addWidget(edit);
        stack->addWidget(box);
        connect(edit, &QLineEdit::textEdited, this, [this, set](const QString& text) { (album_.*set)(text.toStdString()); });
        fields_.push_back(edit);
        return holder;
    };
    meta->addWidget(field(QStringLiteral("Album"), QStringLiteral("Album title"), &document::AlbumProcessor::setAlbum));
    meta->addWidget(field(QStringLiteral("Artist"), QStringLiteral("Album artist"), &document::AlbumProcessor::setArtist));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    pair->addWidget(field(QStringLiteral("Year"), QStringLiteral("2026"), &document::AlbumProcessor::setYear));
    pair->addWidget(field(QStringLiteral("Genre"), QStringLiteral("Genre"), &document::AlbumProcessor::setGenre));
    meta->addLayout(pair);

    // 2. Processing.
    QVBoxLayout* processing = section(QStringLiteral("PROCESSING"));
    processingList_ = new QVBoxLayout;
    processingList_->setSpacing(6);
    processing->addLayout(processingList_);
    processingHelp_ = albumHelp(QString(), content_);
    processing->addWidget(processingHelp_);
    loadNote_ = new kit::TextLabel(QStringLiteral("Load a track and dial it in first to reuse its settings across the album."),
                                   kit::kitFont(10, QFont::Medium), {Theme::accent.withAlpha(0.75), Theme::accent.withAlpha(0.75)},
                                   content_);
    loadNote_->setWrapping(true);
    processing->addWidget(loadNote_);
    cohesionBox_ = new AlbumBox(9, Theme::lift(0.03), std::nullopt, content_);
    auto* cohesion = new QVBoxLayout(cohesionBox_);
    cohesion->setContentsMargins(10, 10, 10, 10);
    cohesion->setSpacing(10);
    auto* anchorBlock = new QVBoxLayout;
    anchorBlock->setSpacing(5);
    anchorBlock->addWidget(albumHeading(QStringLiteral("ANCHOR TRACK"), cohesionBox_));
    anchor_ = new AlbumMenuButton(AlbumMenuButton::Look::anchor, cohesionBox_);
    anchorBlock->addWidget(anchor_);
    anchorBlock->addWidget(albumHelp(QStringLiteral("Velmar can choose the most representative song, or you can choose the "
                                                    "track whose tonal and dynamic character should lead the album."),
                                     cohesionBox_));
    cohesion->addLayout(anchorBlock);
    auto* strengthLine = new QHBoxLayout;
    strengthLine->addWidget(albumHeading(QStringLiteral("COHESION"), cohesionBox_));
    strengthLine->addStretch(1);
    cohesionValue_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Black), ALBUM_ACCENT, cohesionBox_);
    cohesionValue_->setTabularDigits(true);
    strengthLine->addWidget(cohesionValue_);
    cohesion->addLayout(strengthLine);
    cohesionSlider_ = new kit::MiniSlider(album_.cohesion(), cohesionBox_);
    cohesionSlider_->setTint(Theme::accent);
    cohesionSlider_->setAccessibleName(QStringLiteral("Cohesion"));
    connect(cohesionSlider_, &kit::MiniSlider::valueEdited, this, [this](double value) { chooseCohesion(value); });
    cohesion->addWidget(cohesionSlider_);
    cohesion->addWidget(albumHelp(QStringLiteral("Higher values gently tighten tonal, stereo and dynamics differences. "
                                                 "Track-specific correction and musical contrast are always preserved."),
                                  cohesionBox_));
    processing->addWidget(cohesionBox_);

    // 3. Loudness.
    QVBoxLayout* loudness = section(QStringLiteral("LOUDNESS"));
    for (model::AlbumLoudnessMode mode : {model::AlbumLoudnessMode::perTrack, model::AlbumLoudnessMode::albumRelative}) {
        auto* row = new AlbumOptionRow(albumLoudnessLabel(mode), content_);
        connect(row, &QAbstractButton::clicked, this, [this, mode] { chooseLoudness(mode); });
        loudness->addWidget(row);
        loudnessRows_.push_back(row);
    }
    loudnessHelp_ = albumHelp(QString(), content_);
    loudness->addWidget(loudnessHelp_);

    // 4. Delivery.
    QVBoxLayout* delivery = section(QStringLiteral("DELIVERY"));
    const auto menuRow = [&](const QString& title) {
        auto* line = new QHBoxLayout;
        line->addWidget(new kit::TextLabel(title, kit::kitFont(12, QFont::DemiBold), Theme::textSecondary, content_));
        line->addStretch(1);
        auto* button = new AlbumMenuButton(AlbumMenuButton::Look::capsule, content_);
        button->setAccessibleDescription(title);
        line->addWidget(button);
        delivery->addLayout(line);
        return button;
    };
    target_ = menuRow(QStringLiteral("Target"));
    for (const model::MasterTarget& target : model::kTargets()) {
        QAction* item = target_->menu()->addAction(QString::fromStdString(target.label));
        connect(item, &QAction::triggered, this, [this, id = target.id] { chooseTarget(id); });
    }
    format_ = menuRow(QStringLiteral("Format"));
    for (model::ExportFormat format : {model::ExportFormat::wav24, model::ExportFormat::wav16, model::ExportFormat::mp3High,
                                       model::ExportFormat::aacHigh, model::ExportFormat::flacHigh}) {
        QAction* item = format_->menu()->addAction(albumFormatLabel(format));
        connect(item, &QAction::triggered, this, [this, format] { album_.setFormat(format); });
    }
    sampleRate_ = menuRow(QStringLiteral("Sample Rate"));
    for (model::ExportSampleRate rate : {model::ExportSampleRate::source, model::ExportSampleRate::hz44100,
                                         model::ExportSampleRate::hz48000, model::ExportSampleRate::hz88200,
                                         model::ExportSampleRate::hz96000}) {
        QAction* item = sampleRate_->menu()->addAction(albumSampleRateLabel(rate));
        connect(item, &QAction::triggered, this, [this, rate] { album_.setSampleRate(rate); });
    }

    // 5. Preflight.
    preflight_ = new QWidget(content_);
    auto* check = new QVBoxLayout(preflight_);
    check->setContentsMargins(0, 0, 0, 0);
    check->setSpacing(8);
    check->addWidget(albumHeading(QStringLiteral("PREFLIGHT"), preflight_));
    auto* readinessLine = new QHBoxLayout;
    readinessLine->setSpacing(8);
    readinessIconReady_ = new kit::GlyphView(QStringLiteral("checkmark.seal.fill"), 13, Theme::positive, preflight_);
    readinessIconNotes_ =
        new kit::GlyphView(QStringLiteral("exclamationmark.triangle.fill"), 13, Theme::Semantic::warningInk, preflight_);
    readinessLine->addWidget(readinessIconReady_);
    readinessLine->addWidget(readinessIconNotes_);
    readiness_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::DemiBold), Theme::textSecondary, preflight_);
    readinessLine->addWidget(readiness_, 1);
    check->addLayout(readinessLine);
    explanation_ = albumHelp(QString(), preflight_);
    check->addWidget(explanation_);
    profileBox_ = new AlbumBox(9, {Theme::accent.withAlpha(0.045), Theme::accent.withAlpha(0.045)},
                               kit::AdaptiveColor{Theme::accent.withAlpha(0.15), Theme::accent.withAlpha(0.15)}, preflight_);
    auto* profile = new QVBoxLayout(profileBox_);
    profile->setContentsMargins(9, 9, 9, 9);
    profile->setSpacing(7);
    auto* profileLine = new QHBoxLayout;
    profileLine->addWidget(albumHeading(QStringLiteral("RELEASE PROFILE"), profileBox_));
    profileLine->addStretch(1);
    profile_ = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::Bold), ALBUM_ACCENT, profileBox_);
    profileLine->addWidget(profile_);
    profile->addLayout(profileLine);
    spreadLine_ = new QWidget(profileBox_);
    auto* spreadRow = new QHBoxLayout(spreadLine_);
    spreadRow->setContentsMargins(0, 0, 0, 0);
    spreadRow->addWidget(
        new kit::TextLabel(QStringLiteral("Loudness spread"), kit::kitFont(9.5, QFont::DemiBold), Theme::textSecondary, spreadLine_));
    spreadRow->addStretch(1);
    spread_ = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::DemiBold), Theme::textSecondary, spreadLine_);
    spread_->setTabularDigits(true);
    spreadRow->addWidget(spread_);
    profile->addWidget(spreadLine_);
    notesList_ = new QVBoxLayout;
    notesList_->setSpacing(6);
    profile->addLayout(notesList_);
    auto* closing = new kit::TextLabel(
        QStringLiteral("Outlier tracks receive less pull automatically, preserving intentional stylistic contrast."),
        kit::kitFont(9, QFont::Medium), Theme::textDim, profileBox_);
    closing->setWrapping(true);
    profile->addWidget(closing);
    check->addWidget(profileBox_);
    column->addWidget(preflight_);
    column->addStretch(1);

    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::inputURL) songChanged();
    });
    // The panel appears without a song: the loaded song's settings cannot be reused.
    if (!songLoaded_ && album_.processing() == model::AlbumProcessingMode::currentSettings) {
        chooseProcessing(model::AlbumProcessingMode::smartPerTrack);
    }
    refresh();
}

void AlbumSettingsPanel::replan() {
    if (replan_) {
        replan_();
    } else {
        model_.rebuildAlbumPlan();
    }
}

void AlbumSettingsPanel::songChanged() {
    const bool loaded = model_.inputURL().has_value();
    const bool gone = songLoaded_ && !loaded;
    songLoaded_ = loaded;
    if (gone && album_.processing() == model::AlbumProcessingMode::currentSettings) {
        chooseProcessing(model::AlbumProcessingMode::smartPerTrack);
    }
    refresh();
}

void AlbumSettingsPanel::chooseProcessing(model::AlbumProcessingMode mode) {
    if (album_.processing() == mode) return;
    album_.setProcessing(mode);
    replan();
}

void AlbumSettingsPanel::chooseLoudness(model::AlbumLoudnessMode mode) {
    if (album_.loudness() == mode) return;
    album_.setLoudness(mode);
    replan();
}

void AlbumSettingsPanel::chooseTarget(const std::string& id) {
    if (album_.targetID() == id) return;
    album_.setTargetID(id);
    replan();
}

void AlbumSettingsPanel::chooseCohesion(double cohesion) {
    if (!std::isfinite(cohesion)) return;
    cohesion = std::clamp(cohesion, 0.0, 1.0);
    if (album_.cohesion() == cohesion) return;
    album_.setCohesion(cohesion);
    replan();
}

void AlbumSettingsPanel::chooseAnchor(const std::optional<model::Uuid>& id) {
    album_.setAnchorTrackID(id);
    replan();
}

void AlbumSettingsPanel::rebuildProcessingRows() {
    const std::vector<model::AlbumProcessingMode> options = albumProcessingOptions(songLoaded_);
    if (options.size() != processingRows_.size()) {
        for (AlbumOptionRow* row : processingRows_) {
            processingList_->removeWidget(row);
            row->deleteLater();
        }
        processingRows_.clear();
        for (model::AlbumProcessingMode mode : options) {
            auto* row = new AlbumOptionRow(albumProcessingLabel(mode), content_);
            connect(row, &QAbstractButton::clicked, this, [this, mode] { chooseProcessing(mode); });
            processingList_->addWidget(row);
            processingRows_.push_back(row);
        }
    }
    for (size_t i = 0; i < options.size(); ++i) processingRows_[i]->setSelected(options[i] == album_.processing());
}

void AlbumSettingsPanel::rebuildAnchorMenu() {
    QMenu* menu = anchor_->menu();
    menu->clear();
    const std::optional<model::Uuid>& chosen = album_.anchorTrackID();
    QAction* automatic = albumMenuItem(menu, QStringLiteral("Automatic (Recommended)"),
                                       chosen ? QStringLiteral("sparkles") : QStringLiteral("checkmark"));
    connect(automatic, &QAction::triggered, this, [this] { chooseAnchor(std::nullopt); });
    menu->addSeparator();
    for (const document::AlbumTrack& track : album_.tracks()) {
        QAction* item = albumMenuItem(menu, QString::fromStdString(track.title),
                                      chosen == track.id ? QStringLiteral("checkmark") : QStringLiteral("music.note"));
        connect(item, &QAction::triggered, this, [this, id = track.id] { chooseAnchor(id); });
    }
}

void AlbumSettingsPanel::refresh() {
    content_->setEnabled(!album_.isRunning());
    const std::string values[] = {album_.album(), album_.artist(), album_.year(), album_.genre()};
    for (size_t i = 0; i < fields_.size(); ++i) {
        const QString text = QString::fromStdString(values[i]);
        if (fields_[i]->text() != text) fields_[i]->setText(text);
    }

    rebuildProcessingRows();
    processingHelp_->setText(albumProcessingHelp(album_.processing()));
    loadNote_->setVisible(!songLoaded_);
    const bool cohesion = album_.processing() == model::AlbumProcessingMode::smartAlbumCohesion;
    cohesionBox_->setVisible(cohesion);
    anchor_->setText(albumAnchorSelectionLabel(album_));
    anchor_->setEnabled(!album_.tracks().empty());
    rebuildAnchorMenu();
    cohesionValue_->setText(albumCohesionText(album_.cohesion()));
    if (!cohesionSlider_->dragging()) cohesionSlider_->setValue(album_.cohesion());

    const model::AlbumLoudnessMode loudnessModes[] = {model::AlbumLoudnessMode::perTrack,
                                                      model::AlbumLoudnessMode::albumRelative};
    for (size_t i = 0; i < loudnessRows_.size(); ++i) loudnessRows_[i]->setSelected(loudnessModes[i] == album_.loudness());
    loudnessHelp_->setText(albumLoudnessHelp(album_.loudness()));
    target_->setText(albumTargetLabel(album_.targetID()));
    format_->setText(albumFormatLabel(album_.format()));
    sampleRate_->setText(albumSampleRateLabel(album_.sampleRate()));

    preflight_->setVisible(album_.preflightReady());
    const size_t notes = std::accumulate(album_.tracks().begin(), album_.tracks().end(), size_t(0),
                                         [](size_t sum, const document::AlbumTrack& t) { return sum + t.warnings.size(); });
    readinessIconReady_->setVisible(notes == 0);
    readinessIconNotes_->setVisible(notes != 0);
    readiness_->setText(albumReadinessText(notes));
    explanation_->setText(cohesion ? QStringLiteral("The filled star marks the cohesion anchor. Choose another track or leave "
                                                    "the automatic representative selection.")
                                   : QStringLiteral("Source figures and proposed output loudness appear under every track."));
    profileBox_->setVisible(cohesion);
    profile_->setText(albumProfileText(album_.albumProfileLabel()));
    const std::optional<QString> spread = albumSpreadText(album_.sourceLoudnessSpread(), album_.plannedLoudnessSpread());
    spreadLine_->setVisible(spread.has_value());
    spread_->setText(spread.value_or(QString()));
    if (shownNotes_ != album_.cohesionNotes()) {
        shownNotes_ = album_.cohesionNotes();
        while (QLayoutItem* item = notesList_->takeAt(0)) {
            if (QWidget* widget = item->widget()) widget->deleteLater();
            delete item;
        }
        notes_.clear();
        for (const std::string& note : shownNotes_) {
            auto* row = new QWidget(profileBox_);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            line->addWidget(new kit::GlyphView(QStringLiteral("circle.fill"), 5, Theme::positive, row), 0, Qt::AlignTop);
            auto* label = new kit::TextLabel(QString::fromStdString(note), kit::kitFont(9.5, QFont::Medium), Theme::textDim, row);
            label->setWrapping(true);
            line->addWidget(label, 1);
            notesList_->addWidget(row);
            notes_.push_back(label);
        }
    }
}

}  // namespace velmar::ui::album
