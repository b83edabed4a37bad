#include "ui/notes/listening_notes_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/time_text.h"
#include "ui/main/listening_note_markers.h"
#include "ui/main/listening_note_markers_binding.h"
#include "ui/tools/shared_tool_transport.h"
#include "ui/tools/tool_window_store.h"
#include "ui/viz/engine_player_readings.h"
#include "ui/viz/waveform_view.h"

namespace velmar::ui::notes {

using kit::Theme;

namespace {

// The note's time as a plain button in the accent colour, 58 × 30.
class ListeningNoteTimeButton final : public kit::KitButtonBase {
public:
    explicit ListeningNoteTimeButton(QWidget* parent) : kit::KitButtonBase(parent) {
        setObjectName(QStringLiteral("listeningNoteTime"));
        setButtonStyle(kit::PlainButtonStyle{});
        setRingRoom(0);
        setCursor(Qt::PointingHandCursor);
    }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(QStringLiteral("Listen at ") + text_);
        update();
    }
    const QString& text() const { return text_; }

protected:
    QSizeF contentSize() const override { return {58, 30}; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        const QFont font = kit::kitFont(Theme::Typography::value);
        painter.setPen(Theme::accent.toQColor());
        kit::drawTabularText(painter, rect, text_, font, Qt::AlignHCenter);
    }

private:
    QString text_;
};

// The empty list: a bookmark, a title and one line.
class ListeningNotesEmptyState final : public QWidget {
public:
    ListeningNotesEmptyState(kit::TextLabel** title, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("listeningNotesEmpty"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 48, 0, 48);
        column->setSpacing(10);
        column->addWidget(new kit::GlyphView(QStringLiteral("bookmark"), 28, kit::AdaptiveColor{Theme::accent, Theme::accent}, this),
                          0, Qt::AlignHCenter);
        *title = new kit::TextLabel(QString(), kit::kitFont(16, QFont::DemiBold), Theme::textPrimary, this);
        (*title)->setAlignment(Qt::AlignCenter);
        column->addWidget(*title, 0, Qt::AlignHCenter);
        auto* line = new kit::TextLabel(QStringLiteral("Add a note at the playhead, then click its time to listen again."),
                                        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
};

// The waveform with the markers over it, both filling the row.
class ListeningNotesWaveformRow final : public QWidget {
public:
    explicit ListeningNotesWaveformRow(QWidget* parent) : QWidget(parent) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
        }
    }
};

}  // namespace

// ---- A row ----

ListeningNoteRow::ListeningNoteRow(document::AppModel& model, const model::ListeningNote& note, QWidget* parent)
    : QWidget(parent), model_(model), id_(note.id) {
    setObjectName(QStringLiteral("listeningNoteRow"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* time = new ListeningNoteTimeButton(this);
    time_ = time;
    row->addWidget(time_, 0, Qt::AlignTop);
    connect(time, &QAbstractButton::clicked, this, [this] {
        for (const model::ListeningNote& n : model_.settings().listeningNotes()) {
            if (n.id == id_) {
                model_.seekToListeningNote(n);
                return;
            }
        }
    });
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("listeningNoteText"));
    text_->setPlaceholderText(QStringLiteral("Listening note"));
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setTabChangesFocus(true);
    text_->setFont(kit::kitFont(13, QFont::Normal));
    text_->viewport()->setAutoFillBackground(false);
    text_->setAutoFillBackground(false);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(text_, 1, Qt::AlignTop);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        textEdited();
        fitHeight();
    });
    resolve_ = new kit::VelmarIconButton(QStringLiteral("Resolve note"), QStringLiteral("circle"), this);
    resolveReopen_ = new kit::VelmarIconButton(QStringLiteral("Reopen note"), QStringLiteral("checkmark.circle.fill"), this);
    for (kit::VelmarIconButton* button : {resolve_, resolveReopen_}) {
        row->addWidget(button, 0, Qt::AlignTop);
        connect(button, &QAbstractButton::clicked, this, [this] {
            std::vector<model::ListeningNote> notes = model_.settings().listeningNotes();
            auto found = std::find_if(notes.begin(), notes.end(), [this](const auto& n) { return n.id == id_; });
            if (found == notes.end()) return;
            found->resolved = !found->resolved;
            model_.settings().setListeningNotes(notes);
            model_.settings().setSelectedListeningNoteID(std::nullopt);
        });
    }
    auto* actions = new kit::VelmarIconButton(QStringLiteral("Note actions"), QStringLiteral("ellipsis"), this);
    actions->setObjectName(QStringLiteral("listeningNoteActions"));
    actions_ = actions;
    row->addWidget(actions_, 0, Qt::AlignTop);
    connect(actions, &QAbstractButton::clicked, this, [this, actions] {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* remove = menu->addAction(QStringLiteral("Delete note"));
        connect(remove, &QAction::triggered, this, [this] { deleteNote(); });
        menu->popup(actions->mapToGlobal(QPoint(0, actions->height())));
    });
    setNote(note, false);
}

void ListeningNoteRow::setNote(const model::ListeningNote& note, bool selected) {
    const QString time = kit::minutesSecondsText(note.seconds);
    static_cast<ListeningNoteTimeButton*>(time_)->setText(time);
    text_->setAccessibleName(QStringLiteral("Note at ") + time);
    const QString text = QString::fromStdString(note.text);
    if (text_->toPlainText() != text) {
        const QSignalBlocker quiet(text_);
        text_->setPlainText(text);
        fitHeight();
    }
    resolved_ = note.resolved;
    resolve_->setVisible(!resolved_);
    resolveReopen_->setVisible(resolved_);
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
    fitHeight();
}

void ListeningNoteRow::textEdited() {
    const std::string typed = text_->toPlainText().toStdString();
    const std::string kept = model::ListeningNote::cutText(typed, model::ListeningNote::TEXT_LIMIT);
    std::vector<model::ListeningNote> notes = model_.settings().listeningNotes();
    auto found = std::find_if(notes.begin(), notes.end(), [this](const auto& n) { return n.id == id_; });
    if (found != notes.end()) {
        found->text = kept;
        model_.settings().setListeningNotes(notes);
    }
    if (kept != typed) {
        // The field shows what was kept, the cursor at its end.
        const QSignalBlocker quiet(text_);
        text_->setPlainText(QString::fromStdString(kept));
        QTextCursor cursor = text_->textCursor();
        cursor.movePosition(QTextCursor::End);
        text_->setTextCursor(cursor);
    }
}

void ListeningNoteRow::fitHeight() {
    // One to four lines, 7 above and below.
    const QFontMetrics metrics(text_->font());
    const int width = std::max(40, text_->viewport()->width());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width - 8, 10000), Qt::TextWordWrap,
                                              text_->toPlainText().isEmpty() ? QStringLiteral("x") : text_->toPlainText());
    const int lines = std::clamp((bounds.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing(), 1, 4);
    const int height = lines * metrics.lineSpacing() + 14 + int(text_->document()->documentMargin() * 2) - 8;
    if (text_->height() != height) text_->setFixedHeight(height);
}

void ListeningNoteRow::deleteNote() {
    std::vector<model::ListeningNote> notes = model_.settings().listeningNotes();
    std::erase_if(notes, [this](const model::ListeningNote& n) { return n.id == id_; });
    model_.settings().setListeningNotes(notes);
}

void ListeningNoteRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 13, 13);
    painter.fillPath(path, Theme::moduleFill.resolve());
    QColor outline = Theme::stroke.resolve();
    if (selected_) {
        outline = Theme::accent.toQColor();
        outline.setAlphaF(0.5);
    }
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

// ---- The window ----

ListeningNotesView::ListeningNotesView(document::AppModel& model, tools::ToolWindowStore* toolWindows, QWidget* parent)
    : QWidget(parent),
      model_(model),
      toolWindows_(toolWindows),
      readings_(std::make_unique<viz::EnginePlayerReadings>(model.realtimePlayer())) {
    setObjectName(QStringLiteral("listeningNotesView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Listening Notes"), QStringLiteral("xmark"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (toolWindows_) toolWindows_->close(tools::ToolWindow::notes);
    });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Listening Notes"), QStringLiteral("bookmark"),
                                               std::nullopt, close, this));
    column->addWidget(new tools::SharedToolTransport(model_, false, true, playback::PlaybackCoordinator::shared(), this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(18);
    column->addLayout(body, 1);

    // Introduction.
    auto* intro = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(5);
    words->addWidget(new kit::TextLabel(QStringLiteral("Keep your ears on the music."), kit::kitFont(21, QFont::DemiBold),
                                        Theme::textPrimary, this));
    auto* keys = new kit::TextLabel(QStringLiteral("Mark a moment with Ctrl+Shift+M. Notes are saved with this session."),
                                    kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    words->addWidget(keys);
    intro->addLayout(words);
    intro->addStretch(1);
    add_ = new kit::VelmarChip(QStringLiteral("Add note"), QStringLiteral("plus"), kit::VelmarChipKind::primary, false,
                               true, std::nullopt, false, this);
    add_->setObjectName(QStringLiteral("listeningNotesAdd"));
    connect(add_, &QAbstractButton::clicked, this, [this] { model_.addListeningNote(); });
    intro->addWidget(add_, 0, Qt::AlignVCenter);
    body->addLayout(intro);

    // The source waveform with the markers.
    auto* waveformRow = new ListeningNotesWaveformRow(this);
    waveformRow->setObjectName(QStringLiteral("listeningNotesWaveform"));
    waveformRow->setFixedHeight(80);
    waveform_ = new viz::WaveformView(waveformRow);
    waveform_->setPlayer(readings_.get());
    waveform_->setProgress(0.0);
    waveform_->setStereoLayout(false);
    waveform_->setSeekEnabled(true);
    waveform_->setUnplayedOpacity(0.14);
    waveform_->setIlluminated(false);
    waveform_->setTimeline(false);
    waveform_->setOnSeek([this](double fraction) { model_.realtimePlayer().seek(fraction); });
    markersModel_ = new main::AppModelListeningNoteMarkers(model_, toolWindows, this);
    markers_ = new main::ListeningNoteMarkers(markersModel_, waveformRow);
    body->addWidget(waveformRow);

    // The list header.
    auto* header = new QHBoxLayout;
    openCount_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    openCount_->setTracking(0.55);
    header->addWidget(openCount_);
    header->addStretch(1);
    showResolved_ = new QCheckBox(QStringLiteral("Show resolved"), this);
    showResolved_->setFont(kit::kitFont(Theme::Typography::supporting));
    connect(showResolved_, &QCheckBox::toggled, this, [this] { refresh(); });
    header->addWidget(showResolved_);
    body->addLayout(header);

    // The list.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("listeningNotesList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listContent_ = new QWidget;
    listContent_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    listColumn_ = new QVBoxLayout(listContent_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(10);
    empty_ = new ListeningNotesEmptyState(&emptyTitle_, listContent_);
    listColumn_->addWidget(empty_);
    listColumn_->addStretch(1);
    scroll_->setWidget(listContent_);
    body->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Not inside the scroll bar's own signal: new rows change the range it reports.
        QPointer<ListeningNotesView> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard) guard->buildMoreWhenNearTheEnd();
            },
            Qt::QueuedConnection);
    });

    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::listeningNotes) refresh();
        if (prop == settings::Prop::selectedListeningNoteID) {
            refresh();
            followSelection();
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this] {
        add_->setEnabled(model_.canAddListeningNote());
        const playback::WaveformPeaks& wave = model_.originalWave();
        viz::WaveformSamples samples;
        samples.samples = wave.mono();
        waveform_->setSamples(std::move(samples));
    });
    const auto addable = [this] { add_->setEnabled(model_.canAddListeningNote()); };
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::durationChanged, this, addable);
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, addable);
    viz::WaveformSamples samples;
    samples.samples = model_.originalWave().mono();
    waveform_->setSamples(std::move(samples));
    lastSelection_ = model_.settings().selectedListeningNoteID();
    refresh();
}

ListeningNotesView::~ListeningNotesView() {
    // The waveform reads the readings until it goes.
    delete waveform_;
    waveform_ = nullptr;
}

QString ListeningNotesView::openCountText(int open) {
    return QString::number(open) + QStringLiteral(" OPEN ") + (open == 1 ? QStringLiteral("NOTE") : QStringLiteral("NOTES"));
}

std::vector<model::ListeningNote> ListeningNotesView::visibleNotes(const std::vector<model::ListeningNote>& notes,
                                                                   bool showResolved,
                                                                   const std::optional<model::Uuid>& selected) {
    std::vector<model::ListeningNote> out;
    for (const model::ListeningNote& note : notes) {
        if (showResolved || !note.resolved || (selected && note.id == *selected)) out.push_back(note);
    }
    return out;
}

QString ListeningNotesView::openCountLabel() const { return openCount_->text(); }

std::optional<QString> ListeningNotesView::emptyTitle() const {
    return empty_->isHidden() ? std::nullopt : std::optional<QString>(emptyTitle_->text());
}

std::vector<ListeningNoteRow*> ListeningNotesView::rows() const {
    std::vector<ListeningNoteRow*> out;
    for (const model::Uuid& id : order_) out.push_back(rows_.at(id));
    return out;
}

ListeningNoteRow* ListeningNotesView::row(const model::Uuid& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

void ListeningNotesView::refresh() {
    const std::vector<model::ListeningNote> notes = model_.settings().listeningNotes();
    const std::optional<model::Uuid> selected = model_.settings().selectedListeningNoteID();
    const int open = int(std::count_if(notes.begin(), notes.end(), [](const auto& n) { return !n.resolved; }));
    openCount_->setText(openCountText(open));
    add_->setEnabled(model_.canAddListeningNote());
    const std::vector<model::ListeningNote> listed = visibleNotes(notes, showResolved_->isChecked(), selected);
    listed_ = int(listed.size());
    // The rows built so far (at least a first batch), through a batch past the selected note's
    // row, so that the row can be centred with rows below it.
    int limit = std::max(built_, ROW_BATCH);
    if (selected) {
        for (int i = 0; i < listed_; ++i) {
            if (listed[size_t(i)].id == *selected) limit = std::max(limit, i + 1 + ROW_BATCH);
        }
    }
    built_ = std::min(limit, listed_);
    const std::vector<model::ListeningNote> shown(listed.begin(), listed.begin() + built_);

    // Rows of notes no longer listed go; the others are kept (a field being typed in keeps its cursor).
    std::map<model::Uuid, ListeningNoteRow*> kept;
    for (const model::ListeningNote& note : shown) {
        auto found = rows_.find(note.id);
        ListeningNoteRow* r = nullptr;
        if (found != rows_.end()) {
            r = found->second;
            rows_.erase(found);
        } else {
            r = new ListeningNoteRow(model_, note, listContent_);
        }
        r->setNote(note, selected && *selected == note.id);
        kept[note.id] = r;
    }
    for (auto& [id, r] : rows_) {
        r->hide();
        r->deleteLater();
    }
    rows_ = std::move(kept);
    order_.clear();
    // The empty state first, then the rows in the model's order, then the stretch.
    int index = 1;
    for (const model::ListeningNote& note : shown) {
        ListeningNoteRow* r = rows_.at(note.id);
        if (listColumn_->indexOf(r) != index) {
            listColumn_->removeWidget(r);
            listColumn_->insertWidget(index, r);
        }
        r->show();
        order_.push_back(note.id);
        ++index;
    }
    empty_->setVisible(shown.empty());
    emptyTitle_->setText(notes.empty() ? QStringLiteral("Hear something to revisit?") : QStringLiteral("All notes resolved."));
    if (built_ < listed_) {
        // Once the rows are placed: the next batch when the end is already in sight.
        QPointer<ListeningNotesView> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard) guard->buildMoreWhenNearTheEnd();
            },
            Qt::QueuedConnection);
    }
}

void ListeningNotesView::buildMoreWhenNearTheEnd() {
    if (built_ >= listed_ || !isVisible()) return;
    listColumn_->activate();
    const int viewport = scroll_->viewport()->height();
    const int below = listContent_->sizeHint().height() - (scroll_->verticalScrollBar()->value() + viewport);
    if (below > viewport) return;
    built_ += ROW_BATCH;
    refresh();
}

void ListeningNotesView::followSelection() {
    const std::optional<model::Uuid> selected = model_.settings().selectedListeningNoteID();
    if (selected == lastSelection_) return;
    lastSelection_ = selected;
    if (!selected || !isVisible()) return;
    ListeningNoteRow* r = row(*selected);
    if (!r) return;
    centre(r);
    r->textField()->setFocus(Qt::OtherFocusReason);
}

void ListeningNotesView::centre(ListeningNoteRow* r) {
    // The list takes its new height now, so the row's place and the scroll range are final.
    listColumn_->activate();
    const QSize room = scroll_->viewport()->size();
    listContent_->resize(room.width(), std::max(listContent_->sizeHint().height(), room.height()));
    listColumn_->activate();
    const int middle = r->geometry().center().y();
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(std::clamp(middle - scroll_->viewport()->height() / 2, bar->minimum(), bar->maximum()));
}

void ListeningNotesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    lastSelection_ = model_.settings().selectedListeningNoteID();
    if (lastSelection_) {
        if (ListeningNoteRow* r = row(*lastSelection_)) r->textField()->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace velmar::ui::notes
