// The artifact-scan and repair-scan documents: layout on a generated song, and the refusal of
// a non-finite number when printed under those commands' policy.
#include "commands/artifact_scan_command.h"
#include "commands/repair_scan_command.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/print_document.h"
#include "core/engine_error.h"
#include "demo_song.h"

namespace velmar::master {
namespace artifact_scan_command_test {

std::vector<std::string> keys_of(const text::Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

TEST(ArtifactScanDocument, LayoutOfASong) {
    const text::Json doc = artifact_scan_document(demo::make_demo_song({8.0, 44100, 4}), 44100);
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"duration_sec", "overall_score", "summaries", "findings",
                                                      "recommendation"}));
    ASSERT_EQ(doc["summaries"].size(), 6u);
    const std::vector<std::string> kinds = {"flutter", "resonance", "stereo", "granular", "clipping", "transient"};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(doc["summaries"][k]["kind"], kinds[k]);
        EXPECT_EQ(keys_of(doc["summaries"][k]), (std::vector<std::string>{"kind", "label", "score", "affected_percent"}));
    }
    EXPECT_EQ(doc["recommendation"].size(), 16u);
    EXPECT_EQ(doc["duration_sec"], 8.0);
}

// Printing under a refusing policy fails before anything reaches standard output.
void expect_refused(const std::string& command, text::Json document) {
    try {
        cli::print_document(command, document);
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
    }
}

TEST(ScanDocuments, NonFiniteNumbersAreRefused) {
    text::Json artifacts = artifact_scan_document(AudioBuffer(2, 100), 44100);
    artifacts["overall_score"] = std::numeric_limits<double>::quiet_NaN();
    expect_refused("artifact-scan", artifacts);
    text::Json scan = repair_scan_document(AudioBuffer(2, 100), 44100);
    scan["duration"] = std::numeric_limits<double>::infinity();
    expect_refused("repair-scan", scan);
}

}  // namespace
}  // namespace velmar::master
