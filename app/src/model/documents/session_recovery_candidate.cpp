#include "model/documents/session_recovery_candidate.h"

#include <fcntl.h>
#include <unistd.h>

namespace velmar::model {

SessionRecoveryLease::~SessionRecoveryLease() {
    if (descriptor_ < 0) return;
    // The open-file-description unlock of the whole file the store locked.
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(descriptor_, F_OFD_SETLK, &whole);
    ::close(descriptor_);
}

VELMAR_RECORD_INSTANTIATE(SessionRecoveryRecord)

}  // namespace velmar::model
