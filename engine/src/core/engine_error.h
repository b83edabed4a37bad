#pragma once
// The one failure type of the engine. `kind` is the name the failure line reports
// ("ValueError", "FileNotFoundError", "LibsndfileError", ...); `message` is one line
// written for users. Thrown anywhere below the command layer, reported only at the top.
#include <stdexcept>
#include <string>

namespace velmar {

class EngineError : public std::runtime_error {
public:
    EngineError(std::string kind, std::string message)
        : std::runtime_error(message), kind_(std::move(kind)), message_(std::move(message)) {}

    const std::string& kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

private:
    std::string kind_;
    std::string message_;
};

// A failure the engine detects itself; the message is shown to users as it stands.
inline EngineError value_error(std::string message) {
    return EngineError("ValueError", std::move(message));
}

}  // namespace velmar
