// Reading, writing and trimming audio files: both reading roads (libsndfile and the ffmpeg
// decoder), channel handling, windows, non-finite samples, atomic writes and failure kinds.
#include "io/audio_file.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "io/sound_file_reader.h"
#include "support/flac_header.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace audio_file_test {

using test::ScopedEnv;
using test::ScratchDir;

constexpr double CHORD_G = 0.70710678118654752440;

template <class Action>
EngineError failure_of(Action&& action) {
    try {
        action();
    } catch (const EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "no EngineError was thrown";
    return EngineError("", "");
}

// Interleaved ramp, exact in 24-bit and float files: frame i of channel c holds
// (i mod 1000 + 1) / 2048 + c / 4096.
std::vector<double> ramp(int frames, int channels) {
    std::vector<double> out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out.push_back((i % 1000 + 1) / 2048.0 + c / 4096.0);
    return out;
}

AudioBuffer planar(const std::vector<double>& interleaved, int channels) {
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    AudioBuffer out(static_cast<std::size_t>(channels), frames);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out[c][i] = interleaved[i * channels + c];
    return out;
}

void make_mp3(const std::string& path) {
    ASSERT_TRUE(test::shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 1 '" + path + "'"));
}

TEST(AudioExtension, FollowsTheFileNameOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"song.wav", ".wav"},      {"/a/b/SONG.WAV", ".wav"},   {"x.tar.Gz", ".gz"}, {"noext", ""},
        {"dir.d/noext", ""},       {".wav", ""},                {"..wav", ""},       {"a/.hidden.flac", ".flac"},
        {"song.", "."},            {"trailing/", ""},           {"./song.aiff", ".aiff"},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(audio_extension(path), extension) << path;
    for (const char* native : {".wav", ".aif", ".aiff", ".flac", ".ogg"}) EXPECT_TRUE(is_native_extension(native));
    for (const char* other : {".mp3", ".m4a", "", ".WAV", ".wave", "wav"}) EXPECT_FALSE(is_native_extension(other));
}

TEST(LoadAudio, MonoBecomesTwoEqualChannelsAtFullScale) {
    ScratchDir dir;
    const std::string path = dir.file("mono.wav");
    // 16-bit PCM: integer full scale maps to +-1.0.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const short samples[] = {16384, -32768, 8192, 0, 32767};
    ASSERT_EQ(sf_write_short(file, samples, 5), 5);
    sf_close(file);

    const LoadedAudio loaded = load_audio(path);
    EXPECT_EQ(loaded.sample_rate, 22050);
    ASSERT_EQ(loaded.audio.channel_count(), 2u);
    const std::vector<double> expected = {0.5, -1.0, 0.25, 0.0, 32767.0 / 32768.0};
    EXPECT_EQ(loaded.audio[0], expected);
    EXPECT_EQ(loaded.audio[1], expected);
}

TEST(LoadAudio, StereoIsKeptAsStored) {
    ScratchDir dir;
    const std::string path = dir.file("stereo.flac");
    const auto samples = ramp(100000, 2);  // spans two read blocks
    test::write_sndfile(path, samples, 2, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const LoadedAudio loaded = load_audio(path);
    EXPECT_EQ(loaded.sample_rate, 48000);
    ASSERT_EQ(loaded.audio.frames(), 100000u);
    for (std::size_t i : {0u, 65535u, 65536u, 99999u}) {
        EXPECT_EQ(loaded.audio[0][i], samples[2 * i]) << i;
        EXPECT_EQ(loaded.audio[1][i], samples[2 * i + 1]) << i;
    }
}

TEST(LoadAudio, AudioBeyondTheSizeTheFileSuggestsIsReadInPlace) {
    // Silence compresses to far fewer bytes than the frames the reader first reserves for a
    // file's size, so this song grows while it is read; the marks after the reserved length
    // and across the read blocks must land on their own frames, nothing after the last one.
    ScratchDir dir;
    const std::string path = dir.file("quiet.flac");
    const int frames = 1500001;
    std::vector<double> samples(2 * static_cast<std::size_t>(frames), 0.0);
    const std::vector<int> marks = {0, 65535, 65536, 131073, 1000000, frames - 1};
    for (std::size_t k = 0; k < marks.size(); ++k) {
        samples[2 * static_cast<std::size_t>(marks[k])] = static_cast<double>(k + 1) / 16.0;
        samples[2 * static_cast<std::size_t>(marks[k]) + 1] = -static_cast<double>(k + 1) / 32.0;
    }
    test::write_sndfile(path, samples, 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_LT(test::read_text(path).size() * 64, static_cast<std::size_t>(frames));  // the premise
    const LoadedAudio loaded = load_audio(path);
    ASSERT_EQ(loaded.audio.frames(), static_cast<std::size_t>(frames));
    EXPECT_EQ(loaded.audio.channels, planar(samples, 2).channels);
}

TEST(LoadAudio, SurroundChannelsAreDownmixed) {
    ScratchDir dir;
    // Channel c of frame i holds (c + 1) * ((i mod 7) - 3) / 64, exact in a float file.
    for (int channel_count : {3, 4, 6, 7}) {
        std::vector<double> samples;
        for (int i = 0; i < 70000; ++i)
            for (int c = 0; c < channel_count; ++c) samples.push_back((c + 1) * ((i % 7) - 3) / 64.0);
        const std::string path = dir.file("surround" + std::to_string(channel_count) + ".wav");
        test::write_sndfile(path, samples, channel_count, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

        const LoadedAudio loaded = load_audio(path);
        ASSERT_EQ(loaded.audio.channel_count(), 2u);
        ASSERT_EQ(loaded.audio.frames(), 70000u);
        const AudioBuffer source = planar(samples, channel_count);
        for (std::size_t i : {0u, 4u, 65536u, 69999u}) {
            const auto ch = [&](int c) { return source[c][i]; };
            double left = ch(0);
            double right = ch(1);
            if (channel_count >= 3) left += CHORD_G * ch(2), right += CHORD_G * ch(2);
            if (channel_count >= 4) left += 0.5 * ch(3), right += 0.5 * ch(3);
            if (channel_count >= 5) left += CHORD_G * ch(4);
            if (channel_count >= 6) right += CHORD_G * ch(5);
            if (channel_count >= 7) left += CHORD_G * ch(6);
            EXPECT_NEAR(loaded.audio[0][i], left, 1e-12) << channel_count << " channels, frame " << i;
            EXPECT_NEAR(loaded.audio[1][i], right, 1e-12) << channel_count << " channels, frame " << i;
        }
        // The in-memory downmix gives the same numbers bit for bit.
        const AudioBuffer direct = downmix_stereo(source);
        EXPECT_EQ(direct[0], loaded.audio[0]);
        EXPECT_EQ(direct[1], loaded.audio[1]);
    }
}

TEST(DownmixStereo, SixChannelWeights) {
    AudioBuffer audio(6, 1);
    const double fl = 0.1, fr = 0.2, fc = 0.3, lfe = 0.4, bl = 0.5, br = 0.6;
    audio[0][0] = fl, audio[1][0] = fr, audio[2][0] = fc, audio[3][0] = lfe, audio[4][0] = bl, audio[5][0] = br;
    const AudioBuffer out = downmix_stereo(audio);
    EXPECT_NEAR(out[0][0], fl + 0.70711 * fc + 0.5 * lfe + 0.70711 * bl, 1e-5);
    EXPECT_NEAR(out[1][0], fr + 0.70711 * fc + 0.5 * lfe + 0.70711 * br, 1e-5);
}

TEST(LoadAudio, UpperCaseNativeNameIsReadWithoutTheDecoder) {
    ScratchDir dir;
    ScratchDir empty_path;
    const std::string path = dir.file("SONG.WAV");
    test::write_sndfile(path, ramp(10, 2), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ScopedEnv no_decoder("PATH", empty_path.path());
    EXPECT_EQ(load_audio(path).audio.frames(), 10u);
}

TEST(LoadAudio, OtherNamesGoThroughTheDecoder) {
    ScratchDir dir;
    const std::string mp3 = dir.file("tone.mp3");
    make_mp3(mp3);
    const std::string bare = dir.file("tone");
    std::filesystem::copy_file(mp3, bare);

    for (const std::string& path : {mp3, bare}) {
        const LoadedAudio loaded = load_audio(path);
        EXPECT_EQ(loaded.sample_rate, 44100) << path;
        ASSERT_EQ(loaded.audio.channel_count(), 2u);
        EXPECT_EQ(loaded.audio[0], loaded.audio[1]);
        // One second of a 1/8 amplitude sine, give or take the codec's padding.
        EXPECT_NEAR(static_cast<double>(loaded.audio.frames()), 44100.0, 3000.0);
        double energy = 0.0;
        for (double v : loaded.audio[0]) energy += v * v;
        EXPECT_NEAR(std::sqrt(energy / loaded.audio.frames()), 0.125 / std::sqrt(2.0), 0.01);
    }

    // Without a decoder on PATH the same names fail, which shows that they took that road.
    ScratchDir empty_path;
    const ScopedEnv no_decoder("PATH", empty_path.path());
    EXPECT_EQ(failure_of([&] { load_audio(bare); }).kind(), "FileNotFoundError");
}

TEST(LoadAudio, CompressedDataBehindANativeNameFailsInLibsndfile) {
    ScratchDir dir;
    make_mp3(dir.file("tone.mp3"));
    const std::string path = dir.file("song.wav");
    std::filesystem::copy_file(dir.file("tone.mp3"), path);
    const EngineError error = failure_of([&] { load_audio(path); });
    EXPECT_EQ(error.kind(), "LibsndfileError");
    EXPECT_EQ(error.message(), "Error opening '" + path + "': Format not recognised.");
}

TEST(LoadAudio, FailureKindsForMissingFilesFoldersAndText) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.wav");
    EngineError error = failure_of([&] { load_audio(missing); });
    EXPECT_EQ(error.kind(), "LibsndfileError");
    EXPECT_EQ(error.message(), "Error opening '" + missing + "': System error : No such file or directory.");

    const std::string text = dir.file("notes.wav");
    test::write_text(text, "these are not samples\n");
    error = failure_of([&] { load_audio(text); });
    EXPECT_EQ(error.kind(), "LibsndfileError");
    EXPECT_EQ(error.message(), "Error opening '" + text + "': Format not recognised.");

    for (const std::string name : {"folder.wav", "folder.mp3"}) {
        const std::string folder = dir.file(name);
        std::filesystem::create_directory(folder);
        error = failure_of([&] { load_audio(folder); });
        EXPECT_EQ(error.kind(), "IsADirectoryError");
        EXPECT_EQ(error.message(), "[Errno 21] Is a directory: '" + folder + "'");
        EXPECT_EQ(failure_of([&] { load_audio_trimmed(folder, 1.0, 0.0); }).kind(), "IsADirectoryError");
    }

    // A quote in the name switches the quoting, and the message stays on one line.
    const std::string odd = dir.file("it's\nodd.wav");
    error = failure_of([&] { load_audio(odd); });
    EXPECT_EQ(error.message(), "Error opening \"" + dir.file("it's\\nodd.wav") +
                                   "\": System error : No such file or directory.");
}

// The system reads a path only up to a NUL: "song.wav\0.mp3" would open song.wav through the
// native road, "victim.txt\0.wav" would replace victim.txt. Every way in refuses such a path
// and leaves the folder as it was.
TEST(PathsHoldingANul, AreRefusedWhereverAFileIsOpenedOrWritten) {
    ScratchDir dir;
    test::write_sndfile(dir.file("song.wav"), ramp(1000, 2), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    test::write_text(dir.file("victim.txt"), "keep me");
    const std::vector<std::string> before = dir.entries();
    const std::string nul(1, '\0');
    const std::string nul_input = dir.file("song.wav") + nul + ".mp3";
    const std::string nul_output = dir.file("victim.txt") + nul + ".wav";
    const AudioBuffer audio = planar(ramp(100, 2), 2);
    struct Way {
        const char* what;
        std::string path;
        std::function<void()> action;
    };
    const std::vector<Way> ways = {
        {"load_audio", nul_input, [&] { load_audio(nul_input); }},
        {"load_audio, native name after the NUL", dir.file("song.wav") + nul + ".flac",
         [&] { load_audio(dir.file("song.wav") + nul + ".flac"); }},
        {"load_audio_trimmed", nul_input, [&] { load_audio_trimmed(nul_input, 0.001, 0.0); }},
        {"save_audio", nul_output, [&] { save_audio(nul_output, audio, 44100); }},
        {"copy_audio input", nul_input,
         [&] { copy_audio(nul_input, dir.file("copy.flac"), SampleFormat::PCM_24, FileType::FLAC, "non-finite"); }},
        {"copy_audio output", nul_output,
         [&] { copy_audio(dir.file("song.wav"), nul_output, SampleFormat::PCM_24, FileType::WAV, "non-finite"); }},
        {"sound file reader", nul_input, [&] { SoundFileReader reader(nul_input); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const EngineError error = failure_of(way.action);
        EXPECT_EQ(error.kind(), "ValueError");
        std::string shown = way.path;
        shown.replace(shown.find('\0'), 1, "\\x00");
        EXPECT_EQ(error.message(), "The path '" + shown + "' contains a NUL character, which no file name can hold.");
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(test::read_text(dir.file("victim.txt")), "keep me");
    }
    // The readers that answer "not here" rather than fail do not read the shortened name.
    EXPECT_EQ(AudioRangeReader::open(dir.file("song.wav") + nul + ".wav"), nullptr);
    EXPECT_FALSE(stated_length(dir.file("song.wav") + nul + ".wav").has_value());
    EXPECT_TRUE(stated_length(dir.file("song.wav")).has_value());
}

TEST(LoadAudio, WindowsAreClampedToTheFile) {
    ScratchDir dir;
    const auto samples = ramp(10, 2);
    const std::string native = dir.file("ramp.wav");
    test::write_sndfile(native, samples, 2, 8000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The same WAV behind a name without extension is decoded first, then windowed.
    const std::string decoded = dir.file("ramp");
    std::filesystem::copy_file(native, decoded);

    struct Case {
        std::int64_t start, end, first, count;
    };
    const std::vector<Case> cases = {
        {2, 5, 2, 3},   {0, 0, 0, 10},  {8, 20, 8, 2},  {12, 20, 0, 0}, {10, 11, 0, 0},
        {5, 5, 0, 10},  {5, 2, 0, 10},  {-1, 5, 0, 10}, {0, 1, 0, 1},
    };
    // Each decode costs a child process; the decoded road gets the cases that matter most.
    const std::vector<Case> decoded_cases = {{2, 5, 2, 3}, {8, 20, 8, 2}, {12, 20, 0, 0}};
    for (const std::string& path : {native, decoded}) {
        for (const Case& c : (path == native ? cases : decoded_cases)) {
            const LoadedAudio loaded = load_audio(path, c.start, c.end);
            ASSERT_EQ(loaded.audio.frames(), static_cast<std::size_t>(c.count)) << path << " " << c.start << ".." << c.end;
            EXPECT_EQ(loaded.sample_rate, 8000);
            for (std::int64_t i = 0; i < c.count; ++i) {
                EXPECT_EQ(loaded.audio[0][i], samples[2 * (c.first + i)]);
                EXPECT_EQ(loaded.audio[1][i], samples[2 * (c.first + i) + 1]);
            }
        }
    }
}

TEST(LoadAudio, CompressedNativeWindowMatchesTheWholeRead) {
    ScratchDir dir;
    const std::string path = dir.file("tone.ogg");
    std::vector<double> samples;
    for (int i = 0; i < 100000; ++i) samples.insert(samples.end(), {0.5 * std::sin(0.01 * i), 0.3 * std::sin(0.003 * i)});
    test::write_sndfile(path, samples, 2, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const LoadedAudio whole = load_audio(path);
    ASSERT_EQ(whole.audio.frames(), 100000u);
    const LoadedAudio window = load_audio(path, 70000, 70100);
    ASSERT_EQ(window.audio.frames(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_NEAR(window.audio[0][i], whole.audio[0][70000 + i], 1e-6) << i;
        EXPECT_NEAR(window.audio[1][i], whole.audio[1][70000 + i], 1e-6) << i;
    }
}

TEST(LoadAudio, NonFiniteSamplesReadAsZero) {
    ScratchDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string path = dir.file("broken.wav");
    test::write_sndfile(path, {0.5, nan, inf, -0.25, -inf, 0.125}, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const LoadedAudio loaded = load_audio(path);
    EXPECT_EQ(loaded.audio[0], (std::vector<double>{0.5, 0.0, 0.0}));
    EXPECT_EQ(loaded.audio[1], (std::vector<double>{0.0, -0.25, 0.125}));

    // A NaN in one surround channel spoils only the downmixed sample it lands in.
    const std::string surround = dir.file("surround.wav");
    test::write_sndfile(surround, {0.1, 0.2, nan, 0.3, 0.4, 0.5}, 3, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const LoadedAudio downmixed = load_audio(surround);
    EXPECT_EQ(downmixed.audio[0][0], 0.0);
    EXPECT_NEAR(downmixed.audio[0][1], 0.3 + CHORD_G * 0.5, 1e-7);
}

TEST(LoadAudio, NonFiniteSamplesAreCounted) {
    ScratchDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        int channels;
        std::vector<double> samples;
        std::size_t replaced;
    };
    // A centre channel reaches both sides, so one NaN there spoils two samples.
    const std::vector<Case> cases = {
        {"clean.wav", 2, {0.5, -0.5, 0.25, 0.0}, 0},
        {"mixed.wav", 2, {0.5, nan, inf, -0.25, -inf, 0.125}, 3},
        {"mono.wav", 1, {nan, 0.5}, 2},
        {"centre.wav", 3, {0.1, 0.2, nan, 0.3, 0.4, 0.5}, 2},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        test::write_sndfile(path, c.samples, c.channels, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(load_audio(path).non_finite_samples, c.replaced) << c.name;
        EXPECT_EQ(load_audio_trimmed(path, 0.0, 0.0).non_finite_samples, c.replaced) << c.name;
    }
}

TEST(LoadAudio, InputsWithoutFramesAreRefused) {
    ScratchDir dir;
    struct Case {
        std::string name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"header_only.wav", test::wav_bytes(44100, 2, 16, 1, "")},
        {"one_byte.wav", test::wav_bytes(44100, 2, 16, 1, std::string(1, '\x7f'))},
        {"three_bytes.wav", test::wav_bytes(44100, 2, 16, 1, std::string(3, '\x7f'))},
        // The same through the decoder, which turns them into an empty WAV.
        {"header_only.data", test::wav_bytes(44100, 2, 16, 1, "")},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        test::write_text(path, c.bytes);
        const std::string message = "The audio file '" + path + "' contains no audio frames.";
        for (const auto& read : std::vector<std::function<void()>>{
                 [&] { load_audio(path); }, [&] { load_audio(path, 0, 10); }, [&] { load_audio_trimmed(path, 0.5, 0.0); }}) {
            const EngineError error = failure_of(read);
            EXPECT_EQ(error.kind(), "ValueError") << c.name;
            EXPECT_EQ(error.message(), message);
        }
    }
    // One frame is enough to be an input.
    const std::string one_frame = dir.file("one_frame.wav");
    test::write_text(one_frame, test::wav_bytes(44100, 2, 16, 1, std::string(4, '\0')));
    EXPECT_EQ(load_audio(one_frame).audio.frames(), 1u);
}

// A header that states far more frames than the file holds (more than this machine's memory, up
// to the 36-bit maximum of FLAC) neither sizes the buffer nor changes what is read: the frames that are there, exactly as the
// honest file gives them; with none there, the input is refused as empty.
TEST(LoadAudio, FramesStatedBeyondTheFileAreNotReserved) {
    ScratchDir dir;
    const std::string honest = dir.file("honest.flac");
    test::write_sndfile(honest, ramp(44100, 2), 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const std::string bytes = test::read_text(honest);
    const LoadedAudio expected = load_audio(honest);
    ASSERT_EQ(expected.audio.frames(), 44100u);

    for (const std::uint64_t stated : {std::uint64_t{1} << 33, (std::uint64_t{1} << 36) - 1}) {
        SCOPED_TRACE(stated);
        const std::string claiming = dir.file("claiming.flac");
        test::write_text(claiming, test_support::flac_stating_frames(bytes, stated));
        EXPECT_EQ(load_audio(claiming).audio.channels, expected.audio.channels);
        const LoadedAudio trimmed = load_audio_trimmed(claiming, 0.5, 0.0);
        EXPECT_EQ(trimmed.audio.frames(), 44100u - 22050u);
        if (trimmed.audio.frames() == 22050u) {
            EXPECT_EQ(trimmed.audio[1][0], expected.audio[1][22050]);
        }

        const std::string empty = dir.file("empty.flac");
        test::write_text(empty, test_support::flac_metadata_only(test_support::flac_stating_frames(bytes, stated)));
        const EngineError error = failure_of([&] { load_audio(empty); });
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), "The audio file '" + empty + "' contains no audio frames.");
    }
}

TEST(LoadAudio, RatesOutsideTheSupportedRangeAreRefused) {
    ScratchDir dir;
    ScratchDir temp;
    const ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string four_frames(16, '\0');
    for (const std::uint32_t rate : {1u, 1000u, 7999u, 768001u, 2147483647u}) {
        const std::string path = dir.file("rate" + std::to_string(rate) + ".wav");
        test::write_text(path, test::wav_bytes(rate, 2, 16, 1, four_frames));
        const EngineError error = failure_of([&] { load_audio(path); });
        EXPECT_EQ(error.kind(), "ValueError") << rate;
        EXPECT_EQ(error.message(), "The audio file '" + path + "' has a sample rate of " + std::to_string(rate) +
                                       " Hz; rates from 8000 to 768000 Hz are supported.");
        EXPECT_EQ(failure_of([&] { load_audio_trimmed(path, 0.1, 0.0); }).kind(), "ValueError") << rate;
    }
    for (const std::uint32_t rate : {8000u, 768000u}) {
        const std::string path = dir.file("edge" + std::to_string(rate) + ".wav");
        test::write_text(path, test::wav_bytes(rate, 2, 16, 1, four_frames));
        EXPECT_EQ(load_audio(path).sample_rate, static_cast<int>(rate));
    }
    // The decoder's output is judged the same way and named by the input it came from.
    const std::string decoded = dir.file("slow.data");
    test::write_text(decoded, test::wav_bytes(1000, 2, 16, 1, std::string(4000, '\0')));
    const EngineError error = failure_of([&] { load_audio(decoded); });
    EXPECT_EQ(error.kind(), "ValueError");
    EXPECT_EQ(error.message(), "The audio file '" + decoded + "' has a sample rate of 1000 Hz; rates from 8000 to "
                               "768000 Hz are supported.");
    EXPECT_TRUE(temp.entries().empty());
}

TEST(SelectedFrames, CountsWhatTheTrimsLeave) {
    struct Case {
        std::int64_t frames;
        double start_sec, end_sec;
        std::int64_t selected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 10 Hz a frame is 0.1 s; whole parts truncate (0.15 s is 1 frame, 0.26 s is 2).
    const std::vector<Case> cases = {
        {100, 0.0, 0.0, 100}, {100, 2.5, 0.0, 75}, {100, 0.15, 0.26, 97}, {100, 5.0, 5.0, 0},
        {100, 20.0, 0.0, 0},  {100, 0.0, 20.0, 0}, {100, -1.0, nan, 100},  {0, 0.0, 0.0, 0},
        {1, 0.0, 0.0, 1},     {100, 9.95, 0.0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selected_frames(c.frames, 10, c.start_sec, c.end_sec), c.selected)
            << c.frames << " " << c.start_sec << " " << c.end_sec;
}

TEST(TrimAudio, KeepsAtLeastOneFrame) {
    AudioBuffer audio(2, 10);
    for (std::size_t i = 0; i < 10; ++i) audio[0][i] = audio[1][i] = static_cast<double>(i);
    struct Case {
        double start_sec, end_sec;
        std::size_t first, count;
    };
    // At 10 Hz one frame is 0.1 s; values just above a whole frame count stay truncated.
    const std::vector<Case> cases = {
        {0.0, 0.0, 0, 10},   {0.8, 0.5, 8, 1},    {0.2, 0.3, 2, 5},   {0.25, 0.0, 2, 8},
        {-1.0, -1.0, 0, 10}, {5.0, 0.0, 9, 1},    {0.0, 5.0, 0, 1},   {0.5, 0.5, 5, 1},
        {std::numeric_limits<double>::infinity(), 0.0, 9, 1}, {std::numeric_limits<double>::quiet_NaN(), 0.0, 0, 10},
    };
    for (const Case& c : cases) {
        const AudioBuffer kept = trim_audio(audio, 10, c.start_sec, c.end_sec);
        ASSERT_EQ(kept.frames(), c.count) << c.start_sec << " " << c.end_sec;
        ASSERT_EQ(kept.channel_count(), 2u);
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(kept[1][i], static_cast<double>(c.first + i));

        const FrameRange range = trimmed_range(10, 10, c.start_sec, c.end_sec);
        EXPECT_EQ(range.first, static_cast<std::int64_t>(c.first)) << c.start_sec << " " << c.end_sec;
        EXPECT_EQ(range.end, static_cast<std::int64_t>(c.first + c.count)) << c.start_sec << " " << c.end_sec;

        AudioBuffer in_place = audio;
        trim_audio_in_place(in_place, 10, c.start_sec, c.end_sec);
        ASSERT_EQ(in_place.channel_count(), 2u);
        ASSERT_EQ(in_place.frames(), c.count) << c.start_sec << " " << c.end_sec;
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(in_place[0][i], static_cast<double>(c.first + i));
            EXPECT_EQ(in_place[1][i], static_cast<double>(c.first + i));
        }
    }
    EXPECT_TRUE(trim_audio(AudioBuffer(2, 0), 10, 1.0, 1.0).empty());
    AudioBuffer empty(2, 0);
    trim_audio_in_place(empty, 10, 1.0, 1.0);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(trimmed_range(0, 10, 1.0, 1.0).end, 0);
}

TEST(AudioRangeReader, RangesReadAsTheLoaderReadsThem) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int channels;
        int format;
    };
    const std::vector<Case> cases = {
        {"pcm24.wav", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24},   {"float.aiff", 2, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"pcm24.flac", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"mono16.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"three.wav", 3, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    constexpr int FRAMES = 5000;
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        test::write_sndfile(path, ramp(FRAMES, c.channels), c.channels, 8000, c.format);
        const LoadedAudio whole = load_audio(path);
        ASSERT_EQ(whole.audio.frames(), static_cast<std::size_t>(FRAMES)) << c.name;

        const std::unique_ptr<AudioRangeReader> reader = AudioRangeReader::open(path);
        ASSERT_NE(reader, nullptr) << c.name;
        const AudioRangeReader::Length length = reader->length();
        EXPECT_EQ(length.frames, FRAMES) << c.name;
        EXPECT_EQ(length.sample_rate, 8000) << c.name;
        const LoadedAudio again = reader->read_all();
        EXPECT_EQ(again.sample_rate, 8000);
        EXPECT_EQ(again.audio.channels, whole.audio.channels) << c.name;
        // Ranges in any order, a range from frame 0 after a later one included.
        for (const auto& [first, end] : std::vector<std::pair<int, int>>{{4000, 4500}, {0, 10}, {123, 5000}, {4999, 5000}}) {
            const LoadedAudio range = reader->read(first, end);
            ASSERT_EQ(range.audio.channel_count(), 2u);
            ASSERT_EQ(range.audio.frames(), static_cast<std::size_t>(end - first)) << c.name << " " << first;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const std::vector<double> expected(whole.audio[ch].begin() + first, whole.audio[ch].begin() + end);
                EXPECT_EQ(range.audio[ch], expected) << c.name << " " << first << " " << end;
            }
        }
    }
    // A stereo ramp read back at its hand values: frame i holds (i mod 1000 + 1) / 2048 + c / 4096.
    const std::unique_ptr<AudioRangeReader> reader = AudioRangeReader::open(dir.file("pcm24.flac"));
    const LoadedAudio range = reader->read(2998, 3001);
    EXPECT_EQ(range.audio[0], (std::vector<double>{999.0 / 2048.0, 1000.0 / 2048.0, 1.0 / 2048.0}));
    EXPECT_EQ(range.audio[1], (std::vector<double>{999.0 / 2048.0 + 1.0 / 4096.0, 1000.0 / 2048.0 + 1.0 / 4096.0,
                                                   1.0 / 2048.0 + 1.0 / 4096.0}));
}

TEST(AudioRangeReader, OnlyFilesThatReadExactlyByRangeAreOpened) {
    ScratchDir dir;
    const std::string ogg = dir.file("lossy.ogg");
    test::write_sndfile(ogg, ramp(4000, 2), 2, 8000, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const std::string text = dir.file("notes.wav");
    std::ofstream(text) << "not audio";
    const std::string mp3 = dir.file("tone.mp3");
    make_mp3(mp3);
    for (const std::string& path : {ogg, text, mp3, dir.file("missing.wav"), dir.path()}) {
        EXPECT_EQ(AudioRangeReader::open(path), nullptr) << path;
    }
}

TEST(AudioRangeReader, KeepsReadingTheFileItOpened) {
    // A file renamed over the input while it is open does not change what is read back.
    ScratchDir dir;
    const std::string path = dir.file("song.wav");
    test::write_sndfile(path, ramp(1000, 2), 2, 8000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::unique_ptr<AudioRangeReader> reader = AudioRangeReader::open(path);
    ASSERT_NE(reader, nullptr);
    const std::string other = dir.file("other.wav");
    test::write_sndfile(other, std::vector<double>(2000, 0.25), 2, 8000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::filesystem::rename(other, path);
    const LoadedAudio range = reader->read(10, 12);
    EXPECT_EQ(range.audio[0], (std::vector<double>{11.0 / 2048.0, 12.0 / 2048.0}));
    EXPECT_EQ(load_audio(path).audio[0][10], 0.25);
}

TEST(AudioRangeReader, LengthCountsTheFramesTheFileReallyHolds) {
    // A WAV cut short after it was written announces more frames than it holds: the length
    // is what reading the whole file gives, not the header's figure.
    ScratchDir dir;
    const std::string path = dir.file("cut.wav");
    test::write_sndfile(path, ramp(3000, 2), 2, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, size - 4 * 1000);  // 1000 stereo 16-bit frames fewer
    const std::unique_ptr<AudioRangeReader> reader = AudioRangeReader::open(path);
    ASSERT_NE(reader, nullptr);
    const std::int64_t frames = reader->length().frames;
    EXPECT_EQ(frames, 2000);
    EXPECT_EQ(frames, static_cast<std::int64_t>(reader->read_all().audio.frames()));
}

TEST(LoadAudioTrimmed, MatchesTrimmingTheWholeFile) {
    ScratchDir dir;
    // At 8192 Hz, trims written as hundredths of the file (frames / 8192 s) stay exact.
    constexpr int RATE = 8192;
    const auto frames_sec = [](double hundredths) { return hundredths * 100.0 / RATE; };
    const auto samples = ramp(1000, 2);
    const std::string native = dir.file("ramp.aiff");
    test::write_sndfile(native, samples, 2, RATE, SF_FORMAT_AIFF | SF_FORMAT_FLOAT);
    const std::string decoded = dir.file("ramp.data");
    test::write_sndfile(decoded, samples, 2, RATE, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    std::vector<std::pair<double, double>> trims;
    for (const auto& [start, end] : std::vector<std::pair<double, double>>{
             {0.0, 0.0}, {1.234, 0.0}, {0.0, 2.5}, {3.0, 4.0}, {-2.0, 1.0}, {6.0, 5.0}, {20.0, 0.0}, {9.99, 0.0}})
        trims.emplace_back(frames_sec(start), frames_sec(end));
    const std::vector<std::pair<double, double>> decoded_trims = {{frames_sec(1.234), frames_sec(0.5)},
                                                                  {frames_sec(6.0), frames_sec(5.0)}};
    for (const std::string& path : {native, decoded}) {
        const LoadedAudio whole = load_audio(path);
        for (const auto& [start_sec, end_sec] : (path == native ? trims : decoded_trims)) {
            const LoadedAudio trimmed = load_audio_trimmed(path, start_sec, end_sec);
            const AudioBuffer expected = trim_audio(whole.audio, RATE, start_sec, end_sec);
            EXPECT_EQ(trimmed.sample_rate, RATE);
            EXPECT_EQ(trimmed.audio[0], expected[0]) << path << " " << start_sec << " " << end_sec;
            EXPECT_EQ(trimmed.audio[1], expected[1]) << path << " " << start_sec << " " << end_sec;
        }
    }
    // Overlapping trims fall back to the whole file and keep the single frame at the start.
    const LoadedAudio one = load_audio_trimmed(native, frames_sec(6.0), frames_sec(5.0));
    ASSERT_EQ(one.audio.frames(), 1u);
    EXPECT_EQ(one.audio[0][0], samples[2 * 600]);
}

TEST(SaveAudio, RoundTripsEveryTypeAndSampleFormat) {
    ScratchDir dir;
    AudioBuffer audio(2, 70000);
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        audio[0][i] = 0.9 * std::sin(0.01 * static_cast<double>(i));
        audio[1][i] = -0.5 * std::cos(0.003 * static_cast<double>(i));
    }
    struct Case {
        std::string name;
        SampleFormat subtype;
        std::optional<FileType> type;
        int expected_format;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"a.wav", SampleFormat::PCM_24, std::nullopt, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0 / (1 << 23)},
        {"b.WAV", SampleFormat::PCM_16, std::nullopt, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / (1 << 15)},
        {"c.wav", SampleFormat::FLOAT, std::nullopt, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-7},
        {"d.aif", SampleFormat::PCM_24, std::nullopt, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0 / (1 << 23)},
        {"e.aiff", SampleFormat::PCM_16, std::nullopt, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.0 / (1 << 15)},
        {"f.flac", SampleFormat::PCM_24, std::nullopt, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / (1 << 23)},
        {"g.wav", SampleFormat::PCM_24, FileType::FLAC, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / (1 << 23)},
        {"h.out", SampleFormat::PCM_16, FileType::WAV, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / (1 << 15)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        save_audio(path, audio, 44100, c.subtype, c.type);
        const auto written = test::read_sndfile(path);
        EXPECT_EQ(written.info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expected_format) << c.name;
        EXPECT_EQ(written.info.samplerate, 44100);
        ASSERT_EQ(written.info.channels, 2);
        ASSERT_EQ(written.info.frames, 70000);
        for (std::size_t i = 0; i < audio.frames(); i += 997) {
            EXPECT_NEAR(written.interleaved[2 * i], audio[0][i], c.tolerance) << c.name << " " << i;
            EXPECT_NEAR(written.interleaved[2 * i + 1], audio[1][i], c.tolerance) << c.name << " " << i;
        }
    }
    // Mono buffers are written as one channel.
    save_audio(dir.file("mono.wav"), AudioBuffer(1, 5), 8000);
    EXPECT_EQ(test::read_sndfile(dir.file("mono.wav")).info.channels, 1);
}

TEST(SaveAudio, NonFiniteSamplesAreWrittenAsZeroWithoutTouchingTheCaller) {
    ScratchDir dir;
    AudioBuffer audio(2, 3);
    audio[0] = {std::numeric_limits<double>::infinity(), 0.5, -std::numeric_limits<double>::infinity()};
    audio[1] = {0.25, std::numeric_limits<double>::quiet_NaN(), -0.5};
    const AudioBuffer before = audio;
    for (SampleFormat subtype : {SampleFormat::FLOAT, SampleFormat::PCM_24}) {
        save_audio(dir.file("out.wav"), audio, 44100, subtype);
        EXPECT_EQ(test::read_sndfile(dir.file("out.wav")).interleaved,
                  (std::vector<double>{0.0, 0.25, 0.5, 0.0, 0.0, -0.5}));
    }
    EXPECT_TRUE(std::isinf(audio[0][0]));
    EXPECT_TRUE(std::isnan(audio[1][1]));
    EXPECT_EQ(audio[1][0], before[1][0]);
}

TEST(SaveAudio, IntegerFormatsClipInsteadOfWrapping) {
    ScratchDir dir;
    AudioBuffer audio(2, 4);
    audio[0] = {1.5, -1.5, 1.0, 4.0};
    audio[1] = {-1.0, 2.0, -3.0, 0.5};
    for (SampleFormat subtype : {SampleFormat::PCM_24, SampleFormat::PCM_16}) {
        const double top = subtype == SampleFormat::PCM_24 ? 8388607.0 / 8388608.0 : 32767.0 / 32768.0;
        save_audio(dir.file("loud.wav"), audio, 48000, subtype);
        const LoadedAudio loaded = load_audio(dir.file("loud.wav"));
        EXPECT_EQ(loaded.audio[0], (std::vector<double>{top, -1.0, top, top}));
        EXPECT_EQ(loaded.audio[1], (std::vector<double>{-1.0, top, -1.0, 0.5}));
    }
    // Float files keep values beyond full scale.
    save_audio(dir.file("loud_float.wav"), audio, 48000, SampleFormat::FLOAT);
    EXPECT_EQ(load_audio(dir.file("loud_float.wav")).audio[0][3], 4.0);
}

// The bytes libsndfile itself writes for `interleaved` in one call, clipping as the engine asks.
std::string one_call_wav_bytes(const std::string& path, const std::vector<double>& interleaved, int channels,
                               int subtype) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) return {};
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    EXPECT_EQ(sf_writef_double(file, interleaved.data(), frames), frames);
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SaveAudio, WavSamplesAreTheBytesOfOneLibsndfileWriteWhateverTheirLength) {
    // Lengths around the blocks the samples are converted and written in (2^15 and 2^19
    // frames); the samples take values on both sides of full scale and of the rounding steps
    // of both widths (k / 2^23 and k / 2^15, and half a step of 2^31 beside them).
    const std::vector<double> marks = {0.0,
                                       1.0,
                                       -1.0,
                                       1.0 - 1.0 / 2147483648.0,
                                       -1.0 - 1.0 / 2147483648.0,
                                       1.5,
                                       -2.0,
                                       1e300,
                                       -1e300,
                                       3.0 / 8388608.0,
                                       3.0 / 8388608.0 + 0.5 / 2147483648.0,
                                       -3.0 / 8388608.0 - 0.5 / 2147483648.0,
                                       -5.0 / 32768.0,
                                       -5.0 / 32768.0 + 0.5 / 2147483648.0,
                                       7.0 / 32768.0 - 0.5 / 2147483648.0};
    ScratchDir dir;
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    const std::pair<std::size_t, int> shapes[] = {
        {1, 1}, {32767, 2}, {32769, 1}, {(std::size_t{1} << 19) + (std::size_t{1} << 15) + 3, 1}};
    for (const auto& [frames, channels] : shapes) {
        std::vector<double> interleaved(frames * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < interleaved.size(); ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double uniform = static_cast<double>(state >> 11) / 9007199254740992.0;
            interleaved[i] = i % 7 == 0 ? marks[(i / 7) % marks.size()] : 2.4 * uniform - 1.2;
        }
        const AudioBuffer audio = planar(interleaved, channels);
        for (const auto& [subtype, format] :
             {std::pair{SampleFormat::PCM_24, SF_FORMAT_PCM_24}, std::pair{SampleFormat::PCM_16, SF_FORMAT_PCM_16}}) {
            const std::string reference = one_call_wav_bytes(dir.file("reference.wav"), interleaved, channels, format);
            save_audio(dir.file("saved.wav"), audio, 44100, subtype);
            std::ifstream in(dir.file("saved.wav"), std::ios::binary);
            const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ASSERT_GT(reference.size(), 44u);
            EXPECT_TRUE(saved == reference) << frames << " frames, " << channels << " channels, format " << format
                                            << ": " << saved.size() << " against " << reference.size() << " bytes";
        }
    }
}

TEST(SaveAudio, FailedWritesLeaveTheDestinationAndNoTemporaryFiles) {
    ScratchDir dir;
    AudioBuffer audio(2, 100);
    const std::string keep = dir.file("keep.wav");
    save_audio(keep, audio, 44100);
    const std::string original = test::read_text(keep);

    struct Case {
        std::string path;
        std::optional<FileType> type;
        std::string kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {dir.file("missing/out.wav"), std::nullopt, "FileNotFoundError",
         "[Errno 2] No such file or directory: '" + dir.file("missing/out.wav") + "'"},
        {dir.file("keep.mp3"), std::nullopt, "ValueError",
         "Cannot write audio files of type '.mp3' ('" + dir.file("keep.mp3") + "'): use .wav, .aif, .aiff, .flac or .ogg."},
        {dir.file("keep"), std::nullopt, "ValueError",
         "Cannot tell which audio file type to write for '" + dir.file("keep") +
             "': the name has no extension (use .wav, .aif, .aiff, .flac or .ogg)."},
        {dir.file("keep.ogg"), std::nullopt, "ValueError",
         "OGG files cannot hold PCM_24 samples ('" + dir.file("keep.ogg") + "')."},
        {keep, FileType::OGG, "ValueError", "OGG files cannot hold PCM_24 samples ('" + keep + "')."},
        {dir.path(), FileType::WAV, "IsADirectoryError", "[Errno 21] Is a directory: '" + dir.path() + "'"},
    };
    for (const Case& c : cases) {
        const EngineError error = failure_of([&] { save_audio(c.path, audio, 44100, SampleFormat::PCM_24, c.type); });
        EXPECT_EQ(error.kind(), c.kind) << c.path;
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.wav"}) << c.path;
        EXPECT_EQ(test::read_text(keep), original);
    }
}

TEST(SaveAudio, AWrittenFileReplacesTheDestinationOnlyWhenCommitted) {
    ScratchDir dir;
    const std::string keep = dir.file("keep.wav");
    save_audio(keep, AudioBuffer(2, 10), 44100);
    const std::string original = test::read_text(keep);
    const AudioBuffer audio = planar(ramp(3000, 2), 2);

    // Dropped uncommitted: the destination as it was, no temporary file left.
    { const WrittenAudio written = write_audio_uncommitted(keep, audio, 44100); }
    EXPECT_EQ(test::read_text(keep), original);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.wav"});

    // Written, still the old file until the commit; then the new samples.
    WrittenAudio written = write_audio_uncommitted(keep, audio, 44100);
    EXPECT_EQ(test::read_text(keep), original);
    EXPECT_EQ(dir.entries().size(), 2u);
    written.commit();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.wav"});
    EXPECT_EQ(load_audio(keep).audio.channels, audio.channels);

    // A refused destination fails in the first step, before anything is written.
    const EngineError error = failure_of([&] { write_audio_uncommitted(dir.file("keep.mp3"), audio, 44100); });
    EXPECT_EQ(error.kind(), "ValueError");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.wav"});
}

// The write says once that it queues no more pieces, in the converted form (one batch or
// several) and the encoded one, and writes the bytes save_audio writes; a write refused at
// once never says it.
TEST(WriteAudioUncommitted, SaysOnceThatItLeavesThePool) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int frames;
        SampleFormat format;
    };
    const Case cases[] = {{"one.wav", 1000, SampleFormat::PCM_16},
                          {"three.wav", (1 << 20) + 7, SampleFormat::PCM_24},
                          {"encoded.flac", 5000, SampleFormat::PCM_24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBuffer audio = planar(ramp(c.frames, 2), 2);
        int told = 0;
        WrittenAudio written =
            write_audio_uncommitted(dir.file(c.name), audio, 44100, c.format, std::nullopt, [&told] { ++told; });
        EXPECT_EQ(told, 1);
        written.commit();
        const std::string saved = dir.file(std::string("saved_") + c.name);
        save_audio(saved, audio, 44100, c.format);
        EXPECT_EQ(test::read_text(dir.file(c.name)), test::read_text(saved));
    }
    int told = 0;
    const EngineError error = failure_of([&] {
        write_audio_uncommitted(dir.file("refused.mp3"), planar(ramp(10, 2), 2), 44100, SampleFormat::PCM_24,
                                std::nullopt, [&told] { ++told; });
    });
    EXPECT_EQ(error.kind(), "ValueError");
    EXPECT_EQ(told, 0);
}

TEST(SaveAudio, EmptyAudioNeverReplacesAFile) {
    ScratchDir dir;
    const std::string keep = dir.file("keep.flac");
    save_audio(keep, AudioBuffer(2, 10), 44100);
    const std::string original = test::read_text(keep);
    for (const std::optional<FileType> type : {std::optional<FileType>(), std::optional<FileType>(FileType::WAV)}) {
        const EngineError error = failure_of([&] { save_audio(keep, AudioBuffer(2, 0), 44100, SampleFormat::PCM_24, type); });
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), "Cannot write audio without frames to '" + keep + "'.");
    }
    EXPECT_EQ(test::read_text(keep), original);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.flac"});
}

TEST(SaveAudio, ReplacesAnExistingFileKeepingItsPermissions) {
    ScratchDir dir;
    const std::string path = dir.file("out.wav");
    save_audio(path, AudioBuffer(2, 10), 44100);
    ::chmod(path.c_str(), 0640);
    AudioBuffer louder(2, 20);
    louder[0][0] = 0.5;
    save_audio(path, louder, 44100);
    EXPECT_EQ(load_audio(path).audio.frames(), 20u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.wav"});

    // A new file gets the ordinary permissions of the process (umask applied).
    const mode_t mask = ::umask(022);
    save_audio(dir.file("new.wav"), louder, 44100);
    ::umask(mask);
    ASSERT_EQ(::stat(dir.file("new.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(SaveAudio, WritesThroughASymbolicLink) {
    ScratchDir dir;
    const std::string target = dir.file("real.wav");
    save_audio(target, AudioBuffer(2, 10), 44100);
    std::filesystem::create_symlink(target, dir.file("link.wav"));
    save_audio(dir.file("link.wav"), AudioBuffer(2, 30), 44100);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.wav")));
    EXPECT_EQ(load_audio(target).audio.frames(), 30u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.wav", "real.wav"}));
}

// The superuser passes every permission check, so as root the writes run in a forked child that
// has dropped to the unprivileged "nobody" first; the failure comes back over a pipe.
TEST(SaveAudio, RefusedPermissionIsReported) {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);  // "nobody" may look in, not write
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    const std::string in_locked = locked + "/out.wav";
    const std::string read_only = dir.file("read_only.wav");
    save_audio(read_only, AudioBuffer(2, 10), 44100);
    ::chmod(read_only.c_str(), 0444);

    const std::vector<EngineError> errors = test::failures_without_privileges({
        [&] { save_audio(in_locked, AudioBuffer(2, 10), 44100); },
        [&] { save_audio(read_only, AudioBuffer(2, 20), 44100); },
    });
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].kind(), "PermissionError");
    EXPECT_EQ(errors[0].message(), "[Errno 13] Permission denied: '" + in_locked + "'");
    EXPECT_EQ(errors[1].kind(), "PermissionError");
    EXPECT_EQ(errors[1].message(), "[Errno 13] Permission denied: '" + read_only + "'");
    EXPECT_EQ(load_audio(read_only).audio.frames(), 10u);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"locked", "read_only.wav"}));
    ::chmod(locked.c_str(), 0700);
}

TEST(LoadAudio, DecoderTemporaryFilesAreRemovedOnEveryPath) {
    ScratchDir dir;
    ScratchDir temp;
    const ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string mp3 = dir.file("tone.mp3");
    make_mp3(mp3);

    EXPECT_GT(load_audio(mp3, 100, 200).audio.frames(), 0u);
    EXPECT_TRUE(temp.entries().empty());

    const std::string bad = dir.file("bad.mp3");
    test::write_text(bad, "not audio");
    const EngineError error = failure_of([&] { load_audio(bad); });
    EXPECT_EQ(error.kind(), "CalledProcessError");
    const std::string head = "Command '['ffmpeg', '-y', '-v', 'error', '-protocol_whitelist', 'file', '-i', 'file:" +
                             bad + "', '-acodec', 'pcm_f32le', '" + temp.path() + "/velmar_";
    EXPECT_EQ(error.message().rfind(head, 0), 0u) << error.message();
    const std::string tail = ".wav']' returned non-zero exit status 1.";
    ASSERT_GE(error.message().size(), tail.size());
    EXPECT_EQ(error.message().substr(error.message().size() - tail.size()), tail) << error.message();
    EXPECT_TRUE(temp.entries().empty());

    ScratchDir empty_path;
    const ScopedEnv no_decoder("PATH", empty_path.path());
    const EngineError missing = failure_of([&] { load_audio(mp3); });
    EXPECT_EQ(missing.kind(), "FileNotFoundError");
    EXPECT_EQ(missing.message(), "[Errno 2] No such file or directory: 'ffmpeg'");
    EXPECT_TRUE(temp.entries().empty());
}

}  // namespace
}  // namespace velmar::io
