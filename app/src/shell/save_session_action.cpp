#include "shell/save_session_action.h"

#include "document/app_model.h"

namespace velmar::shell {

void saveSessionPackage(document::AppModel& model, const std::string& packageURL) {
    model.saveSession(packageURL);
}

}  // namespace velmar::shell
