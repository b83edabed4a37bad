#include "cli/failure_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine_error.h"

namespace velmar::cli {
namespace failure_report_test {

template <class Failure>
std::string line_for(const Failure& failure) {
    return failure_line(describe_failure(std::make_exception_ptr(failure)));
}

std::exception_ptr json_failure(const char* text, const char* key = nullptr) {
    try {
        const nlohmann::json document = nlohmann::json::parse(text);
        if (key != nullptr) (void)document.at(key);
        (void)document.get<double>();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(FailureReport, EngineErrorsKeepKindAndFlattenTheMessage) {
    EXPECT_EQ(line_for(value_error("Invalid review trim or fades")), "ValueError: Invalid review trim or fades\n");
    EXPECT_EQ(line_for(EngineError("LibsndfileError", "Error opening 'x':\nSystem error.\r\n")),
              "LibsndfileError: Error opening 'x': System error.  \n");
    EXPECT_EQ(line_for(EngineError("MemoryError", "")), "MemoryError\n");
}

TEST(FailureReport, LibraryFailuresGetPythonStyleKinds) {
    EXPECT_EQ(line_for(std::bad_alloc()), "MemoryError\n");
    const auto fs_kind = [](std::errc code) {
        return describe_failure(std::make_exception_ptr(
                                    std::filesystem::filesystem_error("open", "/x", std::make_error_code(code))))
            .kind;
    };
    EXPECT_EQ(fs_kind(std::errc::no_such_file_or_directory), "FileNotFoundError");
    EXPECT_EQ(fs_kind(std::errc::permission_denied), "PermissionError");
    EXPECT_EQ(fs_kind(std::errc::is_a_directory), "IsADirectoryError");
    EXPECT_EQ(fs_kind(std::errc::io_error), "OSError");

    EXPECT_EQ(describe_failure(json_failure("[1,")).kind, "JSONDecodeError");
    EXPECT_EQ(describe_failure(json_failure("\"text\"")).kind, "TypeError");
    const FailureDescription missing = describe_failure(json_failure("{\"a\": 1}", "lufs"));
    EXPECT_EQ(missing.kind, "KeyError");
    EXPECT_EQ(missing.message, "'lufs'");
    EXPECT_EQ(line_for(std::runtime_error("boom")), "RuntimeError: boom\n");
}

}  // namespace
}  // namespace velmar::cli
