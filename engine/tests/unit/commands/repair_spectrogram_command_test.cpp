// The spectrogram region in frames and the spectrogram document's layout.
#include "commands/repair_spectrogram_command.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::master {
namespace repair_spectrogram_command_test {

TEST(SpectrogramRegion, SecondsToFramesWithTheFileAsLimit) {
    struct Case {
        double start, end;
        std::size_t first, last;
    };
    // 10 s at 1 kHz.
    const Case cases[] = {
        {0.0, 0.0, 0, 10000},        // whole file
        {2.5, 4.0, 2500, 4000},
        {-3.0, 4.0, 0, 4000},        // negative start counts as 0
        {2.0, -1.0, 2000, 10000},    // end 0 or less = end of file
        {2.0, 50.0, 2000, 10000},    // end limited to the file
        {12.0, 0.0, 0, 10000},       // start beyond the end: empty, so the whole file
        {5.0, 3.0, 0, 10000},        // end before start: empty, so the whole file
        {1e300, 1e301, 0, 10000},    // no overflow on the way to frames
        {0.0012345, 0.0029, 1, 2},   // whole parts of seconds x rate
    };
    for (const Case& c : cases) {
        const RegionFrames region = spectrogram_region({c.start, c.end, 140, 320}, 10000, 1000);
        EXPECT_EQ(region.start, c.first) << c.start << " " << c.end;
        EXPECT_EQ(region.end, c.last) << c.start << " " << c.end;
    }
}

TEST(SpectrogramDocument, KeysTypesAndDataLength) {
    AudioBuffer x(2, 48000);
    for (std::size_t i = 0; i < x.frames(); ++i) x[0][i] = x[1][i] = 0.1 * std::sin(0.3 * static_cast<double>(i));
    const text::Json doc = spectrogram_document(x, 48000, {0.25, 0.75, 140, 320});
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"n_freq", "n_time", "f_min", "f_max", "min_db", "max_db", "sample_rate",
                                              "start_sec", "end_sec", "data"}));
    EXPECT_TRUE(doc["n_freq"].is_number_integer());
    EXPECT_EQ(doc["n_freq"], 140);
    EXPECT_EQ(doc["n_time"], 320);
    EXPECT_TRUE(doc["f_min"].is_number_float());
    EXPECT_EQ(doc["f_min"], 30.0);
    EXPECT_EQ(doc["f_max"], 24000.0);
    EXPECT_EQ(doc["sample_rate"], 48000);
    EXPECT_EQ(doc["start_sec"], 0.25);
    EXPECT_EQ(doc["end_sec"], 0.75);
    EXPECT_EQ(doc["data"].get<std::string>().size(), 59736u);
    EXPECT_DOUBLE_EQ(doc["min_db"].get<double>(), doc["max_db"].get<double>() - 78.0);
    const text::Json small = spectrogram_document(x, 48000, {0.0, 0.0, 8, 16});
    EXPECT_EQ(small["n_freq"], 16);
    EXPECT_EQ(small["data"].get<std::string>().size(), (16u * 16u + 2) / 3 * 4);
}

}  // namespace
}  // namespace velmar::master
