#pragma once
// The one place where the shell writes a session package.
#include <string>

#include "document/app_model.h"

namespace velmar::shell {

// Writes the open session to the package at `packageURL`. Throws a std::exception whose what()
// is the description the user is shown.
void saveSessionPackage(document::AppModel& model, const std::string& packageURL);

}  // namespace velmar::shell
