// The Smart verification request against the engine built in this tree: the engine accepts the
// `smart-verify` argument vector the bridge builds (the allowed sections and the adaptive plan
// at its end), prints its report and never writes the output file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "model/records/json_io.h"
#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace smart_verify_end_to_end_test {

std::vector<std::string> keysOf(const model::Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

TEST(SmartVerifyEndToEnd, TheEngineChecksTheResolvedSettingsWithoutWritingAudio) {
    test::ScratchFolder scratch;
    const std::string song = scratch.file("song.wav");
    const std::string output = scratch.file("out.wav");
    test::makeDemoSong(song, 8);
    EngineRunner runner(test::enginePath(), PrivateTempFolder::under(scratch.path()));
    const MasterRenderRequest request =
        makeMasterRenderRequest(model::LiveSettings{}, song, output, 0, 0.0, std::nullopt);

    SmartVerificationOptions verification;
    verification.allowed = {"dynamics", "loudness"};
    verification.adaptiveJSON = R"({"depths": [0, 0, 0, 0, 0, 0], "ranges": [3, 3, 3, 3, 3, 3]})";
    const model::Json report = model::parseJson(runner.masterData(request, false, verification));
    EXPECT_EQ(keysOf(report), (std::vector<std::string>{"status", "passages", "tested", "skipped", "title", "patch",
                                                        "values", "confidence", "concerns", "evidence"}));
    EXPECT_EQ(report.at("status"), "checked");
    EXPECT_GE(report.at("tested").get<int>(), 1);
    EXPECT_EQ(report.at("evidence").size(), report.at("passages").get<std::size_t>());
    EXPECT_FALSE(std::filesystem::exists(output));

    // Every candidate section refused: only the current settings are measured.
    verification.allowed = {};
    verification.adaptiveJSON.clear();
    const model::Json current = model::parseJson(runner.masterData(request, false, verification));
    EXPECT_EQ(current.at("tested"), 1);
    EXPECT_EQ(current.at("title"), "Current settings");
    EXPECT_EQ(current.at("patch"), model::Json::object());
    EXPECT_FALSE(std::filesystem::exists(output));

    // The same run through the bridge's operation decodes as the verification report.
    const model::SmartVerificationReport decoded = runner.verifySmart(request, verification);
    EXPECT_EQ(decoded.status, "checked");
    EXPECT_EQ(decoded.tested, 1);
    EXPECT_EQ(decoded.title, "Current settings");
    EXPECT_TRUE(decoded.patch.empty());
}

}  // namespace
}  // namespace velmar::bridge
