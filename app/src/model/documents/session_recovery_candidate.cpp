#include "model/documents/session_recovery_candidate.h"

#include <sys/file.h>
#include <unistd.h>

namespace velmar::model {

SessionRecoveryLease::~SessionRecoveryLease() {
    if (descriptor_ < 0) return;
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

VELMAR_RECORD_INSTANTIATE(SessionRecoveryRecord)

}  // namespace velmar::model
