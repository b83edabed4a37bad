// Songs too long to master in this machine's memory are refused from their header, before any
// sample is decoded: the rule's boundary and wording, and the length a header states.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "io/audio_file.h"
#include "io/input_checks.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace master_memory_check_test {

using test::ScratchDir;

// A PCM WAV whose header states `data_bytes` of 8-bit mono audio at `rate_hz`, made a sparse file
// of the full stated size (nothing is written past the header, so it takes no disk space).
std::string stated_wav(const ScratchDir& dir, const std::string& name, std::uint32_t rate_hz, std::uint32_t data_bytes,
                       std::int64_t file_bytes) {
    std::string header = test::wav_bytes(rate_hz, 1, 8, 1, "");
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<char>(((36ull + data_bytes) >> (8 * i)) & 0xFF);
        header[40 + i] = static_cast<char>((static_cast<std::uint64_t>(data_bytes) >> (8 * i)) & 0xFF);
    }
    const std::string path = dir.file(name);
    test::write_text(path, header);
    EXPECT_EQ(::truncate(path.c_str(), file_bytes), 0);
    return path;
}

TEST(MasterMemoryCheck, RefusesSongsWhoseSixCopiesExceedTheMemory) {
    // An hour at 44.1 kHz: 158,760,000 frames, 2,540,160,000 bytes of samples, six copies
    // 15,240,960,000 bytes.
    const std::int64_t hour = 3600LL * 44100;
    EXPECT_NO_THROW(check_master_fits_in_memory(hour, 44100, "a.wav", 15'240'960'000ull));
    EXPECT_NO_THROW(check_master_fits_in_memory(hour - 1, 44100, "a.wav", 15'240'959'904ull));
    try {
        check_master_fits_in_memory(hour, 44100, "long song.wav", 15'240'959'999ull);
        ADD_FAILURE() << "an hour passed in too little memory";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "MemoryError");
        EXPECT_EQ(error.message(),
                  "The audio file 'long song.wav' is too long to master on this machine: 60.0 minutes at 44100 Hz "
                  "take 2.5 GB as samples and mastering needs about 6 times that, more than the 15.2 GB of memory "
                  "here.");
    }
    // Two hours in 16 GB fail; nothing to measure passes.
    EXPECT_THROW(check_master_fits_in_memory(2 * hour, 44100, "b.wav", 16'000'000'000ull), EngineError);
    EXPECT_NO_THROW(check_master_fits_in_memory(0, 44100, "c.wav", 1));
}

TEST(StatedLength, ComesFromTheHeaderAndIsLimitedByTheFileSize) {
    ScratchDir dir;
    // 4,000,000,000 one-byte frames at 8 kHz (139 hours) in a file of that size.
    const std::string huge = stated_wav(dir, "huge.wav", 8000, 4'000'000'000u, 44 + 4'000'000'000LL);
    const std::optional<StatedLength> length = stated_length(huge);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->frames, 4'000'000'000LL);
    EXPECT_EQ(length->rate_hz, 8000);
    try {
        check_song_fits_master(huge);
        ADD_FAILURE() << "139 hours passed";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "MemoryError");
        EXPECT_EQ(error.message().rfind("The audio file '" + huge + "' is too long to master on this machine: 8333.3 "
                                        "minutes at 8000 Hz take 64.0 GB as samples",
                                        0),
                  0u)
            << error.message();
    }

    // The same header on a 1,044-byte file: only the 1,000 frames the file holds count.
    const std::string lying = stated_wav(dir, "lying.wav", 8000, 4'000'000'000u, 1044);
    ASSERT_TRUE(stated_length(lying));
    EXPECT_EQ(stated_length(lying)->frames, 1000);
    EXPECT_NO_THROW(check_song_fits_master(lying));

    // Names the loader hands to the decoder, and files libsndfile cannot open, state nothing.
    test::write_text(dir.file("song.mp3"), "ID3");
    test::write_text(dir.file("text.wav"), "not audio");
    EXPECT_FALSE(stated_length(dir.file("song.mp3")));
    EXPECT_FALSE(stated_length(dir.file("text.wav")));
    EXPECT_FALSE(stated_length(dir.file("missing.wav")));
    EXPECT_NO_THROW(check_song_fits_master(dir.file("missing.wav")));
}

}  // namespace
}  // namespace velmar::io
