#pragma once
// Hand-written analysis records under tests/data/analysis/, read with the engine's JSON reader.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "text/json_text.h"

namespace velmar::master::testing {

inline std::string read_test_data(std::string_view relative_path) {
    const std::string path = std::string(VELMAR_TEST_DATA_DIR) + "/" + std::string(relative_path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing test data " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// tests/data/analysis/<name>.json
inline text::Json load_analysis_fixture(std::string_view name) {
    return text::parse_json(read_test_data("analysis/" + std::string(name) + ".json"));
}

}  // namespace velmar::master::testing
