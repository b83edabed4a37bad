#pragma once
// The per-user folder of crash-recovery copies: one sub-folder per copy, named by its UUID, with an
// "owner.lock" whose exclusive lock tells a copy in use from an interrupted one, and the copy's
// session package "Session.velmar" holding "recovery.json". A running application holds the lock
// of every copy it writes or restored from, so another running copy never lists, claims or deletes
// it; the system drops the lock when the process ends in any way, and the copy is then offered at
// the next launch.
//
// The lock is an open-file-description lock on the whole file: it belongs to one descriptor (a
// second acquisition in the same process is refused like one from another process), it is
// dropped at any exit, and it works on network home folders where flock may be local only.
// Every descriptor is close-on-exec, so no child process keeps a lease.
//
// The store holds no state; every operation does blocking file-system work and may run on any
// thread.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/documents/session_recovery_candidate.h"

namespace velmar::document {

// A file-system refusal of the store, in the three kinds its callers tell apart.
class SessionRecoveryError : public std::runtime_error {
public:
    enum class Kind {
        readNoPermission,  // the root or a lock file is unusable (missing, not a folder, a link)
        readCorruptFile,   // a copy's record does not describe its folder
        writeNoPermission, // a removal outside the store, or no lease for a new copy
    };
    explicit SessionRecoveryError(Kind kind);
    SessionRecoveryError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

class SessionRecoveryStore {
public:
    static constexpr const char* LOCK_NAME = "owner.lock";
    static constexpr const char* PACKAGE_NAME = "Session.velmar";
    // The largest "recovery.json" a claim reads.
    static constexpr long long RECORD_LIMIT = 64000;
    // The longest display name a record may carry (in characters).
    static constexpr int NAME_LIMIT = 200;

    explicit SessionRecoveryStore(std::string root) : root_(std::move(root)) {}

    // The generic data folder + "Velmar/SessionRecovery" (the home folder's ".local/share" when
    // the system names none).
    static SessionRecoveryStore applicationStore();

    const std::string& root() const { return root_; }
    std::string folderOf(const model::Uuid& id) const { return root_ + "/" + id.text(); }

    // Leases the copy folder of `id`. `create`: makes the root (700) and a new copy folder (700)
    // first; any failure, an existing folder included, is thrown. Nothing when the folder is
    // missing, not a folder, a link, or leased elsewhere. Throws SessionRecoveryError
    // (readNoPermission) for an unusable root or lock file.
    std::shared_ptr<const model::SessionRecoveryLease> acquire(const model::Uuid& id, bool create) const;
    // Takes over one interrupted copy: nothing when it is missing or leased elsewhere; throws when
    // it is there but unreadable (its record, a record that does not describe it, or its session
    // document). A failed claim leaves the copy unlocked.
    std::optional<model::SessionRecoveryCandidate> claim(const model::Uuid& id) const;
    // The interrupted copies, one per document (the newest), newest first. Never throws.
    std::vector<model::SessionRecoveryRecord> available() const;
    // Deletes the leased copy folder. Throws SessionRecoveryError(writeNoPermission) for a folder
    // that is not a UUID-named child of the root, and the deletion's failure.
    void remove(const model::SessionRecoveryLease& lease) const;
    // Deletes every claimable copy of `documentID` but `preserving`. Never throws.
    void removeUnusedCopies(const model::Uuid& documentID, const std::optional<model::Uuid>& preserving) const;

    // Checks a record read from the copy of `id`: its id and a name of 1 to 200 characters.
    static bool describes(const model::SessionRecoveryRecord& record, const model::Uuid& id);
    // The number of characters of `text` (UTF-8 code points).
    static int characterCount(const std::string& text);
    // The first `count` characters of `text`.
    static std::string firstCharacters(const std::string& text, int count);

private:
    std::vector<model::Uuid> entries() const;

    std::string root_;
};

}  // namespace velmar::document
