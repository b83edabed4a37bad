#include "ui/album/album_view.h"

#include <QDrag>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/album/album_rules.h"
#include "ui/album/album_settings_panel.h"
#include "ui/album/album_track_editor_view.h"
#include "ui/album/album_track_row.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/reveal_in_files.h"

namespace velmar::ui::album {

using kit::Theme;
using kit::VelmarChip;
using kit::VelmarChipKind;

namespace {

QFrame* albumDivider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::stroke.resolve());
    line->setPalette(palette);
    QObject::connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, line, [line] {
        QPalette updated = line->palette();
        updated.setColor(QPalette::Window, Theme::stroke.resolve());
        line->setPalette(updated);
    });
    return line;
}

VelmarChip* albumQuietButton(const QString& title, const QString& symbol, QWidget* parent) {
    return new VelmarChip(title, symbol, VelmarChipKind::quiet, true, true, std::nullopt, false, parent);
}

std::vector<std::string> albumChooseTracksWithDialog(QWidget* parent) {
    QFileDialog panel(parent, QStringLiteral("Add tracks to the album"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    panel.setNameFilter(QStringLiteral("Audio (*.wav *.wave *.aif *.aiff *.aifc *.flac *.mp3 *.m4a *.mp4 *.aac *.caf)"));
    std::vector<std::string> chosen;
    if (panel.exec() == QDialog::Accepted) {
        for (const QString& file : panel.selectedFiles()) chosen.push_back(file.toStdString());
    }
    return chosen;
}

std::optional<std::string> albumChooseFolderWithDialog(QWidget* parent) {
    QFileDialog panel(parent, QStringLiteral("Choose a folder for the mastered album"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Master Album"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().front().toStdString();
}

}  // namespace

// ---- Footer ----

AlbumFooter::AlbumFooter(document::AppModel& model, std::function<void()> chooseDestinationAndRun,
                         std::function<void(const std::string&)> reveal, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("albumFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);

    status_ = new QWidget(this);
    auto* column = new QVBoxLayout(status_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    stage_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::DemiBold), Theme::textSecondary, status_);
    column->addWidget(stage_);
    progress_ = new kit::ProgressBar(0.0, {}, status_);
    progress_->setFixedSize(260, 6);
    column->addWidget(progress_);
    row->addWidget(status_);
    row->addStretch(1);

    cancel_ = albumQuietButton(QStringLiteral("Cancel"), QStringLiteral("xmark"), this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (model_.album().isAnalyzing()) {
            model_.cancelAlbumAnalysis();
        } else {
            model_.cancelAlbumMaster();
        }
    });
    row->addWidget(cancel_);
    reveal_ = albumQuietButton(QStringLiteral("Reveal"), QStringLiteral("folder"), this);
    connect(reveal_, &QAbstractButton::clicked, this, [this, reveal = std::move(reveal)] {
        if (const auto& folder = model_.album().destinationFolder(); folder && reveal) reveal(*folder);
    });
    row->addWidget(reveal_);
    retry_ = albumQuietButton(QStringLiteral("Retry Failed"), QStringLiteral("arrow.triangle.2.circlepath"), this);
    kit::tip(retry_, QStringLiteral("Render only the tracks that failed. Successfully mastered files are left untouched."));
    connect(retry_, &QAbstractButton::clicked, this, [this] {
        if (const auto folder = model_.album().destinationFolder()) model_.runAlbumMaster(*folder, true);
    });
    row->addWidget(retry_);
    reanalyze_ = albumQuietButton(QStringLiteral("Reanalyze"), QStringLiteral("arrow.clockwise"), this);
    kit::tip(reanalyze_, QStringLiteral("Runs a completely fresh analysis of every source track. Changing Target, "
                                        "Cohesion, loudness handling, or the Anchor Track does not require this."));
    connect(reanalyze_, &QAbstractButton::clicked, this, [this] { model_.prepareAlbumMaster(true); });
    row->addWidget(reanalyze_);
    analyze_ = new VelmarChip(QStringLiteral("Analyze Album"), QStringLiteral("waveform.badge.magnifyingglass"),
                              VelmarChipKind::primary, false, true, std::nullopt, false, this);
    kit::tip(analyze_, QStringLiteral("Measure every retained track and prepare the album plan for review. No output "
                                      "files are written yet."));
    master_ = new VelmarChip(QStringLiteral("Master Album\u2026"), QStringLiteral("square.stack.3d.up.fill"),
                             VelmarChipKind::primary, false, true, std::nullopt, false, this);
    kit::tip(master_, QStringLiteral("Choose a folder and render the reviewed album plan with each track's active trim "
                                     "and fades."));
    // The press reads the plan's state at that moment, not the chip's.
    auto press = [this, run = std::move(chooseDestinationAndRun)] {
        if (model_.album().preflightReady()) {
            if (run) run();
        } else {
            model_.prepareAlbumMaster(false);
        }
    };
    connect(analyze_, &QAbstractButton::clicked, this, press);
    connect(master_, &QAbstractButton::clicked, this, press);
    row->addWidget(analyze_);
    row->addWidget(master_);
    refresh();
}

kit::VelmarChip* AlbumFooter::primaryChip() const {
    if (!analyze_->isHidden()) return analyze_;
    if (!master_->isHidden()) return master_;
    return nullptr;
}

void AlbumFooter::refresh() {
    const document::AlbumProcessor& album = model_.album();
    const AlbumFooterLook look = albumFooterLook(album);
    status_->setVisible(look.statusShown);
    stage_->setText(QString::fromStdString(album.stage()));
    stage_->setColor(look.stageSucceeded ? Theme::positive
                     : look.retryShown     ? Theme::Semantic::warningInk
                                           : Theme::textSecondary);
    progress_->setProgress(album.progress());
    cancel_->setVisible(look.cancelShown);
    reveal_->setVisible(look.revealShown);
    retry_->setVisible(look.retryShown);
    reanalyze_->setVisible(look.reanalyzeShown);
    analyze_->setVisible(look.chipShown && !look.chipMasters);
    master_->setVisible(look.chipShown && look.chipMasters);
    for (VelmarChip* chip : {analyze_, master_}) {
        chip->setEnabled(look.chipEnabled);
        chip->setDisabledReason(look.chipDisabledReason);
    }
}

// ---- Window ----

AlbumView::AlbumView(document::AppModel& model, std::optional<tools::ToolWindow> detachedTool,
                     std::function<void()> onClose, AlbumPanels panels, QWidget* parent)
    : QWidget(parent),
      model_(model),
      album_(model.album()),
      detachedTool_(detachedTool),
      onClose_(std::move(onClose)),
      panels_(std::move(panels)) {
    setObjectName(QStringLiteral("albumView"));
    kit::repaintOnThemeChange(this);
    if (detachedTool_ != tools::ToolWindow::album) setMinimumSize(SHEET_WIDTH, SHEET_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(10);
    info_ = new kit::InfoDot(
        QStringLiteral("Album workflow"),
        {QStringLiteral("Analyze measures every retained song and prepares a reviewable mastering plan before anything "
                        "is written."),
         QStringLiteral("Smart Album Cohesion keeps each song's own correction while gently aligning the release around "
                        "an automatic or chosen anchor."),
         QStringLiteral("The scissors open nondestructive trim and fade controls. Trims require that song to be "
                        "analyzed again; fades do not."),
         QStringLiteral("Changing Target, loudness handling, Anchor Track, or Cohesion rebuilds the plan from cached "
                        "evidence. Reanalyze is only for a completely fresh read.")},
        actions);
    actionRow->addWidget(info_);
    activityBadge_ = new QWidget(actions);
    auto* badgeRow = new QHBoxLayout(activityBadge_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(5);
    badgeRow->addWidget(new kit::GlyphView(QStringLiteral("waveform"), 12, {Theme::accent, Theme::accent}, activityBadge_));
    activity_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), {Theme::accent, Theme::accent},
                                   activityBadge_);
    badgeRow->addWidget(activity_);
    actionRow->addWidget(activityBadge_);
    close_ = new kit::VelmarIconButton(QStringLiteral("Close Album / Batch Master"), QStringLiteral("xmark"), actions);
    kit::tip(close_, QStringLiteral("Close this window. The queue and any running album job stay available from the "
                                    "Window menu."));
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    actionRow->addWidget(close_);
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Album / Batch Master"), QStringLiteral("music.note.list"),
                                               QStringLiteral("Analyze, sequence, and master a coherent release."),
                                               actions, this));
    column->addWidget(albumDivider(Qt::Horizontal, this));

    // 2. The track list beside the settings.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* list = new AlbumTrackDropArea(
        {[this](const QList<QUrl>& urls) { return handleDrop(urls); },
         [this](size_t from, size_t destination) { moveRows({from}, destination); },
         [this](const QPoint& global) -> size_t {
             const int local = rowsHost_->mapFromGlobal(global).y();
             size_t destination = 0;
             for (AlbumTrackRow* row : rows())
                 if (row->geometry().center().y() < local) ++destination;
             return destination;
         }},
        this);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 12);
    tracksLabel_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::textDim, list);
    tracksLabel_->setTracking(0.55);
    bar->addWidget(tracksLabel_);
    bar->addStretch(1);
    add_ = new VelmarChip(QStringLiteral("Add Tracks\u2026"), QStringLiteral("plus"), VelmarChipKind::primary, true, true,
                          std::nullopt, false, list);
    connect(add_, &QAbstractButton::clicked, this, [this] { addFiles(); });
    bar->addWidget(add_);
    listColumn->addLayout(bar);

    listStack_ = new QStackedWidget(list);
    emptyPage_ = new QWidget(listStack_);
    auto* emptyColumn = new QVBoxLayout(emptyPage_);
    emptyColumn->setContentsMargins(20, 20, 20, 20);
    const auto makeEmptyState = [this](bool withAction) {
        auto* panel = new kit::VelmarStatePanel(
            kit::VelmarWorkspaceState::playToAnalyze, QStringLiteral("Add tracks to this album"),
            QStringLiteral("Drop audio files or use Add Tracks. WAV \u00B7 AIFF \u00B7 FLAC \u00B7 MP3 \u00B7 M4A"),
            kit::VelmarStatePanelStyle::panel,
            withAction ? std::optional<QString>(QStringLiteral("Add Tracks\u2026")) : std::nullopt,
            withAction ? kit::VelmarStatePanel::Action([this] { addFiles(); }) : kit::VelmarStatePanel::Action{}, {},
            220.0, emptyPage_);
        panel->setMaximumWidth(560);
        return panel;
    };
    emptyStateIdle_ = makeEmptyState(true);
    emptyStateRunning_ = makeEmptyState(false);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyStateIdle_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyStateRunning_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    listStack_->addWidget(emptyPage_);
    listScroll_ = new QScrollArea(listStack_);
    listScroll_->setFrameShape(QFrame::NoFrame);
    listScroll_->setWidgetResizable(true);
    listScroll_->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget(listScroll_);
    rowsHost_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 8);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    listScroll_->setWidget(rowsHost_);
    listStack_->addWidget(listScroll_);
    listColumn->addWidget(listStack_, 1);
    body->addWidget(list, 1);
    body->addWidget(albumDivider(Qt::Vertical, this));
    auto* settingsScroll = new QScrollArea(this);
    settingsScroll->setFrameShape(QFrame::NoFrame);
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsScroll->setFixedWidth(SETTINGS_WIDTH);
    settingsScroll->viewport()->setAutoFillBackground(false);
    settings_ = new AlbumSettingsPanel(model_, settingsScroll);
    settingsScroll->setWidget(settings_);
    body->addWidget(settingsScroll);
    column->addLayout(body, 1);
    column->addWidget(albumDivider(Qt::Horizontal, this));

    // 3. Footer.
    footer_ = new AlbumFooter(
        model_, [this] { chooseDestinationAndRun(); },
        panels_.reveal ? panels_.reveal : std::function<void(const std::string&)>(revealInFiles), this);
    column->addWidget(footer_);

    connect(&album_, &document::AlbumProcessor::changed, this, [this](document::AlbumProp) { scheduleRefresh(); });
    refresh();
}

AlbumView::~AlbumView() = default;

void AlbumView::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void AlbumView::refreshNow() { refresh(); }

void AlbumView::refresh() {
    refreshPending_ = false;
    const bool running = album_.isRunning();
    const bool busy = running || album_.isAnalyzing();
    activityBadge_->setVisible(busy);
    activity_->setText(running ? QStringLiteral("Rendering") : QStringLiteral("Analyzing"));

    tracksLabel_->setText(QStringLiteral("TRACKS (") + QString::number(album_.tracks().size()) + QStringLiteral(")"));
    add_->setEnabled(!running);
    const std::optional<QString> waitReason =
        running ? std::optional<QString>(QStringLiteral("Wait for the album job to finish before adding tracks."))
                : std::nullopt;
    add_->setDisabledReason(waitReason);
    kit::tip(add_, running ? *waitReason : QStringLiteral("Add audio files to this album."));
    emptyStateIdle_->setVisible(!running);
    emptyStateRunning_->setVisible(running);
    emptyState_ = running ? emptyStateRunning_ : emptyStateIdle_;
    listStack_->setCurrentWidget(album_.tracks().empty() ? emptyPage_ : static_cast<QWidget*>(listScroll_));

    // Rows follow the queue by id: a row that stays keeps its widgets (and a title being typed).
    std::map<model::Uuid, AlbumTrackRow*> kept;
    AlbumTrackRow::Actions actions;
    actions.title = [this](const model::Uuid& id) { return title(id); };
    actions.setTitle = [this](const model::Uuid& id, const QString& text) { setTitle(id, text); };
    actions.toggleAnchor = [this](const model::Uuid& id) { toggleAnchor(id); };
    actions.openEditor = [this](const model::Uuid& id) { openEditor(id); };
    actions.remove = [this](const model::Uuid& id) {
        for (const document::AlbumTrack& track : album_.tracks()) {
            if (track.id == id) {
                const document::AlbumTrack gone = track;
                album_.remove(gone);
                return;
            }
        }
    };
    actions.startDrag = [this](const model::Uuid& id) {
        const auto& tracks = album_.tracks();
        const auto at = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == id; });
        if (at == tracks.end()) return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(ALBUM_ROW_MIME), QByteArray::number(qulonglong(at - tracks.begin())));
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
    };
    int position = 0;
    for (const document::AlbumTrack& track : album_.tracks()) {
        if (kept.count(track.id) != 0) continue;  // a second entry of one id shows once
        AlbumTrackRow* row = nullptr;
        if (auto found = rowsByID_.find(track.id); found != rowsByID_.end()) {
            row = found->second;
            rowsByID_.erase(found);
        } else {
            row = new AlbumTrackRow(track.id, actions, rowsHost_);
        }
        rowsLayout_->removeWidget(row);
        rowsLayout_->insertWidget(position++, row);
        row->showTrack(track, album_);
        kept[track.id] = row;
    }
    for (auto& [id, row] : rowsByID_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rowsByID_ = std::move(kept);

    settings_->refresh();
    footer_->refresh();
}

bool AlbumView::showsEmptyState() const { return listStack_->currentWidget() == emptyPage_; }

std::vector<AlbumTrackRow*> AlbumView::rows() const {
    std::vector<AlbumTrackRow*> ordered;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (auto* row = qobject_cast<AlbumTrackRow*>(rowsLayout_->itemAt(i)->widget())) ordered.push_back(row);
    }
    return ordered;
}

void AlbumView::addFiles() {
    if (album_.isRunning()) return;
    const std::vector<std::string> chosen = panels_.chooseTracks ? panels_.chooseTracks() : albumChooseTracksWithDialog(this);
    if (chosen.empty()) return;
    album_.addFiles(chosen);
}

bool AlbumView::handleDrop(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return false;
    QPointer<document::AlbumProcessor> album(&album_);
    for (const QUrl& url : urls) {
        // A drop item that names no local audio file is skipped without a word.
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !albumAcceptsAudioFile(path)) continue;
        QMetaObject::invokeMethod(
            &album_,
            [album, file = path.toStdString()] {
                if (album) album->addFiles({file});
            },
            Qt::QueuedConnection);
    }
    return true;
}

void AlbumView::chooseDestinationAndRun() {
    const std::optional<std::string> chosen = panels_.chooseFolder ? panels_.chooseFolder() : albumChooseFolderWithDialog(this);
    if (!chosen || chosen->empty()) return;
    // The batch makes the album's own folder inside the chosen one (its title made safe as a name).
    model_.runAlbumMaster(*chosen, false);
}

QString AlbumView::title(const model::Uuid& id) const {
    for (const document::AlbumTrack& track : album_.tracks())
        if (track.id == id) return QString::fromStdString(track.title);
    return {};
}

void AlbumView::setTitle(const model::Uuid& id, const QString& title) {
    const auto& tracks = album_.tracks();
    if (std::none_of(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == id; })) return;
    const std::string text = title.toStdString();
    album_.modifyTracks([&](std::vector<document::AlbumTrack>& live) {
        for (document::AlbumTrack& track : live) {
            if (track.id == id) {
                track.title = text;
                break;
            }
        }
    });
}

void AlbumView::moveRows(const std::set<size_t>& offsets, size_t destination) { album_.move(offsets, destination); }

void AlbumView::toggleAnchor(const model::Uuid& id) {
    album_.setAnchorTrackID(albumAnchorAfterClick(album_, id));
    model_.rebuildAlbumPlan();
}

void AlbumView::openEditor(const model::Uuid& id) {
    if (editor_) return;
    editorSelection_ = id;
    editor_ = new AlbumTrackEditorView(model_, album_, id, this);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor_, &QDialog::finished, this, [this] { closeEditor(); });
    editor_->open();
}

void AlbumView::closeEditor() {
    editorSelection_.reset();
    editor_ = nullptr;
}

void AlbumView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRadialGradient gradient(QPointF(0, 0), 900);
    gradient.setColorAt(0, Theme::bgTop.resolve());
    gradient.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), gradient);
}

}  // namespace velmar::ui::album
