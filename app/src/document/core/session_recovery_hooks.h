#pragma once
// What the model asks of its crash-recovery controller (document/recovery builds it; the shell
// makes one at launch and hands it to the model, which owns it). Main thread only.
#include <string>
#include <vector>

#include "model/documents/session_recovery_candidate.h"

namespace velmar::document {

class SessionRecoveryHooks {
public:
    virtual ~SessionRecoveryHooks() = default;
    // A checkpoint 3 s from now, replacing any earlier request.
    virtual void requestCheckpoint() = 0;
    // Ends the recovery session of the document and deletes its copies.
    virtual void endSession() = 0;
    // The restored copy becomes part of the current recovery session.
    virtual void adopted(const model::SessionRecoveryCandidate& candidate) = 0;
    // The files that checkpoints still being written copy (links resolved); they must stay.
    virtual std::vector<std::string> filesBeingCopied() const { return {}; }
};

}  // namespace velmar::document
