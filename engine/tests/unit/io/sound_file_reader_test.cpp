// The block reader refuses what every other read road refuses: MPEG audio behind a native name
// and rates outside 8000..768000 Hz, before anything is sized from them.
#include "io/sound_file_reader.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace sound_file_reader_test {

using test::ScratchDir;

EngineError opening_failure(const std::string& path) {
    try {
        SoundFileReader reader(path);
    } catch (const EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "opened " << path;
    return EngineError("", "");
}

TEST(SoundFileReader, RefusesMpegBehindANativeName) {
    ScratchDir dir;
    ASSERT_TRUE(test::shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 '" + dir.file("tone.mp3") + "'"));
    std::filesystem::rename(dir.file("tone.mp3"), dir.file("song.wav"));
    const EngineError error = opening_failure(dir.file("song.wav"));
    EXPECT_EQ(error.kind(), "LibsndfileError");
    EXPECT_EQ(error.message(), "Error opening '" + dir.file("song.wav") + "': Format not recognised.");
}

TEST(SoundFileReader, RefusesImplausibleRates) {
    ScratchDir dir;
    const std::string frames(64, '\0');
    for (const std::uint32_t rate : {1u, 7999u, 768001u, 2147483647u}) {
        const std::string path = dir.file("rate" + std::to_string(rate) + ".wav");
        test::write_text(path, test::wav_bytes(rate, 2, 16, 1, frames));
        const EngineError error = opening_failure(path);
        EXPECT_EQ(error.kind(), "ValueError") << rate;
        EXPECT_EQ(error.message(), "The audio file '" + path + "' has a sample rate of " + std::to_string(rate) +
                                       " Hz; rates from 8000 to 768000 Hz are supported.");
    }
    for (const std::uint32_t rate : {8000u, 768000u}) {
        const std::string path = dir.file("edge" + std::to_string(rate) + ".wav");
        test::write_text(path, test::wav_bytes(rate, 2, 16, 1, frames));
        SoundFileReader reader(path);
        EXPECT_EQ(reader.sample_rate(), static_cast<int>(rate));
        EXPECT_EQ(reader.frames(), 16);
    }
}

}  // namespace
}  // namespace velmar::io
