#include "commands/resonances_command.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace velmar::master {
namespace resonances_command_test {

using text::Json;

// The record the command line builds for `resonances in.wav` plus the given options.
Json record_with(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"resonances", "in.wav"};
    args.insert(args.end(), options.begin(), options.end());
    const cli::ParseOutcome outcome = cli::parse_command_line(args, "velmar-engine");
    EXPECT_EQ(outcome.status, cli::ParseOutcome::Status::Record) << outcome.text;
    return outcome.record;
}

TEST(ResonanceScanRequest, DefaultsOfTheCommandLine) {
    const ResonanceScanRequest request = resonance_scan_request_from_record(record_with({}));
    EXPECT_EQ(request.input, "in.wav");
    EXPECT_EQ(request.processing_revision, 1);
    EXPECT_EQ(request.low_hz, 40.0);
    EXPECT_EQ(request.high_hz, 16000.0);
    EXPECT_EQ(request.max_count, 4);
    EXPECT_EQ(request.min_persistence, 0.35);
    EXPECT_EQ(request.trim_start_sec, 0.0);
    EXPECT_EQ(request.trim_end_sec, 0.0);
    EXPECT_EQ(request.eq_json, "");
}

TEST(ResonanceScanRequest, CountAndPersistenceClamps) {
    const struct {
        std::vector<std::string> options;
        std::int64_t max_count;
        double min_persistence;
    } cases[] = {
        {{"--max-count", "0"}, 1, 0.35},
        {{"--max-count", "-7"}, 1, 0.35},
        {{"--max-count", "3"}, 3, 0.35},
        {{"--max-count", "9"}, 4, 0.35},
        {{"--min-persistence", "1.5"}, 4, 1.0},
        {{"--min-persistence", "-0.2"}, 4, 0.0},
        {{"--min-persistence", "0.55"}, 4, 0.55},
    };
    for (const auto& c : cases) {
        const ResonanceScanRequest request = resonance_scan_request_from_record(record_with(c.options));
        EXPECT_EQ(request.max_count, c.max_count) << c.options[0] << " " << c.options[1];
        EXPECT_EQ(request.min_persistence, c.min_persistence) << c.options[0] << " " << c.options[1];
    }
}

TEST(ResonancesDocument, ShortAudioGivesAnEmptyList) {
    // Below four scan frames of 8192 samples nothing is measured.
    const AudioBuffer audio(2, 4 * 8192 - 1);
    ResonanceScanRequest request;
    request.eq_json = R"([{"type": "bell", "freq": 1000, "gain": -6, "enabled": true}])";
    EXPECT_EQ(text::dump_json(resonances_document(audio, 44100, request), text::NonFinitePolicy::Write),
              R"({"resonances": []})");
}

}  // namespace
}  // namespace velmar::master
