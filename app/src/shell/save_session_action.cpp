#include "shell/save_session_action.h"

#include <stdexcept>

namespace velmar::shell {

void saveSessionPackage(document::AppModel& /*model*/, const std::string& /*packageURL*/) {
    // Until the model saves sessions.
    throw std::runtime_error("Saving sessions is not available yet.");
}

}  // namespace velmar::shell
