#pragma once
// The environment every child program of the application starts with.
//
// The application may itself run with variables that steer dynamic loaders and interpreters
// (LD_PRELOAD, PYTHONPATH, a packager's bootstrap variables). A child must not inherit them:
// they would load foreign code into the engine or the decoder.
#include <map>
#include <mutex>
#include <string>

namespace velmar::bridge {

using Environment = std::map<std::string, std::string>;

namespace ChildProcessSecurity {

// A copy of `from` without every variable whose name begins with "DYLD_", "LD_", "PYTHON",
// "_PYI_" or "PYINSTALLER_" (case-sensitive, tested at the start of the name only; values are
// never inspected). Every other variable passes unchanged.
Environment environment(const Environment& from);

}  // namespace ChildProcessSecurity

// The variable a packaged child reads to start from a clean environment; always "1".
inline constexpr const char* RESET_ENVIRONMENT_VARIABLE = "PYINSTALLER_RESET_ENVIRONMENT";

// This process's environment as a map (the first definition of a repeated name wins). Read under
// environmentLock(): children start from worker threads, and the C library's setenv may move the
// array those threads walk, so whatever changes the environment while the program runs (a test's
// scoped variable) takes the same lock.
Environment currentEnvironment();
std::mutex& environmentLock();

// What a child program receives: ChildProcessSecurity::environment of this process's
// environment, then RESET_ENVIRONMENT_VARIABLE set to "1" and TMPDIR set to `tempFolder`
// (the application's private temporary folder) when it is not empty.
Environment childEnvironment(const std::string& tempFolder);

}  // namespace velmar::bridge
