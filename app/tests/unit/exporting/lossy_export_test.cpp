// The lossy true-peak loop with a scripted measurement (exact thresholds), the corrected copies,
// and the peak measurement of real files (within tolerances).
#include "exporting/lossy_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numbers>
#include <stop_token>
#include <vector>

#include "bridge/audio_decode.h"
#include "bridge/render_process_handle.h"
#include "exporting/codec_pcm.h"
#include "exporting/codec_pcm_stream.h"
#include "exporting/export_error.h"
#include "exporting/file_true_peak.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace lossy_export_test {

using test::ScratchFolder;

// A linear amplitude of `db` dB, written out independently of the code under test.
double linear(double db) { return std::pow(10.0, db / 20.0); }

// A 32-bit float WAV whose sample i of channel c is sample(i, c).
void writeFloatWav(const std::string& path, int rate, int channels, long frames,
                   const std::function<float(long, int)>& sample) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> data(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) data[static_cast<std::size_t>(i * channels + c)] = sample(i, c);
    }
    sf_writef_float(file, data.data(), frames);
    sf_close(file);
}

std::vector<float> readFloats(const std::string& path, SF_INFO* infoOut = nullptr) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> data(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, data.data(), info.frames);
    sf_close(file);
    if (infoOut != nullptr) *infoOut = info;
    return data;
}

// What one run of the loop did, as a scripted encoder and measurement saw it.
struct LoopRun {
    std::vector<std::string> sources;     // file names encoded, in order
    std::vector<std::string> folders;     // the folder of each candidate
    std::vector<std::vector<float>> corrected;  // the samples of each corrected source when encoded
    int measured = 0;
};

class LossyLoop : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::string render = scratch.file("render.wav");
    std::string destination = scratch.file("out/song.mp3");
    LoopRun run;

    void SetUp() override {
        writeFloatWav(render, 44100, 2, 1000, [](long i, int c) { return 0.5f * std::sin(0.05f * i + c); });
        std::filesystem::create_directories(scratch.file("out"));
        test::writeBytes(destination, "previous export");
    }

    // Encodes by copying (the bytes of a candidate do not matter to a scripted measurement).
    LossyEncode copyingEncoder() {
        return [this](const std::string& source, const std::string& target) {
            run.sources.push_back(std::filesystem::path(source).filename().string());
            run.folders.push_back(std::filesystem::path(target).parent_path().filename().string());
            if (source != render) run.corrected.push_back(readFloats(source));
            std::filesystem::copy_file(source, target);
        };
    }
    // Returns the scripted peaks in turn, the last one again when they run out.
    LossyMeasure scripted(std::vector<std::optional<float>> peaks) {
        return [this, peaks](const std::string&) {
            const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(run.measured), peaks.size() - 1);
            ++run.measured;
            return peaks[index];
        };
    }
    // Nothing of the loop is left beside the destination.
    void expectNoWorkFolder() {
        EXPECT_EQ(scratch.entries(scratch.file("out")), std::vector<std::string>{"song.mp3"});
    }
};

TEST_F(LossyLoop, APeakExactlyAtTheCeilingIsAcceptedWithoutACorrectedSource) {
    struct Case {
        float ceilingDB;
        float peak;
    };
    // 0 dBTP is the linear 1 exactly; a ceiling above 0 counts as 0.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {-20.0f, 0.0f}};
    for (const Case& c : cases) {
        run = {};
        verifyLossyExport(render, destination, c.ceilingDB, copyingEncoder(), scripted({c.peak}));
        EXPECT_EQ(run.sources, std::vector<std::string>{"render.wav"});
        EXPECT_EQ(test::readBytes(destination), test::readBytes(render));
        expectNoWorkFolder();
        test::writeBytes(destination, "previous export");
    }
}

TEST_F(LossyLoop, ACeilingAboveZeroIsTreatedAsZero) {
    // +0.42 dB is under a +0.5 dB ceiling but over 0 dBTP, so a second encode follows.
    verifyLossyExport(render, destination, 0.5f, copyingEncoder(), scripted({1.05f, 0.9f}));
    EXPECT_EQ(run.sources, (std::vector<std::string>{"render.wav", "source-1.wav"}));
}

TEST_F(LossyLoop, AnOvershootTurnsTheRenderDownByItPlusTheMargin) {
    // Ceiling -1.0 dBTP, first peak -0.6 dBTP: 0.4 dB over, plus 0.15 dB, so -0.55 dB.
    verifyLossyExport(render, destination, -1.0f, copyingEncoder(),
                      scripted({static_cast<float>(linear(-0.6)), static_cast<float>(linear(-1.2))}));
    ASSERT_EQ(run.sources, (std::vector<std::string>{"render.wav", "source-1.wav"}));
    ASSERT_EQ(run.folders.size(), 2u);
    EXPECT_EQ(run.folders[0].rfind(LOSSY_WORK_FOLDER_PREFIX, 0), 0u) << run.folders[0];
    EXPECT_EQ(run.folders[0], run.folders[1]);
    const std::vector<float> original = readFloats(render);
    ASSERT_EQ(run.corrected.size(), 1u);
    ASSERT_EQ(run.corrected[0].size(), original.size());
    const double gain = linear(-0.55);
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(run.corrected[0][i], original[i] * gain, 1e-5) << i;
    }
    // The candidate that passed is the corrected encode.
    EXPECT_EQ(readFloats(destination).size(), original.size());
    expectNoWorkFolder();
}

TEST_F(LossyLoop, EveryCorrectionStartsFromTheRenderWithTheSummedGain) {
    // Ceiling 0: peaks 2x (6.02 dB over), then 1.1x, then under.
    verifyLossyExport(render, destination, 0.0f, copyingEncoder(), scripted({2.0f, 1.1f, 0.5f}));
    ASSERT_EQ(run.sources, (std::vector<std::string>{"render.wav", "source-1.wav", "source-2.wav"}));
    const std::vector<float> original = readFloats(render);
    const double first = -20.0 * std::log10(2.0) - 0.15;
    const double second = first - 20.0 * std::log10(1.1) - 0.15;
    for (std::size_t i = 0; i < original.size(); i += 97) {
        EXPECT_NEAR(run.corrected[0][i], original[i] * linear(first), 1e-5);
        EXPECT_NEAR(run.corrected[1][i], original[i] * linear(second), 1e-5);
    }
}

TEST_F(LossyLoop, FailuresKeepTheDestinationAndLeaveNoWorkFolder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::optional<float>> peaks;
        int code;
        const char* message;
        int encodes;
    };
    const Case cases[] = {
        {"still over after four encodes", {2.0f}, 21,
         "The encoded audio still exceeds its peak ceiling. Export was not completed.", 4},
        {"no peak", {std::nullopt}, 20, "The encoded audio could not be checked. Export was not completed.", 1},
        {"NaN", {nan}, 20, "The encoded audio could not be checked. Export was not completed.", 1},
        {"infinite", {std::numeric_limits<float>::infinity()}, 20,
         "The encoded audio could not be checked. Export was not completed.", 1},
        {"negative", {-1.0f}, 20, "The encoded audio could not be checked. Export was not completed.", 1},
        {"no peak on the second encode", {2.0f, std::nullopt}, 20,
         "The encoded audio could not be checked. Export was not completed.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run = {};
        try {
            verifyLossyExport(render, destination, -1.0f, copyingEncoder(), scripted(c.peaks));
            ADD_FAILURE() << "expected a failure";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_EQ(static_cast<int>(run.sources.size()), c.encodes);
        EXPECT_EQ(test::readBytes(destination), "previous export");
        expectNoWorkFolder();
    }
}

TEST_F(LossyLoop, AnEncoderErrorEndsTheLoopUnchanged) {
    int encodes = 0;
    const LossyEncode failing = [&](const std::string&, const std::string&) {
        ++encodes;
        throw ExportError(3, "lame said no");
    };
    try {
        verifyLossyExport(render, destination, -1.0f, failing, scripted({0.5f}));
        ADD_FAILURE() << "expected a failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.description(), "lame said no");
    }
    EXPECT_EQ(encodes, 1);
    EXPECT_EQ(run.measured, 0);
    EXPECT_EQ(test::readBytes(destination), "previous export");
    expectNoWorkFolder();
}

TEST_F(LossyLoop, CancellationIsNeverReportedAsAnUncheckedFile) {
    struct Case {
        const char* name;
        int cancelAtMeasure;  // the measurement that requests the stop; 0 = before the start
        std::optional<float> peak;
    };
    const Case cases[] = {
        {"before the start", 0, 0.5f},
        {"during the measurement, which then gives up", 1, std::nullopt},
        {"during a passing measurement", 1, 0.5f},
        {"during the second measurement", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run = {};
        std::stop_source stop;
        if (c.cancelAtMeasure == 0) stop.request_stop();
        int measured = 0;
        const LossyMeasure measure = [&](const std::string&) -> std::optional<float> {
            ++measured;
            if (measured == c.cancelAtMeasure) {
                stop.request_stop();
                return c.peak;
            }
            return 2.0f;
        };
        EXPECT_THROW(verifyLossyExport(render, destination, -1.0f, copyingEncoder(), measure, stop.get_token()),
                     bridge::OperationCancelled);
        EXPECT_EQ(measured, c.cancelAtMeasure);
        EXPECT_EQ(test::readBytes(destination), "previous export");
        expectNoWorkFolder();
    }
}

TEST_F(LossyLoop, AnEncoderEndedByTheCancellationIsACancellation) {
    std::stop_source stop;
    const LossyEncode killed = [&](const std::string&, const std::string&) {
        stop.request_stop();
        throw ExportError(143, "");  // what a terminated encoder reports
    };
    EXPECT_THROW(verifyLossyExport(render, destination, -1.0f, killed, scripted({0.5f}), stop.get_token()),
                 bridge::OperationCancelled);
    expectNoWorkFolder();
}

TEST_F(LossyLoop, AMissingDestinationFolderIsMadeAndKept) {
    const std::string fresh = scratch.file("new/deeper/song.m4a");
    verifyLossyExport(render, fresh, -1.0f, copyingEncoder(), scripted({0.5f}));
    EXPECT_EQ(test::readBytes(fresh), test::readBytes(render));
    EXPECT_EQ(scratch.entries(scratch.file("new/deeper")), std::vector<std::string>{"song.m4a"});
}

TEST(CodecPcm, GainCopiesAndTheirFailures) {
    ScratchFolder scratch;
    const std::string source = scratch.file("source.wav");
    writeFloatWav(source, 48000, 2, 70000, [](long i, int c) { return 0.8f * std::sin(0.01f * i) * (c ? -1 : 1); });
    // -6.0206 dB is 20 log10(1/2): every sample halves (the 24-bit step is 1.2e-7).
    writeCodecPCM(source, scratch.file("half.wav"), -6.0206f);
    SF_INFO info{};
    const std::vector<float> half = readFloats(scratch.file("half.wav"), &info);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);  // what lame reads, as it reads the render
    const std::vector<float> original = readFloats(source);
    ASSERT_EQ(half.size(), original.size());  // more than one block of 65,536 frames
    for (std::size_t i = 0; i < half.size(); ++i) ASSERT_NEAR(half[i], original[i] / 2.0f, 1e-6) << i;

    // A source without frames gives an empty file and no error.
    writeFloatWav(scratch.file("empty.wav"), 44100, 2, 0, [](long, int) { return 0.0f; });
    EXPECT_NO_THROW(writeCodecPCM(scratch.file("empty.wav"), scratch.file("empty-copy.wav"), -3.0f));
    EXPECT_EQ(readFloats(scratch.file("empty-copy.wav"), &info).size(), 0u);
    EXPECT_EQ(info.channels, 2);

    // Code 24 for a NaN (here the last sample of the second block); the partial copy goes.
    writeFloatWav(scratch.file("nan.wav"), 44100, 1, 70000, [](long i, int) {
        return i == 69999 ? std::numeric_limits<float>::quiet_NaN() : 0.1f;
    });
    struct Case {
        std::string source;
        std::string target;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {scratch.file("nan.wav"), scratch.file("nan-copy.wav"), 24, "The corrected copy held an invalid sample."},
        {scratch.file("missing.wav"), scratch.file("missing-copy.wav"), 23,
         "Could not read the source for the corrected copy."},
        {source, scratch.file("no-such-folder/copy.wav"), 22, "Could not prepare the corrected copy."},
    };
    for (const Case& c : cases) {
        try {
            writeCodecPCM(c.source, c.target, -1.0f);
            ADD_FAILURE() << c.message;
        } catch (const ExportError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_FALSE(std::filesystem::exists(c.target)) << c.target;
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(writeCodecPCM(source, scratch.file("cancelled.wav"), -1.0f, stop.get_token()),
                 bridge::OperationCancelled);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("cancelled.wav")));
}

// The streamed copy is the file's bytes: what a reader of the FIFO gets, as an encoder reads it,
// is what writeCodecPCM writes, over more than one block. A reader that leaves early and one
// that never comes end it without a failure; an unreadable source fails as the file copy does,
// and a stop is a cancellation.
TEST(CodecPcm, AStreamedCopyIsTheFilesBytes) {
    ScratchFolder scratch;
    const std::string source = scratch.file("source.wav");
    writeFloatWav(source, 48000, 2, 70001, [](long i, int c) { return 0.9f * std::sin(0.013f * i + c); });
    writeCodecPCM(source, scratch.file("file.wav"), -2.5f);
    {
        CodecPCMStream stream(source, scratch.file("stream.wav"), -2.5f, {});
        const std::string streamed = test::readBytes(scratch.file("stream.wav"));
        EXPECT_NO_THROW(stream.finish());
        EXPECT_EQ(streamed.size(), test::readBytes(scratch.file("file.wav")).size());
        EXPECT_TRUE(streamed == test::readBytes(scratch.file("file.wav")));
    }
    // Streamed only when the samples take an even number of bytes: 2 x 70001 frames do, 1 x 1001
    // do not (a WAV pads an odd data chunk); an unreadable source never is.
    writeFloatWav(scratch.file("odd.wav"), 44100, 1, 1001, [](long, int) { return 0.1f; });
    writeFloatWav(scratch.file("even.wav"), 44100, 1, 1000, [](long, int) { return 0.1f; });
    EXPECT_TRUE(CodecPCMStream::fits(source));
    EXPECT_TRUE(CodecPCMStream::fits(scratch.file("even.wav")));
    EXPECT_FALSE(CodecPCMStream::fits(scratch.file("odd.wav")));
    EXPECT_FALSE(CodecPCMStream::fits(scratch.file("missing.wav")));
    {
        CodecPCMStream stream(source, scratch.file("left.wav"), -1.0f, {});
        const int fd = ::open(scratch.file("left.wav").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char head[4];
        EXPECT_EQ(::read(fd, head, sizeof head), static_cast<ssize_t>(sizeof head));
        EXPECT_EQ(std::string(head, sizeof head), "RIFF");
        ::close(fd);
        EXPECT_NO_THROW(stream.finish());
    }
    {
        CodecPCMStream stream(source, scratch.file("nobody.wav"), -1.0f, {});
        EXPECT_NO_THROW(stream.finish());
    }
    {
        CodecPCMStream stream(scratch.file("missing.wav"), scratch.file("unread.wav"), -1.0f, {});
        EXPECT_EQ(test::readBytes(scratch.file("unread.wav")), "");
        try {
            stream.finish();
            ADD_FAILURE() << "streamed a missing source";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.code(), 23);
        }
    }
    std::stop_source stop;
    stop.request_stop();
    CodecPCMStream stopped(source, scratch.file("stopped.wav"), -1.0f, stop.get_token());
    EXPECT_THROW(stopped.finish(), bridge::OperationCancelled);
}

TEST(FileTruePeak, FindsThePeakBetweenTheSamples) {
    ScratchFolder scratch;
    const std::string ffmpeg = test::ffmpegPath();
    // A quarter-rate sine at 45 degrees: every sample is A/sqrt(2), the wave itself reaches A.
    // Faded in and out, so no abrupt start rings above A.
    const std::string file = scratch.file("between.wav");
    writeFloatWav(file, 44100, 2, 44100, [](long i, int) {
        const double edge = std::min(1.0, std::min(static_cast<double>(i), 44099.0 - static_cast<double>(i)) / 4410.0);
        const double fade = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
        return static_cast<float>(fade * 0.5 *
                                  std::sin(std::numbers::pi / 2.0 * static_cast<double>(i) + std::numbers::pi / 4));
    });
    const std::optional<float> peak = fileTruePeak(file, 8, ffmpeg);
    ASSERT_TRUE(peak.has_value());
    EXPECT_NEAR(20.0 * std::log10(*peak), 20.0 * std::log10(0.5), 0.02);  // not the -9.03 dB of the samples
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"between.wav"});  // the decode is gone

    // No value for a file that is not audio, a non-finite sample, no frames, or no ffmpeg.
    test::writeBytes(scratch.file("text.wav"), "not audio at all");
    writeFloatWav(scratch.file("inf.wav"), 44100, 1, 4000, [](long i, int) {
        return i == 2000 ? std::numeric_limits<float>::infinity() : 0.1f;
    });
    writeFloatWav(scratch.file("empty.wav"), 44100, 1, 0, [](long, int) { return 0.0f; });
    for (const char* name : {"text.wav", "inf.wav", "empty.wav", "missing.wav"}) {
        EXPECT_EQ(fileTruePeak(scratch.file(name), 8, ffmpeg), std::nullopt) << name;
    }
    EXPECT_EQ(fileTruePeak(file, 8, std::nullopt), std::nullopt);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(fileTruePeak(file, 8, ffmpeg, {}, stop.get_token()), std::nullopt);
    EXPECT_EQ(scratch.entries().size(), 4u);  // no decode stayed
}

TEST(FileTruePeak, OnePassGivesThePeakAndTheFiniteCheck) {
    // Hand-made blocks with a known largest magnitude: in the eight-value body or in the tail
    // past it, negative or positive, below the running peak carried in; and a non-finite value
    // anywhere fails the block, whatever is larger.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        std::vector<float> samples;
        float before;
        bool finite;
        float after;  // when finite
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0.25f, true, 0.25f},
        {"body", {0.1f, -0.2f, 0.3f, 0.75f, 0.0f, -0.5f, 0.2f, 0.1f, 0.05f}, 0.0f, true, 0.75f},
        {"negative in the tail", {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.1f, -0.9f, 0.3f}, 0.0f, true, 0.9f},
        {"carried peak holds", {0.1f, -0.2f, 0.3f}, 0.6f, true, 0.6f},
        {"largest finite float", {1.0f, -largest, 0.0f}, 0.0f, true, largest},
        {"infinity in the body", {0.1f, 0.2f, inf, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f}, 0.0f, false, 0.0f},
        {"minus infinity in the tail", {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f, -inf}, 0.0f, false, 0.0f},
        {"NaN beside a larger value", {2.0f, nan, 0.1f}, 0.0f, false, 0.0f},
        // The sign never counts, and the smallest magnitudes keep their order below a zero peak.
        {"minus zero and subnormals", {-0.0f, 1e-45f, -3e-39f, 2e-39f, 0.0f, -1e-45f, 0.0f, 0.0f, -1e-44f}, 0.0f, true,
         3e-39f},
        {"a subnormal over the carried zero in the tail", {0.0f, -1e-45f}, 0.0f, true, 1e-45f},
        {"just under the carried peak", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, std::nextafter(0.5f, 0.0f)}, 0.5f,
         true, 0.5f},
        {"just over the carried peak", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, -std::nextafter(0.5f, 1.0f)}, 0.5f,
         true, std::nextafter(0.5f, 1.0f)},
        {"the NaN just above infinity", {0.1f, std::bit_cast<float>(std::uint32_t{0x7F800001})}, 0.0f, false, 0.0f},
        {"NaN with the sign set", {0.1f, -nan, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f}, 0.0f, false, 0.0f},
        {"NaN in the last lane of the second eight",
         {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, nan},
         0.0f,
         false,
         0.0f},
    };
    for (const Case& c : cases) {
        float peak = c.before;
        EXPECT_EQ(foldTruePeak(c.samples, peak), c.finite) << c.name;
        if (c.finite) {
            EXPECT_EQ(peak, c.after) << c.name;
        }
    }
}

TEST(FileTruePeak, EveryChannelCountsWhicheverHoldsThePeak) {
    ScratchFolder scratch;
    const std::string ffmpeg = test::ffmpegPath();
    // Each channel a faded quarter-rate sine at 45 degrees with its own amplitude: its samples
    // stay at amplitude/sqrt(2) while the wave reaches the amplitude. The loudest channel's
    // amplitude is the file's true peak wherever that channel sits.
    struct Case {
        int channels;
        int loud;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{2, 1}, Case{3, 2}, Case{3, 1}}) {
        const std::string file = scratch.file("peak" + std::to_string(c.channels) + std::to_string(c.loud) + ".wav");
        writeFloatWav(file, 44100, c.channels, 22050, [c](long i, int channel) {
            const double edge = std::min(1.0, std::min(static_cast<double>(i), 22049.0 - static_cast<double>(i)) / 2205.0);
            const double fade = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
            const double amplitude = channel == c.loud ? 0.5 : 0.25;
            return static_cast<float>(fade * amplitude *
                                      std::sin(std::numbers::pi / 2.0 * static_cast<double>(i) + std::numbers::pi / 4));
        });
        const std::optional<float> peak = fileTruePeak(file, 8, ffmpeg);
        ASSERT_TRUE(peak.has_value()) << c.channels << " " << c.loud;
        EXPECT_NEAR(20.0 * std::log10(*peak), 20.0 * std::log10(0.5), 0.02) << c.channels << " " << c.loud;
    }
    // A non-finite sample in the last channel of three fails the whole file.
    writeFloatWav(scratch.file("inf3.wav"), 44100, 3, 4000, [](long i, int channel) {
        return i == 2000 && channel == 2 ? std::numeric_limits<float>::infinity() : 0.1f;
    });
    EXPECT_EQ(fileTruePeak(scratch.file("inf3.wav"), 8, ffmpeg), std::nullopt);
}

TEST(FileTruePeak, TheDecodeIsKeptForTheNextMeasurementWhenAskedFor) {
    ScratchFolder scratch;
    const std::string ffmpeg = test::ffmpegPath();
    // A float WAV decodes without loss: the copy must hold the very samples, in every channel,
    // longer than one block so that blocks are joined in order.
    const long frames = TRUE_PEAK_BLOCK_FRAMES + 1234;
    const auto sample = [](long i, int channel) {
        return static_cast<float>((channel + 1) * 0.1 * std::sin(0.001 * static_cast<double>(i) * (channel + 1)));
    };
    const std::string file = scratch.file("three.wav");
    writeFloatWav(file, 48000, 3, frames, sample);
    const std::string copy = scratch.file("copy.wav");
    const std::optional<float> kept = fileTruePeak(file, 8, ffmpeg, {}, {}, copy);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept, fileTruePeak(file, 8, ffmpeg));  // the copy changes nothing measured
    SF_INFO info{};
    SNDFILE* read = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 3);
    ASSERT_EQ(info.frames, frames);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> data(static_cast<std::size_t>(frames) * 3);
    EXPECT_EQ(sf_readf_float(read, data.data(), frames), frames);
    sf_close(read);
    long mismatches = 0;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < 3; ++c) mismatches += data[static_cast<std::size_t>(i * 3 + c)] != sample(i, c) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0);
    // A copy that cannot be written fails the measurement rather than leaving a wrong decode.
    EXPECT_EQ(fileTruePeak(file, 8, ffmpeg, {}, {}, scratch.file("no/such/folder/copy.wav")), std::nullopt);
}

// The largest magnitude of one conversion of the whole of `samples` (one channel) to eight
// times `rate`, in a single call with the very high quality filter: the peak as its definition
// states it, with no segments.
float wholeConversionPeak(const std::vector<float>& samples, double rate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    std::vector<float> out(samples.size() * 8 + 64);
    std::size_t made = 0;
    EXPECT_EQ(soxr_oneshot(rate, rate * 8, 1, samples.data(), samples.size(), nullptr, out.data(), out.size(), &made,
                           &io, &quality, nullptr),
              nullptr);
    EXPECT_EQ(made, samples.size() * 8);
    float peak = 0.0f;
    for (std::size_t i = 0; i < made; ++i) peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

// A signal whose largest inter-sample peak stands at frame `crest` (a fraction allowed) and
// nowhere near it: a band-limited pulse of 0.7 centred on the crest, faded over 48 frames on
// either side, on three steady tones of 0.1 that all reach their top there too (so the signal
// is symmetric about the crest and the peak cannot slide off it), one of them near the top of
// the band where the filter's response reaches furthest.
std::vector<float> pulseOnTones(long frames, double crest) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (long i = 0; i < frames; ++i) {
        const double n = static_cast<double>(i);
        const double t = n - crest;
        double value = 0.1 * std::cos(2.0 * std::numbers::pi * 0.113 * t) +
                       0.1 * std::cos(2.0 * std::numbers::pi * 0.271 * t) +
                       0.1 * std::cos(2.0 * std::numbers::pi * 0.437 * t);
        if (std::fabs(t) < 48.0) {
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * t / 48.0);
            const double x = std::numbers::pi * 0.9 * t;
            value += 0.7 * window * (x == 0.0 ? 1.0 : std::sin(x) / x);
        }
        samples[static_cast<std::size_t>(i)] = static_cast<float>(value);
    }
    return samples;
}

TEST(FileTruePeak, SegmentsGiveThePeakOfOneWholeConversion) {
    ScratchFolder scratch;
    const std::string ffmpeg = test::ffmpegPath();
    // The oversampled output at frame L (= one segment) is the first that the second segment
    // keeps and the one an eighth of a frame before it the last of the first segment: a crest
    // there, midway between them, and on either of them, once at each of two boundaries; and a
    // crest near the end of files shorter than a segment, exactly one, and one frame over it,
    // whose last outputs come from the converter's tail.
    const long segment = TRUE_PEAK_SEGMENT_FRAMES;
    const double boundary = static_cast<double>(segment);
    struct Case {
        const char* name;
        long frames;
        double crest;
    };
    const std::vector<Case> cases = {
        {"midway across the first boundary", 2 * segment + 5000, boundary - 1.0 / 16.0},
        {"on the last output of the first segment", 2 * segment + 5000, boundary - 1.0 / 8.0},
        {"on the first output of the second segment", 2 * segment + 5000, boundary},
        {"midway across the second boundary", 2 * segment + 5000, 2.0 * boundary - 1.0 / 16.0},
        {"near the end of a file shorter than a segment", segment / 2, segment / 2.0 - 60.4},
        {"near the end of a file of exactly one segment", segment, boundary - 60.4},
        {"near the end of a file one frame over a segment", segment + 1, boundary - 59.4},
        {"near the start", segment + 1, 50.6},
    };
    for (const Case& c : cases) {
        const std::vector<float> loud = pulseOnTones(c.frames, c.crest);
        // The other channel holds the tones alone, at half the level.
        std::vector<float> quiet = pulseOnTones(c.frames, -1000.0);
        for (float& v : quiet) v *= 0.5f;
        const std::string file = scratch.file("crest.wav");
        writeFloatWav(file, 44100, 2, c.frames, [&](long i, int channel) {
            return (channel == 1 ? loud : quiet)[static_cast<std::size_t>(i)];
        });
        const float expected = wholeConversionPeak(loud, 44100.0);
        ASSERT_GT(expected, 2.0f * wholeConversionPeak(quiet, 44100.0) + 0.05f) << c.name;  // the crest, not the tones
        const std::optional<float> peak = fileTruePeak(file, 8, ffmpeg);
        ASSERT_TRUE(peak.has_value()) << c.name;
        EXPECT_NEAR(*peak, expected, 1e-6 * expected) << c.name;
    }
}

TEST(FileTruePeak, TheValueIsTheSameOnAnyNumberOfWorkers) {
    ScratchFolder scratch;
    const std::string ffmpeg = test::ffmpegPath();
    // Several segments in each of two channels, with crests on a boundary in one channel and
    // inside a segment in the other, so that which worker converts which segment varies.
    const long segment = TRUE_PEAK_SEGMENT_FRAMES;
    const long frames = 4 * segment + 321;
    const std::vector<float> left = pulseOnTones(frames, 3.0 * static_cast<double>(segment) - 1.0 / 16.0);
    const std::vector<float> right = pulseOnTones(frames, 1.5 * static_cast<double>(segment) + 0.25);
    const std::string file = scratch.file("workers.wav");
    writeFloatWav(file, 48000, 2, frames, [&](long i, int channel) {
        return (channel == 0 ? left : right)[static_cast<std::size_t>(i)];
    });
    const std::optional<float> machine = fileTruePeak(file, 8, ffmpeg);
    ASSERT_TRUE(machine.has_value());
    for (const int workers : {1, 2, 3, 8}) {
        EXPECT_EQ(fileTruePeakOnWorkers(file, 8, ffmpeg, workers), machine) << workers;
    }
}

TEST(FileTruePeak, ARunningDecodeIsEndedThroughTheExportsHandle) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    // An ffmpeg that never finishes: only the handle can end it.
    const std::string hanging = scratch.file("ffmpeg");
    test::writeScript(hanging, "exec sleep 60");
    ExportTools tools;
    tools.lame = lameExecutableURL("", SYSTEM_LAME_PATHS);
    tools.ffmpeg = hanging;
    bridge::RenderProcessHandle handle;
    std::stop_source stop;
    int started = 0;
    // The second program is the measurement's decode (the first is lame): cancel the export then,
    // the way the export's cancel does: stop requested, handle terminated.
    const bridge::RegisterProcess registerProcess = [&](const std::shared_ptr<bridge::ChildProcess>& child) {
        handle.set(child);
        if (++started == 2) {
            stop.request_stop();
            handle.terminate();
        }
    };
    std::filesystem::create_directories(scratch.file("out"));
    test::writeBytes(scratch.file("out/song.mp3"), "previous export");
    EXPECT_THROW(encodeMP3(render, scratch.file("out/song.mp3"), {}, -1.0f, registerProcess, stop.get_token(), tools),
                 bridge::OperationCancelled);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(test::readBytes(scratch.file("out/song.mp3")), "previous export");
    EXPECT_EQ(scratch.entries(scratch.file("out")), std::vector<std::string>{"song.mp3"});
}

}  // namespace lossy_export_test
}  // namespace velmar::exporting
