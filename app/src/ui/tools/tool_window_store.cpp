#include "ui/tools/tool_window_store.h"

#include <QEvent>
#include <QWindow>

#include <filesystem>
#include <system_error>

#include "document/app_model.h"
#include "ui/kit/motion.h"

namespace velmar::ui::tools {

namespace {

void toolWindowStoreRemoveFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

ToolWindowStore::ToolWindowStore(document::AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

ToolWindowStore::~ToolWindowStore() {
    // The windows go with the store; their teardown is not run again from a half-destroyed store.
    for (auto& [tool, window] : windows_) {
        if (window) {
            disconnect(window.data(), nullptr, this, nullptr);
            window->removeEventFilter(this);
            delete window.data();
        }
    }
    discardSnapshots();
}

void ToolWindowStore::setTeardown(ToolWindow tool, std::function<void()> teardown) {
    teardown_[static_cast<size_t>(tool)] = std::move(teardown);
}

QWidget* ToolWindowStore::window(ToolWindow tool) const {
    const auto found = windows_.find(tool);
    return found == windows_.end() ? nullptr : found->second.data();
}

bool ToolWindowStore::canShow(ToolWindow tool) const {
    if (!toolWindowInfo(tool).needsSource) return true;
    if (!model_.inputURL()) return false;
    if (tool == ToolWindow::stemEQ) return model_.stems().empty();
    return true;
}

void ToolWindowStore::show(ToolWindow tool, std::optional<ReviewPage> page) {
    if (!canShow(tool)) return;
    // Headphone monitoring and the translation check both own the monitoring path.
    if (tool == ToolWindow::headphones) close(ToolWindow::translation);
    if (tool == ToolWindow::translation) close(ToolWindow::headphones);
    if (page && *page != reviewPage_) {
        reviewPage_ = *page;
        Q_EMIT reviewPageChanged();
    }
    if (QWidget* existing = window(tool)) {
        if (existing->isMinimized()) existing->setWindowState(existing->windowState() & ~Qt::WindowMinimized);
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    if (!factory_) return;
    if (tool == ToolWindow::repair && prepareRepair_) prepareRepair_();
    QWidget* created = factory_(tool, *this);
    if (created == nullptr) return;
    // Recorded before it shows, so that a second request while it appears only raises it.
    windows_[tool] = created;
    openTools_.insert(tool);
    Q_EMIT openToolsChanged();
    created->installEventFilter(this);
    created->winId();
    if (QWindow* handle = created->windowHandle()) handle->installEventFilter(this);
    connect(created, &QObject::destroyed, this, [this, tool, created] {
        // A window destroyed without closing still leaves the registry (and runs its teardown).
        const auto found = windows_.find(tool);
        if (found == windows_.end() || !(found->second.isNull() || found->second.data() == created)) return;
        windows_.erase(found);
        forget(tool);
    });
    created->show();
    created->raise();
    created->activateWindow();
    updateVisibility(tool);
}

void ToolWindowStore::close(ToolWindow tool) {
    if (QWidget* existing = window(tool)) existing->close();
}

void ToolWindowStore::closeAll() {
    std::vector<ToolWindow> tools;
    for (const auto& [tool, window] : windows_) tools.push_back(tool);
    for (ToolWindow tool : tools) close(tool);
    discardSnapshots();
    transferringTools_.clear();
}

void ToolWindowStore::sessionChanged() {
    const std::set<ToolWindow> open = openTools_;
    for (ToolWindow tool : open) {
        if (isSessionBound(tool)) close(tool);
    }
    discardSnapshots();
}

void ToolWindowStore::beginTransfer(ToolWindow tool, const std::function<void()>& beforeOpen,
                                    std::optional<ReviewPage> page) {
    transferringTools_.insert(tool);
    const uint64_t generation = model_.sessionGeneration();
    if (beforeOpen) beforeOpen();
    QPointer<ToolWindowStore> guard(this);
    kit::uiScheduler().schedule(0.3, [guard, tool, generation, page] {
        if (guard) guard->finishTransfer(tool, generation, page);
    });
}

void ToolWindowStore::finishTransfer(ToolWindow tool, uint64_t generation, std::optional<ReviewPage> page) {
    if (isSessionBound(tool) && generation != model_.sessionGeneration()) {
        discardSnapshots();
        transferringTools_.erase(tool);
        return;
    }
    show(tool, page);
    QPointer<ToolWindowStore> guard(this);
    kit::uiScheduler().schedule(0.5, [guard, tool] {
        if (guard) guard->transferringTools_.erase(tool);
    });
}

namespace {

std::set<std::string> comparisonSnapshotFiles(const ToolWindowStore::ComparisonSnapshot& snapshot) {
    std::set<std::string> files(snapshot.candidateFiles.begin(), snapshot.candidateFiles.end());
    for (const auto& candidate : snapshot.candidates) files.insert(candidate.file);
    return files;
}

}  // namespace

// Clearing is how a view takes a snapshot, so only a replacement deletes: the replaced snapshot
// was never taken and its files belong to nobody else (those the new one still names stay).
void ToolWindowStore::setComparisonSnapshot(std::optional<ComparisonSnapshot> snapshot) {
    if (comparisonSnapshot_ && snapshot) {
        const std::set<std::string> kept = comparisonSnapshotFiles(*snapshot);
        for (const std::string& file : comparisonSnapshotFiles(*comparisonSnapshot_)) {
            if (kept.count(file) == 0) toolWindowStoreRemoveFile(file);
        }
    }
    comparisonSnapshot_ = std::move(snapshot);
}

void ToolWindowStore::setQualitySnapshot(std::optional<QualitySnapshot> snapshot) {
    if (qualitySnapshot_ && snapshot && qualitySnapshot_->file != snapshot->file) {
        toolWindowStoreRemoveFile(qualitySnapshot_->file);
    }
    qualitySnapshot_ = std::move(snapshot);
}

void ToolWindowStore::discardSnapshots() {
    if (comparisonSnapshot_) {
        for (const std::string& file : comparisonSnapshot_->candidateFiles) toolWindowStoreRemoveFile(file);
        for (const auto& candidate : comparisonSnapshot_->candidates) toolWindowStoreRemoveFile(candidate.file);
    }
    if (qualitySnapshot_) toolWindowStoreRemoveFile(qualitySnapshot_->file);
    comparisonSnapshot_.reset();
    qualitySnapshot_.reset();
}

void ToolWindowStore::updateVisibility(ToolWindow tool) {
    const QWidget* existing = window(tool);
    const bool seen = existing != nullptr && existing->isVisible() && !existing->isMinimized() &&
                      existing->windowHandle() != nullptr && existing->windowHandle()->isExposed();
    const bool was = visibleTools_.count(tool) != 0;
    if (seen == was) return;
    if (seen) {
        visibleTools_.insert(tool);
    } else {
        visibleTools_.erase(tool);
    }
    Q_EMIT visibleToolsChanged();
}

void ToolWindowStore::didClose(ToolWindow tool) {
    const auto found = windows_.find(tool);
    if (found == windows_.end()) return;
    QPointer<QWidget> closed = found->second;
    windows_.erase(found);
    if (closed) {
        disconnect(closed.data(), nullptr, this, nullptr);
        closed->removeEventFilter(this);
        if (QWindow* handle = closed->windowHandle()) handle->removeEventFilter(this);
        closed->deleteLater();
    }
    forget(tool);
}

void ToolWindowStore::forget(ToolWindow tool) {
    if (const auto& teardown = teardown_[static_cast<size_t>(tool)]) teardown();
    openTools_.erase(tool);
    const bool wasVisible = visibleTools_.erase(tool) != 0;
    Q_EMIT openToolsChanged();
    if (wasVisible) Q_EMIT visibleToolsChanged();
}

std::optional<ToolWindow> ToolWindowStore::toolOf(const QObject* object) const {
    for (const auto& [tool, window] : windows_) {
        if (window && (object == window.data() || object == window->windowHandle())) return tool;
    }
    return std::nullopt;
}

bool ToolWindowStore::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        if (const auto tool = toolOf(watched)) {
            // Exposure and state settle after the event itself: read them on the next turn too.
            updateVisibility(*tool);
            QPointer<ToolWindowStore> guard(this);
            const ToolWindow which = *tool;
            kit::uiScheduler().schedule(0.0, [guard, which] {
                if (guard) guard->updateVisibility(which);
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmar::ui::tools
