#include "cli/failure_report.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/engine_error.h"

namespace velmar::cli {
namespace {

std::string system_error_kind(const std::error_code& code) {
    if (code == std::errc::no_such_file_or_directory) return "FileNotFoundError";
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) return "PermissionError";
    if (code == std::errc::is_a_directory) return "IsADirectoryError";
    if (code == std::errc::not_a_directory) return "NotADirectoryError";
    if (code == std::errc::file_exists) return "FileExistsError";
    if (code == std::errc::not_enough_memory) return "MemoryError";
    return "OSError";
}

// nlohmann texts begin with "[json.exception.<name>.<id>] "; the user needs only the rest.
std::string json_library_text(const nlohmann::json::exception& error) {
    const std::string text = error.what();
    const auto close = text.find("] ");
    return close == std::string::npos ? text : text.substr(close + 2);
}

// A missing key is reported by the key in single quotes, as "key 'name' not found" states it.
std::string quoted_key(const std::string& text) {
    const auto open = text.find('\'');
    const auto close = open == std::string::npos ? open : text.rfind('\'');
    if (open == std::string::npos || close == open) return text;
    return text.substr(open, close - open + 1);
}

}  // namespace

FailureDescription describe_failure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EngineError& error) {
        return {error.kind().empty() ? std::string("RuntimeError") : error.kind(), error.message()};
    } catch (const std::bad_alloc&) {
        return {"MemoryError", ""};
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold: an allocation too large to succeed.
        return {"MemoryError", ""};
    } catch (const std::system_error& error) {  // std::filesystem::filesystem_error included
        return {system_error_kind(error.code()), error.what()};
    } catch (const nlohmann::json::parse_error& error) {
        return {"JSONDecodeError", json_library_text(error)};
    } catch (const nlohmann::json::type_error& error) {
        return {"TypeError", json_library_text(error)};
    } catch (const nlohmann::json::out_of_range& error) {
        if (error.id == 403) return {"KeyError", quoted_key(json_library_text(error))};
        return {"IndexError", json_library_text(error)};
    } catch (const nlohmann::json::exception& error) {
        return {"ValueError", json_library_text(error)};
    } catch (const std::invalid_argument& error) {
        return {"ValueError", error.what()};
    } catch (const std::domain_error& error) {
        return {"ValueError", error.what()};
    } catch (const std::out_of_range& error) {
        return {"IndexError", error.what()};
    } catch (const std::overflow_error& error) {
        return {"OverflowError", error.what()};
    } catch (const std::exception& error) {
        return {"RuntimeError", error.what()};
    } catch (...) {
        return {"RuntimeError", ""};
    }
}

std::string failure_line(const FailureDescription& failure) {
    std::string message = failure.message;
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return message.empty() ? failure.kind + "\n" : failure.kind + ": " + message + "\n";
}

void report_failure(const std::exception_ptr& failure) {
    const std::string line = failure_line(describe_failure(failure));
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace velmar::cli
