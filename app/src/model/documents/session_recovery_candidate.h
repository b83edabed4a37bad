#pragma once
// A recovery copy this process has taken over: what the copy says about itself, where its
// session package lies, and the lease that keeps other running copies of the application
// away from it while it is being restored.
#include <memory>
#include <optional>
#include <string>

#include "model/records/record.h"
#include "model/records/value_types.h"

namespace velmar::model {

// The "recovery.json" of a copy.
struct SessionRecoveryRecord {
    Uuid id;                                         // the copy's id, the name of its folder
    Uuid documentID;                                 // the recovery session the copy belongs to
    std::string name;                                // display name of the work, 1 to 200 characters
    Date savedAt;                                    // when the copy was written
    std::optional<std::string> originalSessionPath;  // the saved session the work came from, if any

    static constexpr auto fields() {
        using R = SessionRecoveryRecord;
        return FieldList{
            stored("id", &R::id),
            stored("documentID", &R::documentID),
            stored("name", &R::name),
            stored("savedAt", &R::savedAt),
            stored("originalSessionPath", &R::originalSessionPath),
        };
    }
};

// A display name as a record stores it. JSON text is UTF-8, so a name that is valid UTF-8 is
// stored as it is, and one that is not (a song's file name may be any bytes) as the file URL of
// "/" and the name, its bytes percent-encoded: a file name holds no '/', so no name of the first
// kind starts with "file:///".
std::string storedRecoveryName(const std::string& name);
// The display name bytes that `storedRecoveryName` was given.
std::string recoveryNameBytes(const std::string& stored);

// The exclusive lock on a copy's "owner.lock": held from acquisition until the last holder
// lets go, when it is unlocked and closed. It never deletes anything.
class SessionRecoveryLease {
public:
    SessionRecoveryLease(std::string directory, int descriptor)
        : directory_(std::move(directory)), descriptor_(descriptor) {}
    ~SessionRecoveryLease();
    SessionRecoveryLease(const SessionRecoveryLease&) = delete;
    SessionRecoveryLease& operator=(const SessionRecoveryLease&) = delete;

    const std::string& directory() const { return directory_; }
    int descriptor() const { return descriptor_; }

private:
    std::string directory_;
    int descriptor_ = -1;
};

// A claimed copy: the copy stays locked for as long as this (or anything holding the lease) lives.
struct SessionRecoveryCandidate {
    SessionRecoveryRecord record;
    std::string package;  // the copy's "Session.velmar" folder, ready to be opened
    std::shared_ptr<const SessionRecoveryLease> lease;
};

VELMAR_RECORD_EXTERN(SessionRecoveryRecord)

}  // namespace velmar::model
