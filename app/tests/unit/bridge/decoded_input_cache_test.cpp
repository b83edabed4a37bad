// The decoded-input cache and the decoder behind it: which inputs pass unchanged, what a
// decode produces, the four-entry limit with deletion of evicted files, failures that leave
// nothing behind, cancellation, and concurrent callers.
#include "bridge/decoded_input_cache.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/audio_decode.h"
#include "bridge/engine_runner.h"
#include "bridge/input_file_check.h"
#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace decoded_input_cache_test {

constexpr const char* DECODE_PREFIX = "velmar_decode_";

class DecodedInputCacheTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    DecodedInputCache cache{temp};

    // A short file in a format libsndfile reads but the engine does not take directly.
    std::string compressedInput(const std::string& name, int rate = 22050, int channels = 2) {
        const std::string path = scratch.file(name);
        test::writeAudio(path, SF_FORMAT_AU | SF_FORMAT_PCM_16, rate, channels, rate / 10,
                         [rate](long i, int) { return test::quietSine(i, rate); });
        return path;
    }

    std::vector<std::string> decodedFiles() const { return test::ScratchFolder::entriesOf(temp.path(), DECODE_PREFIX); }

    std::string resolve(const std::string& input) { return cache.resolvedPath(input, EngineRunner::nativeExtensions()); }
};

TEST_F(DecodedInputCacheTest, NativeExtensionsPassUnchangedInAnyLetterCase) {
    for (const std::string name : {"a.wav", "b.WAV", "c.AiFf", "d.aif", "e.Flac", "f.OGG", "/no/such/folder/g.wav"}) {
        EXPECT_EQ(resolve(name), name);
    }
    EXPECT_TRUE(cache.inputs().empty());
    EXPECT_TRUE(decodedFiles().empty());
}

TEST_F(DecodedInputCacheTest, NodesTheEngineWouldWaitOnAreRefusedMissingFilesPass) {
    // A FIFO or a device would hold the engine or ffmpeg for good; a missing file is the
    // engine's to name.
    const std::string fifo = scratch.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoDecoded = scratch.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifoDecoded.c_str(), 0600), 0);
    std::filesystem::create_directories(scratch.file("folder.wav"));
    for (const std::string& refused : {fifo, fifoDecoded, std::string("/dev/zero"), scratch.file("folder.wav")}) {
        EXPECT_THROW(resolve(refused), InputFileError) << refused;
        EXPECT_THROW(AudioDecode::decodeToWAV(refused, temp), InputFileError) << refused;
    }
    EXPECT_EQ(resolve(scratch.file("gone.wav")), scratch.file("gone.wav"));
    EXPECT_TRUE(decodedFiles().empty());
}

TEST_F(DecodedInputCacheTest, TheOpenerOfAUsersFileNeverWaitsAndNamesWhatItRefuses) {
    const std::string fifo = scratch.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(scratch.file("folder.wav"));
    std::filesystem::create_symlink(scratch.file("gone.wav"), scratch.file("dangling.wav"));
    std::ofstream(scratch.file("empty.wav")).flush();
    std::ofstream(scratch.file("text.wav")) << "no audio in here";
    const std::string song = compressedInput("song.au");
    std::filesystem::create_symlink(song, scratch.file("link.au"));
    struct Case {
        std::string path;
        std::optional<InputFileProblem> problem;  // none: opened
        bool audio;                                // libsndfile reads it
    };
    const std::vector<Case> cases = {
        {fifo, InputFileProblem::notRegular, false},
        {"/dev/zero", InputFileProblem::notRegular, false},
        {scratch.file("folder.wav"), InputFileProblem::folder, false},
        {scratch.file("dangling.wav"), InputFileProblem::missing, false},
        {scratch.file("empty.wav"), InputFileProblem::empty, false},
        {scratch.file("text.wav"), std::nullopt, false},
        {song, std::nullopt, true},
        {scratch.file("link.au"), std::nullopt, true},  // a link to a song is that song
    };
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto descriptorsBefore = openDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InputFileProblem problem{};
        const int fd = openInputFile(c.path, &problem);
        if (c.problem) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(problem, *c.problem);
        } else {
            ASSERT_GE(fd, 0);
            // Reads wait again as reads of a file do, and no child inherits it.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        }
        SF_INFO info{};
        std::string sentence = "unchanged";
        SNDFILE* file = openInputSoundFile(c.path, info, &sentence);
        EXPECT_EQ(file != nullptr, c.audio);
        EXPECT_EQ(sentence, c.problem ? inputFileProblemText(*c.problem, c.path) : std::string());
        if (file != nullptr) {
            EXPECT_EQ(info.samplerate, 22050);
            EXPECT_EQ(info.frames, 2205);
            sf_close(file);
        } else if (!c.problem) {
            EXPECT_EQ(sf_error(nullptr), SF_ERR_UNRECOGNISED_FORMAT);
        }
    }
    // Every refusal and every failed read closed what it opened.
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST_F(DecodedInputCacheTest, ExtensionIsTakenFromTheFileNameOnly) {
    EXPECT_EQ(lowerCaseExtension("/music/x.wav/song.MP3"), "mp3");
    EXPECT_EQ(lowerCaseExtension("/music.wav/song"), "");
    EXPECT_EQ(lowerCaseExtension("/music/.wav"), "");
    EXPECT_EQ(lowerCaseExtension("song.tar.Wav"), "wav");
}

TEST_F(DecodedInputCacheTest, OtherInputsAreDecodedToFloatWavAtTheirOwnRate) {
    const std::string mono = compressedInput("mono.au", 44100, 1);
    const std::string decoded = resolve(mono);
    EXPECT_NE(decoded, mono);
    EXPECT_EQ(std::filesystem::path(decoded).parent_path(), temp.path());
    const test::AudioFacts facts = test::readFacts(decoded);
    EXPECT_EQ(facts.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(facts.sampleRate, 44100);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.frames, 4410);
    EXPECT_EQ(std::filesystem::status(decoded).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A hit returns the same file without decoding again.
    EXPECT_EQ(resolve(mono), decoded);
    EXPECT_EQ(decodedFiles().size(), 1u);
}

TEST_F(DecodedInputCacheTest, DecodedSamplesAreTheSourceSamples) {
    // 16-bit values read back as float are exact multiples of 1/32768.
    const std::string path = scratch.file("ramp.au");
    test::writeAudio(path, SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 2, 3000,
                     [](long i, int c) { return static_cast<float>((i % 200) - 100 + c) / 32768.0f; });
    const std::string decoded = resolve(path);
    SF_INFO info{};
    SNDFILE* file = sf_open(decoded.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    for (long i = 0; i < 3000; ++i) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(samples[static_cast<std::size_t>(i * 2 + c)], static_cast<float>((i % 200) - 100 + c) / 32768.0f);
        }
    }
}

TEST_F(DecodedInputCacheTest, FiveInputsKeepFourAndDeleteTheEvictedFile) {
    std::vector<std::string> inputs;
    std::vector<std::string> decoded;
    for (int i = 0; i < 5; ++i) {
        inputs.push_back(compressedInput("in" + std::to_string(i) + ".au"));
        decoded.push_back(resolve(inputs.back()));
    }
    EXPECT_EQ(cache.inputs(), (std::vector<std::string>{inputs[1], inputs[2], inputs[3], inputs[4]}));
    EXPECT_FALSE(std::filesystem::exists(decoded[0]));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(std::filesystem::exists(decoded[static_cast<std::size_t>(i)]));
    EXPECT_EQ(decodedFiles().size(), 4u);
}

TEST_F(DecodedInputCacheTest, UsingAnInputAgainKeepsItAndEvictsTheNextOldest) {
    std::vector<std::string> inputs;
    std::vector<std::string> decoded;
    for (int i = 0; i < 5; ++i) inputs.push_back(compressedInput("in" + std::to_string(i) + ".au"));
    for (int i = 0; i < 4; ++i) decoded.push_back(resolve(inputs[static_cast<std::size_t>(i)]));
    EXPECT_EQ(resolve(inputs[0]), decoded[0]);
    resolve(inputs[4]);
    EXPECT_EQ(cache.inputs(), (std::vector<std::string>{inputs[2], inputs[3], inputs[0], inputs[4]}));
    EXPECT_TRUE(std::filesystem::exists(decoded[0]));
    EXPECT_FALSE(std::filesystem::exists(decoded[1]));
}

TEST_F(DecodedInputCacheTest, DecodedFileDeletedBehindTheCachesBackIsDecodedAgain) {
    const std::string input = compressedInput("a.au");
    const std::string first = resolve(input);
    std::filesystem::remove(first);
    const std::string second = resolve(input);
    EXPECT_NE(second, first);
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(cache.inputs(), std::vector<std::string>{input});
}

TEST_F(DecodedInputCacheTest, ClearDeletesEveryFileAndTheNextRequestDecodesAgain) {
    const std::string input = compressedInput("a.au");
    const std::string first = resolve(input);
    resolve(compressedInput("b.au"));
    cache.clear();
    EXPECT_TRUE(cache.inputs().empty());
    EXPECT_TRUE(decodedFiles().empty());
    EXPECT_NE(resolve(input), first);
}

TEST_F(DecodedInputCacheTest, ReleasingTheCacheDeletesItsFiles) {
    {
        DecodedInputCache shortLived(temp);
        shortLived.resolvedPath(compressedInput("a.au"), EngineRunner::nativeExtensions());
        EXPECT_EQ(decodedFiles().size(), 1u);
    }
    EXPECT_TRUE(decodedFiles().empty());
}

TEST_F(DecodedInputCacheTest, FailedDecodeLeavesNoFileAndNoEntry) {
    const std::string notAudio = scratch.file("notes.mp3");
    { std::ofstream(notAudio) << "these are not audio frames, whatever the name says\n"; }
    try {
        resolve(notAudio);
        FAIL() << "text decoded as audio";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Could not decode audio: ", 0), 0u) << error.what();
        EXPECT_FALSE(error.text().empty());
    }
    EXPECT_THROW(resolve(scratch.file("missing.mp3")), AudioDecodeError);
    EXPECT_TRUE(decodedFiles().empty());
    EXPECT_TRUE(cache.inputs().empty());
}

TEST_F(DecodedInputCacheTest, FormatsLibsndfileCannotReadGoThroughTheDecoderProgram) {
    // An AAC file in an MPEG-4 container: made by ffmpeg here, read back only through ffmpeg.
    const std::string source = compressedInput("source.au", 48000, 2);
    const std::string m4a = scratch.file("song -i x.m4a");
    ASSERT_EQ(test::runProgram("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", source, "-c:a",
                                                   "aac", "file:" + m4a}),
              0);
    const std::string decoded = resolve(m4a);
    const test::AudioFacts facts = test::readFacts(decoded);
    EXPECT_EQ(facts.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    EXPECT_EQ(facts.sampleRate, 48000);
    EXPECT_EQ(facts.channels, 2);
    EXPECT_GT(facts.frames, 0);
    EXPECT_EQ(decodedFiles().size(), 1u);
}

TEST_F(DecodedInputCacheTest, CancelledDecodeLeavesNoFile) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(cache.resolvedPath(compressedInput("a.au"), EngineRunner::nativeExtensions(), stop.get_token()),
                 OperationCancelled);
    EXPECT_TRUE(decodedFiles().empty());
    EXPECT_TRUE(cache.inputs().empty());
}

TEST_F(DecodedInputCacheTest, ConcurrentCallersGetWorkingFilesAndLeaveOnlyTheEntriesOnDisk) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) inputs.push_back(compressedInput("in" + std::to_string(i) + ".au"));
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 12; ++round) {
                const std::string& input = inputs[static_cast<std::size_t>((t + round) % (round % 3 == 0 ? 2 : 6))];
                const std::string decoded = resolve(input);
                if (decoded.rfind(temp.path() + "/" + DECODE_PREFIX, 0) != 0) ++missing;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(missing.load(), 0);
    // Every file left on disk belongs to an entry, and there are at most four entries.
    const std::vector<std::string> held = cache.inputs();
    EXPECT_LE(held.size(), DecodedInputCache::CAPACITY);
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()).size(), held.size());
    std::set<std::string> entryFiles;
    for (const std::string& input : held) entryFiles.insert(std::filesystem::path(resolve(input)).filename().string());
    const std::vector<std::string> onDisk = decodedFiles();
    EXPECT_EQ(std::set<std::string>(onDisk.begin(), onDisk.end()), entryFiles);
}

}  // namespace
}  // namespace velmar::bridge
