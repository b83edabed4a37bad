#pragma once
// The typed failure of an engine call and the one-line message a user sees for it.
//
// A failed velmar-engine run leaves its diagnostics on standard error: log lines, possibly a
// call-stack dump, and last a failure line "<Kind>: <message>". The error keeps that raw
// text; the readable form is built only when the message is asked for: frame and joining
// lines are dropped, the latest exception line decides, and the kinds a user can act on
// become fixed plain sentences.
//
// Errors that do not come from the engine's own output (a program that cannot be started,
// a failed decode of an input) keep their own types and are never wrapped in EngineError.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmar::bridge {

class EngineError : public std::exception {
public:
    enum class Kind {
        engineNotFound,  // value: the engine folder looked for, "?" when there was none
        processFailed,   // value: the child's standard error, trimmed at both ends
        badJSON,         // value: the child's standard output (empty when not UTF-8) or a fixed text
    };

    static EngineError engineNotFound(std::string folder) { return {Kind::engineNotFound, std::move(folder)}; }
    // `stoppedBy`: the signal that ended the child before it finished (0: it exited by itself).
    static EngineError processFailed(std::string standardError, int stoppedBy = 0) {
        return {Kind::processFailed, std::move(standardError), stoppedBy};
    }
    static EngineError badJSON(std::string output) { return {Kind::badJSON, std::move(output)}; }

    Kind kind() const noexcept { return kind_; }
    const std::string& value() const noexcept { return value_; }
    // processFailed: the signal that stopped the child, 0 when it exited by itself.
    int stoppedBy() const noexcept { return stoppedBy_; }

    // The user-facing message:
    //   engineNotFound: "The bundled mastering engine is missing. Please reinstall Velmar."
    //   processFailed:  "Engine error: " + readableProcessError(value); for a child stopped by
    //                   a signal whose text names no failure (its log ends in an ordinary
    //                   progress line), "Engine error: " + stoppedText(stoppedBy) instead
    //   badJSON:        "Could not parse engine output: " + value
    std::string errorDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }

    // What an exception of the engine without a message of its own reads as.
    static constexpr const char* UNEXPLAINED = "The engine stopped on an internal fault.";

    // The one-line readable form of a standard-error text; never fails (empty gives empty). An
    // exception line gives its plain-language sentence or its message alone, never its class.
    static std::string readableProcessError(std::string_view text);

    // (type, message) of an exception line "<Type>: <message>": the type is 1..80 letters,
    // digits, "." or "_" (Unicode letters and digits), starting with "_" or a letter, whose
    // last dotted component ends in "Error" or "Exception"; the message is the rest after the
    // first colon with spaces and tabs trimmed. None for any other line.
    static std::optional<std::pair<std::string, std::string>> parseException(std::string_view line);

    // The last non-empty dotted component of a type; the type itself when it has none.
    static std::string shortTypeName(std::string_view type);

    // The fixed sentence for the exception kinds a user can act on; none for the others.
    static std::optional<std::string> plainLanguage(std::string_view type, std::string_view message);

    // What a user reads when the engine was stopped by `signal` before it finished:
    //   SIGKILL: "The engine was stopped before it finished (SIGKILL). The computer may have run
    //            out of memory: close other apps and try again."
    //   other:   "The engine was stopped before it finished (SIG<NAME>)." ("signal <n>" for a
    //            number without a name)
    static std::string stoppedText(int signal);

private:
    EngineError(Kind kind, std::string value, int stoppedBy = 0);

    Kind kind_;
    std::string value_;
    int stoppedBy_ = 0;
    std::string description_;
};

}  // namespace velmar::bridge
