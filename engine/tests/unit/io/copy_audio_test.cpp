// Copying audio block by block (what `encode` does): the copy holds the downmixed samples of
// every block, the output appears only once the whole input was read, and a non-finite sample
// anywhere refuses the copy without touching an existing file.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "io/audio_file.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace copy_audio_test {

using test::ScratchDir;

constexpr double G = 0.70710678118654752440;  // 1 / sqrt(2)
const std::string REFUSED = "Export contains invalid audio samples.";

// Channel c of frame i: (c + 1) * ((i mod 11) - 5) / 256, exact in a float file and small
// enough that the folded sum never clips.
double sample(int channel, int frame) { return (channel + 1) * ((frame % 11) - 5) / 256.0; }

// More frames than one read block, so the copy spans several blocks and a short last one.
constexpr int FRAMES = 3 * 65536 + 777;

TEST(CopyAudio, EveryBlockIsFoldedToStereoAndQuantisedOnce) {
    ScratchDir dir;
    for (int channel_count : {1, 2, 6}) {
        SCOPED_TRACE(std::to_string(channel_count) + " channels");
        std::vector<double> samples;
        for (int i = 0; i < FRAMES; ++i)
            for (int c = 0; c < channel_count; ++c) samples.push_back(sample(c, i));
        const std::string input = dir.file("in" + std::to_string(channel_count) + ".wav");
        test::write_sndfile(input, samples, channel_count, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const std::string output = dir.file("out" + std::to_string(channel_count) + ".wav");

        EXPECT_EQ(copy_audio(input, output, SampleFormat::PCM_24, FileType::FLAC, REFUSED), 48000);

        const test::SndfileContents copy = test::read_sndfile(output);
        EXPECT_EQ(copy.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);  // whatever the name says
        EXPECT_EQ(copy.info.channels, 2);
        EXPECT_EQ(copy.info.samplerate, 48000);
        ASSERT_EQ(copy.info.frames, FRAMES);
        const double step = 1.0 / 8388608.0;  // one 24-bit step
        for (int i = 0; i < FRAMES; ++i) {
            double left = sample(0, i);
            double right = channel_count == 1 ? left : sample(1, i);
            if (channel_count == 6) {
                left += G * sample(2, i) + 0.5 * sample(3, i) + G * sample(4, i);
                right += G * sample(2, i) + 0.5 * sample(3, i) + G * sample(5, i);
            }
            ASSERT_NEAR(copy.interleaved[2 * i], left, step / 2 + 1e-12) << "frame " << i;
            ASSERT_NEAR(copy.interleaved[2 * i + 1], right, step / 2 + 1e-12) << "frame " << i;
        }
    }
}

TEST(CopyAudio, ANonFiniteSampleInALaterBlockLeavesTheDestinationAlone) {
    ScratchDir dir;
    const std::string output = dir.file("out.flac");
    test::write_text(output, "the previous delivery");
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        std::vector<double> samples(2 * FRAMES, 0.25);
        samples[2 * (FRAMES - 3) + 1] = bad;
        const std::string input = dir.file("in.wav");
        test::write_sndfile(input, samples, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        try {
            copy_audio(input, output, SampleFormat::PCM_24, FileType::FLAC, REFUSED);
            ADD_FAILURE() << "copied audio holding " << bad;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), "ValueError");
            EXPECT_EQ(error.message(), REFUSED);
        }
        EXPECT_EQ(test::read_text(output), "the previous delivery");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.flac"}));  // no temporary file left
    }
}

TEST(CopyAudio, InputsWithoutFramesAreRefusedBeforeAnythingIsWritten) {
    ScratchDir dir;
    const std::string input = dir.file("empty.wav");
    test::write_sndfile(input, {}, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    try {
        copy_audio(input, dir.file("out.flac"), SampleFormat::PCM_24, FileType::FLAC, REFUSED);
        ADD_FAILURE() << "copied an empty file";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), "The audio file '" + input + "' contains no audio frames.");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.wav"}));
}

}  // namespace
}  // namespace velmar::io
