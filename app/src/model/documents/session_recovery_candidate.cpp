#include "model/documents/session_recovery_candidate.h"

#include <fcntl.h>
#include <unistd.h>

#include "model/records/file_url.h"

namespace velmar::model {

std::string storedRecoveryName(const std::string& name) {
    if (isUtf8Text(name)) return name;
    return storedPathText("/" + name);
}

std::string recoveryNameBytes(const std::string& stored) {
    const std::string bytes = storedPathBytes(stored);
    // Only the URL form changes in decoding; it carries the leading '/' it was given.
    if (bytes == stored || bytes.empty()) return bytes;
    return bytes.substr(1);
}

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
