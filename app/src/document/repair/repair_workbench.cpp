// The repair workbench in a session: saving the tuning and the history's operations with the
// baseline audio and noise profiles they need, and restoring them from a session's companion
// files as private temporary copies, to be replayed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <system_error>

#include "document/app_model.h"
#include "model/documents/session_files.h"

namespace velmar::document {

namespace {

constexpr size_t REPAIR_WORKBENCH_MAX_OPERATIONS = 40;
constexpr int64_t REPAIR_WORKBENCH_PROFILE_LIMIT = 200000;

// A descriptor closed when it goes.
class RepairWorkbenchFd {
public:
    explicit RepairWorkbenchFd(int fd) : fd_(fd) {}
    ~RepairWorkbenchFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    RepairWorkbenchFd(const RepairWorkbenchFd&) = delete;
    RepairWorkbenchFd& operator=(const RepairWorkbenchFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The companion file `name` of the session folder opened for reading, never through a symbolic
// link and only when it is a regular file: the checks and the copy use this one descriptor.
int repairWorkbenchOpenCompanion(const std::string& directory, const std::string& name) {
    if (!model::isPlainCompanionName(name)) return -1;
    const std::string path = (std::filesystem::path(directory) / name).string();
    // O_NONBLOCK: a crafted package's FIFO under that name must not hold the open (on the
    // main thread) until a writer comes; it is refused just below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool repairWorkbenchWriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what `source` reads (at most `limit` bytes when it is above 0) into a new private file
// `target`; nothing is left at `target` when the copy fails or the source is longer.
bool repairWorkbenchCopy(int source, const std::string& target, int64_t limit) {
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return false;
    RepairWorkbenchFd closer(out);
    std::vector<char> buffer(1 << 16);
    int64_t total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        total += n;
        if ((limit > 0 && total > limit) || !repairWorkbenchWriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (ok) ok = ::fsync(out) == 0;
    if (!ok) ::unlink(target.c_str());
    return ok;
}

std::string repairWorkbenchLocalPath(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString();
}

}  // namespace

model::SavedRepairWorkbench RepairJob::saveRepairWorkbench(const CopyRepairMedia& copyMedia) const {
    model::SavedRepairWorkbench saved;
    saved.tuning = store_.repairTuning().sanitized();
    std::vector<model::RepairOperation> operations;
    for (const model::RepairHistoryEntry& entry : repairHistory_) {
        if (!entry.operation) return saved;  // an entry without its recipe: no operations at all
        operations.push_back(*entry.operation);
    }
    if (operations.empty()) return saved;
    if (const auto& previous = repairHistory_.front().previousSourceURL) {
        saved.baselineFileName = copyMedia(repairWorkbenchLocalPath(*previous), "repair-baseline.wav");
    }
    for (size_t i = 0; i < operations.size(); ++i) {
        std::optional<std::string>& profile = operations[i].params.noiseProfilePath;
        if (!profile) continue;
        profile = copyMedia(*profile, "repair-profile-" + std::to_string(i) + ".json");
    }
    saved.operations = std::move(operations);
    return saved;
}

namespace {

// The private copies a restore made, or none when one of them could not be made. Runs off the
// main thread: the baseline is a whole song.
std::optional<std::pair<std::optional<QUrl>, std::vector<model::RepairOperation>>> repairWorkbenchCopies(
    const std::optional<std::string>& baselineName, std::vector<model::RepairOperation> operations,
    const std::string& directory, const std::string& folder) {
    // Copies made before a later step fails stay in the temporary folder, which the next
    // start-up purge empties.
    std::optional<QUrl> baseline;
    if (baselineName) {
        RepairWorkbenchFd source(repairWorkbenchOpenCompanion(directory, *baselineName));
        if (source.get() < 0) return std::nullopt;
        const std::string copy =
            (std::filesystem::path(folder) / ("velmar_repair_base_" + model::Uuid::random().text() + ".wav")).string();
        if (!repairWorkbenchCopy(source.get(), copy, 0)) return std::nullopt;
        baseline = QUrl::fromLocalFile(QString::fromStdString(copy));
    }
    for (model::RepairOperation& op : operations) {
        std::optional<std::string>& profile = op.params.noiseProfilePath;
        if (!profile) continue;
        RepairWorkbenchFd source(repairWorkbenchOpenCompanion(directory, *profile));
        if (source.get() < 0) return std::nullopt;
        const std::string copy =
            (std::filesystem::path(folder) / ("velmar_noise_recipe_" + model::Uuid::random().text() + ".json"))
                .string();
        if (!repairWorkbenchCopy(source.get(), copy, REPAIR_WORKBENCH_PROFILE_LIMIT)) return std::nullopt;
        profile = copy;
    }
    return std::make_pair(baseline, std::move(operations));
}

void repairWorkbenchDelete(const std::optional<std::string>& path) {
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

}  // namespace

void RepairJob::restoreRepairWorkbench(const std::optional<model::SavedRepairWorkbench>& saved,
                                      const std::string& directory) {
    if (!saved) {
        store_.setRepairTuning(model::RepairTuning{});
        return;
    }
    store_.setRepairTuning(saved->tuning.sanitized());
    if (saved->operations.empty()) return;
    // A saved history that cannot come back is not in the next save either: said then.
    const auto lost = [this] { sessionOpenDrops_.push_back("the repair history"); };
    if (saved->operations.size() > REPAIR_WORKBENCH_MAX_OPERATIONS) return lost();
    const double duration = repairAudioDuration();
    std::vector<model::RepairOperation> operations;
    for (const model::RepairOperation& op : saved->operations) {
        std::optional<model::RepairOperation> valid = op.validated(duration);
        if (!valid) return lost();
        operations.push_back(std::move(*valid));
    }
    const std::string folder = model().renderFolder();
    if (folder.empty()) return lost();

    // What the copies land on: the same session, with the history and working source it had.
    const uint64_t session = sessionGeneration_;
    const std::vector<model::RepairHistoryEntry> before = repairHistory_;
    const std::optional<std::string> source = effectiveInputURL();
    const std::optional<std::string> baselineName = saved->baselineFileName;
    QPointer<AppModel> guard(&model());
    QThreadPool::globalInstance()->start([guard, baselineName, operations = std::move(operations), directory, folder,
                                          session, before, source] {
        auto copies = repairWorkbenchCopies(baselineName, operations, directory, folder);
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, copies = std::move(copies), session, before, source] {
                const auto discard = [&copies] {
                    if (!copies) return;
                    if (copies->first) repairWorkbenchDelete(copies->first->toLocalFile().toStdString());
                    for (const model::RepairOperation& op : copies->second) repairWorkbenchDelete(op.params.noiseProfilePath);
                };
                if (!guard) return discard();
                guard->repairWorkbenchRestored(copies, session, before, source, discard);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::repairWorkbenchRestored(
    const std::optional<std::pair<std::optional<QUrl>, std::vector<model::RepairOperation>>>& copies,
    uint64_t session, const std::vector<model::RepairHistoryEntry>& before, const std::optional<std::string>& source,
    const std::function<void()>& discard) {
    // Another song, a repair applied meanwhile or the working source changed: the copies are of
    // no use to this document.
    if (session != sessionGeneration_ || repairHistory_ != before || effectiveInputURL() != source) return discard();
    if (!copies) {
        sessionOpenDrops_.push_back("the repair history");
        return;
    }
    std::vector<model::RepairHistoryEntry> history;
    const model::Date now = model::Date::now();
    for (const model::RepairOperation& op : copies->second) {
        model::RepairHistoryEntry entry;
        entry.id = op.id;
        entry.tool = op.tool;
        entry.amount = op.amount;
        entry.regionStart = op.start;
        entry.regionEnd = op.end;
        entry.date = now;
        entry.previousSourceURL = copies->first;
        entry.operation = op;
        history.push_back(std::move(entry));
    }
    // The session opened clean: the history it held all along does not make it changed.
    const bool clean = cleanSessionFingerprint_ && model().currentSessionFingerprintData() == cleanSessionFingerprint_;
    setRepairHistory(history);
    repairUndoStack_.clear();
    store_.setRepairHistoryNeedsReplay(true);
    if (clean) cleanSessionFingerprint_ = model().currentSessionFingerprintData();
    updateSessionDirtyState();
}

}  // namespace velmar::document
