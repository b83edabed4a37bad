// The repair workbench in a session: saving the tuning and the history's operations with the
// baseline audio and noise profiles they need, and restoring them from a session's companion
// files as private temporary copies, to be replayed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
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

double repairWorkbenchClampOr(double value, double low, double high, double fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// The operation's amount written where its tool reads it, every other tool amount 0.
void repairWorkbenchSetAmount(model::RepairOperation& op, double amount) {
    using model::RepairTool;
    op.amount = std::isfinite(amount) ? std::clamp(amount, 0.0, 1.0) : 0.0;
    model::RepairRenderParams& p = op.params;
    p.deClick = p.deCrackle = p.deHum = p.deClip = p.deNoise = p.deEss = p.deReverb = p.dePlosive = p.deWarble =
        p.transientReconstruct = p.unCompress = 0.0;
    model::RepairTuning tuning = p.tuning.value_or(model::RepairTuning{}).forTool(op.tool);
    switch (op.tool) {
    case RepairTool::deCrackle: p.deCrackle = op.amount; break;
    case RepairTool::deClick: p.deClick = op.amount; break;
    case RepairTool::deHum: p.deHum = op.amount; break;
    case RepairTool::deClip: p.deClip = op.amount; break;
    case RepairTool::deNoise: p.deNoise = op.amount; break;
    case RepairTool::spectral: tuning.spectralAmount = op.amount; break;
    case RepairTool::dropout: tuning.dropoutAmount = op.amount; break;
    case RepairTool::mouthClick: tuning.mouthAmount = op.amount; break;
    case RepairTool::deReverb: p.deReverb = op.amount; break;
    case RepairTool::deWarble: p.deWarble = op.amount; break;
    case RepairTool::transientReconstruct: p.transientReconstruct = op.amount; break;
    case RepairTool::unCompress: p.unCompress = op.amount; break;
    case RepairTool::alignment: break;
    }
    p.tuning = tuning;
}

// The operation fitted to a song of `duration` seconds as a whole-source repair of its region;
// none when its numbers are unusable or less than 10 ms of it lies inside the song.
std::optional<model::RepairOperation> repairWorkbenchValidated(const model::RepairOperation& op, double duration) {
    if (!std::isfinite(duration) || duration <= 0.0) return std::nullopt;
    if (!std::isfinite(op.start) || !std::isfinite(op.end) || !std::isfinite(op.amount) || !(op.start < op.end)) {
        return std::nullopt;
    }
    model::RepairOperation v = op;
    v.start = std::clamp(op.start, 0.0, duration);
    v.end = std::clamp(op.end, 0.0, duration);
    if (!(v.end - v.start > 0.01)) return std::nullopt;
    if (v.tool == model::RepairTool::unCompress || v.tool == model::RepairTool::alignment) {
        v.start = 0.0;
        v.end = duration;
    }
    v.amount = std::clamp(v.amount, 0.0, 1.0);
    model::RepairRenderParams& p = v.params;
    p.mainRepair = true;
    p.clipOnly = false;
    p.previewGainDB = 0.0;
    p.matchLoudness = false;
    p.deltaTool.reset();
    p.repairStart = v.start;
    p.repairEnd = v.end;
    p.tuning = p.tuning.value_or(model::RepairTuning{}).forTool(v.tool);
    p.deClipThresholdDB = repairWorkbenchClampOr(p.deClipThresholdDB, -6.0, 0.0, -0.13);
    p.deHumBaseHz = repairWorkbenchClampOr(p.deHumBaseHz, 0.0, 70.0, 0.0);
    p.deHumHarmonics = std::clamp(p.deHumHarmonics, 1, 12);
    p.deClickFreqBias = repairWorkbenchClampOr(p.deClickFreqBias, 0.0, 1.0, 0.5);
    p.deCrackleFreqBias = repairWorkbenchClampOr(p.deCrackleFreqBias, 0.0, 1.0, 0.5);
    p.deWarbleMaxCents = repairWorkbenchClampOr(p.deWarbleMaxCents, 5.0, 80.0, 35.0);
    p.deWarblePreserve = repairWorkbenchClampOr(p.deWarblePreserve, 0.0, 1.0, 0.72);
    p.transientMaxLiftDB = repairWorkbenchClampOr(p.transientMaxLiftDB, 0.5, 8.0, 3.0);
    p.transientFocusHz = repairWorkbenchClampOr(p.transientFocusHz, 30.0, 5000.0, 120.0);
    p.alignDelaySamples = repairWorkbenchClampOr(p.alignDelaySamples, -2048.0, 2048.0, 0.0);
    if (p.uncompressThresholdDB && !std::isfinite(*p.uncompressThresholdDB)) p.uncompressThresholdDB.reset();
    repairWorkbenchSetAmount(v, v.amount);
    return v;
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

void RepairJob::restoreRepairWorkbench(const std::optional<model::SavedRepairWorkbench>& saved,
                                      const std::string& directory) {
    if (!saved) {
        store_.setRepairTuning(model::RepairTuning{});
        return;
    }
    store_.setRepairTuning(saved->tuning.sanitized());
    if (saved->operations.empty() || saved->operations.size() > REPAIR_WORKBENCH_MAX_OPERATIONS) return;
    const double duration = repairAudioDuration();
    std::vector<model::RepairOperation> operations;
    for (const model::RepairOperation& op : saved->operations) {
        std::optional<model::RepairOperation> valid = repairWorkbenchValidated(op, duration);
        if (!valid) return;
        operations.push_back(std::move(*valid));
    }
    const std::string folder = model().renderFolder();
    if (folder.empty()) return;

    // Copies made before a later step fails stay in the temporary folder, which the next
    // start-up purge empties.
    std::optional<QUrl> baseline;
    if (saved->baselineFileName) {
        RepairWorkbenchFd source(repairWorkbenchOpenCompanion(directory, *saved->baselineFileName));
        if (source.get() < 0) return;
        const std::string copy =
            (std::filesystem::path(folder) / ("velmar_repair_base_" + model::Uuid::random().text() + ".wav")).string();
        if (!repairWorkbenchCopy(source.get(), copy, 0)) return;
        baseline = QUrl::fromLocalFile(QString::fromStdString(copy));
    }
    for (model::RepairOperation& op : operations) {
        std::optional<std::string>& profile = op.params.noiseProfilePath;
        if (!profile) continue;
        RepairWorkbenchFd source(repairWorkbenchOpenCompanion(directory, *profile));
        if (source.get() < 0) return;
        const std::string copy =
            (std::filesystem::path(folder) / ("velmar_noise_recipe_" + model::Uuid::random().text() + ".json"))
                .string();
        if (!repairWorkbenchCopy(source.get(), copy, REPAIR_WORKBENCH_PROFILE_LIMIT)) return;
        profile = copy;
    }

    std::vector<model::RepairHistoryEntry> history;
    const model::Date now = model::Date::now();
    for (const model::RepairOperation& op : operations) {
        model::RepairHistoryEntry entry;
        entry.id = op.id;
        entry.tool = op.tool;
        entry.amount = op.amount;
        entry.regionStart = op.start;
        entry.regionEnd = op.end;
        entry.date = now;
        entry.previousSourceURL = baseline;
        entry.operation = op;
        history.push_back(std::move(entry));
    }
    setRepairHistory(history);
    repairUndoStack_.clear();
    store_.setRepairHistoryNeedsReplay(true);
}

}  // namespace velmar::document
