// The stem repair folder's upkeep: repair passes and previews leave audio files there, and
// whatever this model can no longer reach goes, so that undo, redo, saved versions, a running
// preview and a recovery checkpoint being written keep their files while abandoned copies do not
// pile up. Another copy of the application may use the same folder: each copy holds the folder's
// lock file shared while it lives and prunes only when it can hold the lock alone, so no copy
// deletes what another one still plays.
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "document/app_model.h"
#include "document/stems/stem_session_work.h"
#include "model/records/file_url.h"

namespace velmar::document {

namespace {

namespace fs = std::filesystem;

// Beside the folder, so that it is never one of the folder's items.
constexpr const char* STEM_CACHE_LOCK_SUFFIX = ".lock";

// Takes the shared lock back without waiting; false when another copy holds the lock alone.
bool stemCacheShare(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }

// The names of the folder's items that `paths` reach: the first component below the folder of
// each path inside it (a subfolder holding a kept file stays whole). The folder is compared in
// the form it was resolved in and with its links resolved, as recovery checkpoints name files.
class StemCacheKeepSet {
public:
    explicit StemCacheKeepSet(const fs::path& folder) : folder_(folder.lexically_normal()) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(folder_, error);
        if (!error) resolved_ = resolved.lexically_normal();
    }
    void add(const std::string& path) {
        if (path.empty()) return;
        const fs::path normal = fs::path(path).lexically_normal();
        for (const fs::path* base : {&folder_, &resolved_}) {
            if (base->empty()) continue;
            const fs::path relative = normal.lexically_relative(*base);
            if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") continue;
            names_.insert(relative.begin()->string());
        }
    }
    void add(const QUrl& url) {
        if (url.isLocalFile()) add(model::localFilePath(url));
    }
    void add(const std::vector<model::Stem>& stems) {
        for (const model::Stem& stem : stems) {
            add(stem.url);
            add(stem.sourceURL);
        }
    }
    bool contains(const std::string& name) const { return names_.count(name) != 0; }

private:
    fs::path folder_;
    fs::path resolved_;
    std::set<std::string> names_;
};

// Removes one item of the folder as it is: a link as a link, a file, or a real folder with
// everything in it (links inside removed as links). Anything else stays. Failures are ignored:
// the item is tried again at the next pruning.
void stemCacheRemove(const fs::directory_entry& entry) {
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    if (error) return;
    if (fs::is_symlink(status) || fs::is_regular_file(status)) {
        fs::remove(entry.path(), error);
    } else if (fs::is_directory(status)) {
        fs::remove_all(entry.path(), error);
    }
}

}  // namespace

StemRepairCacheHold::~StemRepairCacheHold() {
    if (lockFD >= 0) ::close(lockFD);
}

std::string StemsJob::stemRepairFolder() {
    StemRepairCacheHold& hold = stemWork_->repairCache;
    if (!hold.folder) hold.folder = stemRepairDirectory();
    const std::string folder = *hold.folder;
    // Made again, the user's alone, when something deleted it meanwhile.
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
        fs::create_directories(folder, error);
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::chmod(folder.c_str(), 0700) != 0) {
            throw std::runtime_error("The stem repair folder could not be created.");
        }
    }
    if (hold.lockFD < 0) {
        const std::string lock = fs::path(folder).lexically_normal().string() + STEM_CACHE_LOCK_SUFFIX;
        hold.lockFD = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (hold.lockFD >= 0 && !hold.shared) hold.shared = stemCacheShare(hold.lockFD);
    return folder;
}

void StemsJob::pruneStemRepairCache() {
    std::string folder;
    try {
        folder = stemRepairFolder();
    } catch (const std::exception&) {
        return;
    }
    StemRepairCacheHold& hold = stemWork_->repairCache;
    // Without the lock file nothing tells whether another copy uses the folder.
    if (hold.lockFD < 0) return;
    if (::flock(hold.lockFD, LOCK_EX | LOCK_NB) != 0) {
        // Another copy holds the folder too: its files are not in this model's keep set.
        hold.shared = stemCacheShare(hold.lockFD);
        return;
    }

    StemCacheKeepSet keep{fs::path(folder)};
    keep.add(stems_);
    for (const std::string& path : stemRepairWorkingURLs_) keep.add(path);
    for (const auto& [id, paths] : stemRepairUndoURLs_) {
        for (const std::string& path : paths) keep.add(path);
    }
    for (const model::MasteringState& state : history().undoStack()) keep.add(state.stems);
    for (const model::MasteringState& state : history().redoStack()) keep.add(state.stems);
    for (const model::MasterSnapshot& snapshot : snapshots_) keep.add(snapshot.state.stems);
    if (stemRepairPreview_) keep.add(stemRepairPreview_->url);
    if (const SessionRecoveryHooks* recovery = model().recoveryController()) {
        for (const std::string& path : recovery->filesBeingCopied()) keep.add(path);
    }

    // The folder's own items only, hidden ones too; a listing that fails part way removes nothing.
    std::vector<fs::directory_entry> unreached;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!keep.contains(it->path().filename().string())) unreached.push_back(*it);
    }
    if (!error) {
        for (const fs::directory_entry& entry : unreached) stemCacheRemove(entry);
    }
    // Back to shared use; another copy waiting for the lock alone keeps waiting.
    hold.shared = stemCacheShare(hold.lockFD);
}

}  // namespace velmar::document
