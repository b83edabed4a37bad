#include <ebur128.h>
#include <gtest/gtest.h>

#include "demo_song.h"

// The demo song must be loud enough to be a realistic mastering input.
TEST(DemoSongReference, HasAudibleLoudness) {
    const auto song = velmar::demo::make_demo_song({10.0, 44100, 1});
    ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_I);
    std::vector<double> inter(song.frames() * 2);
    for (std::size_t i = 0; i < song.frames(); ++i) {
        inter[2 * i] = song[0][i];
        inter[2 * i + 1] = song[1][i];
    }
    ebur128_add_frames_double(st, inter.data(), song.frames());
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    EXPECT_GT(lufs, -30.0);
    EXPECT_LT(lufs, -6.0);
}
