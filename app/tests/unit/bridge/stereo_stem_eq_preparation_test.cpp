// The stem EQ preparation against the fake separation runtime: the command and environment it
// gets, the state built from its files, every way its report or files can be wrong, and
// cancelling before and during its run (the runtime's own children included).
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/stem_eq/stereo_stem_eq_preparation.h"
#include "model/records/file_url.h"
#include "model/source/stereo_stem_eq.h"
#include "test_support.h"

namespace velmar::bridge {
namespace stereo_stem_eq_preparation_test {

using test::ScratchFolder;
using test::ScopedEnv;
namespace fs = std::filesystem;

constexpr int RATE = 8000;
constexpr long FRAMES = 2000;
const std::string INVALID = "The prepared targets do not match this stereo song. Prepare Stem EQ again.";

float songSample(long frame, int channel) {
    // Distinct per channel and frame, never zero, so a swapped or shifted target shows.
    return static_cast<float>((frame % 97) + 1) / 128.0f * (channel == 0 ? 1.0f : -0.5f);
}

std::vector<float> readAll(const std::string& path, SF_INFO& info) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    if (file) {
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
    }
    return samples;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Fixture {
    ScratchFolder folder;
    std::string song = folder.file("song.wav");
    std::string helper = folder.file("helper.py");
    std::string directory = folder.file("cache/Velmar/StemEQ/prep");

    explicit Fixture(const std::string& directives = "") {
        test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_FLOAT, RATE, 2, FRAMES, songSample);
        std::ofstream(helper) << directives;
    }
    StemEqRuntimeLocator locator() const {
        StemEqRuntimeLocator found;
        found.runtime = VELMAR_FAKE_SEPARATION_RUNTIME_PATH;
        found.helper = helper;
        found.home = folder.path();
        return found;
    }
    model::StereoStemEQState prepare() {
        RenderProcessHandle handle;
        return StereoStemEQPreparation::prepare(song, directory, handle, locator());
    }
};

TEST(StereoStemEQPreparation, RunsTheRuntimeWithExactlyItsArgumentsAndCleanedEnvironment) {
    const ScopedEnv preload("LD_PRELOAD", std::string("/tmp/evil.so"));
    const ScopedEnv python("PYTHONPATH", std::string("/tmp/evil"));
    const ScopedEnv threads("OMP_NUM_THREADS", std::string("32"));
    Fixture f;
    const std::string record = f.folder.file("record.txt");
    std::ofstream(f.helper) << "record " << record << "\n";
    f.prepare();
    std::istringstream lines(readText(record));
    std::vector<std::string> arguments, environment;
    std::string line;
    bool inEnvironment = false;
    while (std::getline(lines, line)) {
        if (line == "--env--") {
            inEnvironment = true;
        } else {
            (inEnvironment ? environment : arguments).push_back(line);
        }
    }
    EXPECT_EQ(arguments, (std::vector<std::string>{"-I", f.helper, "--input", f.directory + "/Source.wav",
                                                   "--output-dir", f.directory}));
    auto has = [&](const std::string& entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    EXPECT_TRUE(has("PYINSTALLER_RESET_ENVIRONMENT=1"));
    EXPECT_TRUE(has("OMP_NUM_THREADS=4"));
    EXPECT_TRUE(has("MKL_NUM_THREADS=4"));
    EXPECT_TRUE(has("PYTORCH_ENABLE_MPS_FALLBACK=1"));
    EXPECT_TRUE(has("TORCH_HOME=" + f.folder.path() + "/.cache/torch"));
    for (const std::string& entry : environment) {
        EXPECT_NE(entry.rfind("LD_", 0), 0u) << entry;
        EXPECT_NE(entry.rfind("PYTHON", 0), 0u) << entry;
    }
    const std::string log = readText(f.directory + "/preparation.log");
    EXPECT_NE(log.find("fake separation: standard output"), std::string::npos);
    EXPECT_NE(log.find("fake separation: standard error"), std::string::npos);
}

TEST(StereoStemEQPreparation, BuildsFourFlatTargetsThatSumToTheSong) {
    Fixture f;
    const model::StereoStemEQState state = f.prepare();
    EXPECT_EQ(state.model, "htdemucs");
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.bypassedTargets.empty());
    ASSERT_EQ(state.sources.size(), 4u);
    const std::vector<std::string> names = {"Vocals", "Drums", "Bass", "Other"};
    const std::string prepared = fs::canonical(f.directory + "/Prepared Stems").string();
    SF_INFO songInfo{};
    const std::vector<float> song = readAll(f.directory + "/Source.wav", songInfo);
    EXPECT_EQ(songInfo.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> sum(song.size(), 0.0f);
    for (std::size_t i = 0; i < 4; ++i) {
        const model::Stem& stem = state.sources[i];
        EXPECT_EQ(stem.name, names[i]);
        EXPECT_EQ(stem.url, stem.sourceURL);
        EXPECT_EQ(fs::path(model::localFilePath(stem.url)).parent_path().string(), prepared);
        // Seven flat bands at the default stem frequencies.
        std::vector<double> freqs;
        for (const auto& band : stem.eq) {
            freqs.push_back(band.freq);
            EXPECT_EQ(band.gain, 0.0);
        }
        EXPECT_EQ(freqs, (std::vector<double>{30, 120, 350, 1200, 4000, 10000, 20000}));
        EXPECT_EQ(stem.gainDB, 0.0);
        SF_INFO info{};
        const std::vector<float> target = readAll(model::localFilePath(stem.url), info);
        ASSERT_EQ(target.size(), song.size());
        for (std::size_t s = 0; s < sum.size(); ++s) sum[s] += target[s];
    }
    EXPECT_NE(state.sources[0].id, state.sources[1].id);
    // The copy the runtime read is the song itself, and the four targets add up to it exactly.
    for (long frame = 0; frame < FRAMES; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            const auto s = static_cast<std::size_t>(frame * 2 + channel);
            ASSERT_EQ(song[s], songSample(frame, channel)) << frame;
            ASSERT_EQ(sum[s], song[s]) << frame;
        }
    }
}

TEST(StereoStemEQPreparation, RuntimeFailuresAndUntrustworthyResultsAreRefused) {
    struct Case {
        const char* directives;
        std::string expected;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"exit 3\n", "Could not prepare Stem EQ. Preparation stopped; your audio and settings are unchanged."},
        {"order drums,vocals,bass,other\n", INVALID},
        {"sum_db -119.9\n", INVALID},
        {"sum_db -120\n", ""},
        {"sum_db NaN\n", INVALID},
        {"place root\n", INVALID},
        {"place linkout\n", INVALID},
        {"place short\n", INVALID},
        {"place linkin\n", ""},
    };
    for (const Case& c : cases) {
        Fixture f(c.directives);
        std::string what;
        try {
            f.prepare();
        } catch (const std::exception& error) {
            what = error.what();
        }
        EXPECT_EQ(what, c.expected) << c.directives;
    }
}

TEST(StereoStemEQPreparation, RefusesWithoutRuntimeAndForLongOrMonoSongs) {
    Fixture f;
    RenderProcessHandle handle;
    StemEqRuntimeLocator none = f.locator();
    none.helper.reset();
    try {
        StereoStemEQPreparation::prepare(f.song, f.directory, handle, none);
        ADD_FAILURE() << "prepared without a helper";
    } catch (const model::StereoStemEQError& error) {
        EXPECT_EQ(error.kind(), model::StereoStemEQError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "Stem EQ preparation is not installed in this preview. The stereo EQ remains available.");
    }
    EXPECT_FALSE(fs::exists(f.directory));
    test::writeAudio(f.song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, RATE, 1, FRAMES, songSample);
    EXPECT_THROW(f.prepare(), model::StereoStemEQError);
    EXPECT_FALSE(fs::exists(f.directory + "/preparation.log"));
}

TEST(StereoStemEQPreparation, CancelBeforeTheCopyStartsNoRuntime) {
    Fixture f;
    RenderProcessHandle handle;
    handle.terminate();
    EXPECT_THROW(StereoStemEQPreparation::prepare(f.song, f.directory, handle, f.locator()), StereoStemEQCancelled);
    EXPECT_FALSE(fs::exists(f.directory + "/preparation.log"));
}

TEST(StereoStemEQPreparation, CancelDuringTheRunEndsTheRuntimeAndItsChildren) {
    Fixture f;
    const std::string fifo = f.folder.file("ready");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(f.helper) << "hang " << fifo << "\n";
    RenderProcessHandle handle;
    std::string what;
    std::thread worker([&] {
        try {
            StereoStemEQPreparation::prepare(f.song, f.directory, handle, f.locator());
        } catch (const std::exception& error) {
            what = error.what();
        }
    });
    pid_t grandchild = 0;
    {
        std::ifstream ready(fifo);  // opens once the runtime has forked its child
        ready >> grandchild;
    }
    ASSERT_GT(grandchild, 0);
    const int grandchildFd = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
    ASSERT_GE(grandchildFd, 0);
    handle.terminate();
    worker.join();
    EXPECT_EQ(what, "Could not prepare Stem EQ. Preparation stopped; your audio and settings are unchanged.");
    pollfd ended{grandchildFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "the runtime's own child outlived the cancel";
    ::close(grandchildFd);
}

TEST(StemEqRuntimeLocator, CountsTheRuntimeOnlyBesideItsCheckpoint) {
    ScratchFolder home;
    const std::string cache = home.file(".cache");
    const std::string interpreter = cache + "/Velmar/separation-prototype-venv/bin/python";
    const std::string checkpoint = home.file(".cache/torch/hub/checkpoints/955717e8-8726e21a.th");
    const std::string resources = home.file("share/velmar");
    EXPECT_FALSE(StemEqRuntimeLocator::find(home.path(), cache, {resources}).runtime);
    EXPECT_FALSE(StemEqRuntimeLocator::find(home.path(), cache, {resources}).helper);
    fs::create_directories(fs::path(interpreter).parent_path());
    std::ofstream(interpreter) << "#!/bin/false\n";
    fs::permissions(interpreter, fs::perms::owner_all);
    EXPECT_FALSE(StemEqRuntimeLocator::find(home.path(), cache, {resources}).runtime) << "no checkpoint";
    fs::create_directories(fs::path(checkpoint).parent_path());
    std::ofstream(checkpoint) << "weights";
    EXPECT_EQ(StemEqRuntimeLocator::find(home.path(), cache, {resources}).runtime, interpreter);
    fs::permissions(interpreter, fs::perms::owner_read | fs::perms::owner_write);
    if (::geteuid() != 0) {
        EXPECT_FALSE(StemEqRuntimeLocator::find(home.path(), cache, {resources}).runtime) << "not executable";
    }
    fs::create_directories(home.file("usr/StemEQ"));
    std::ofstream(home.file("usr/StemEQ/stem_eq_prepare.py")) << "";
    EXPECT_EQ(StemEqRuntimeLocator::find(home.path(), cache, {resources, home.file("usr")}).helper,
              home.file("usr/StemEQ/stem_eq_prepare.py"));
}

TEST(StemEqRuntimeLocator, TheShippedBuildWithAnEmptyHomeHasNoRuntime) {
    ScratchFolder home;
    const ScopedEnv homeVariable("HOME", home.path());
    const ScopedEnv cacheVariable("XDG_CACHE_HOME", std::nullopt);
    const StemEqRuntimeLocator installed = StemEqRuntimeLocator::installed();
    EXPECT_FALSE(installed.runtime);
    EXPECT_FALSE(installed.helper);
    RenderProcessHandle handle;
    try {
        StereoStemEQPreparation::prepare(home.file("song.wav"), newStereoStemEQPreparationFolder(), handle, installed);
        ADD_FAILURE() << "prepared without a runtime";
    } catch (const model::StereoStemEQError& error) {
        EXPECT_EQ(error.kind(), model::StereoStemEQError::Kind::unavailable);
    }
    EXPECT_FALSE(fs::exists(home.file(".cache/Velmar")));
}

TEST(StereoStemEQPreparation, LeftoversGoWithoutFollowingLinks) {
    ScratchFolder root;
    const std::string folder = root.file("StemEQ");
    const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    fs::create_directories(folder + "/" + uuid + "/Prepared Stems");
    std::ofstream(folder + "/" + uuid + "/Prepared Stems/vocals.wav") << "x";
    fs::create_directories(root.file("session/Stems"));
    std::ofstream(root.file("session/Stems/vocals.wav")) << "kept";
    fs::create_directory_symlink(root.file("session"), folder + "/7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    fs::create_directories(folder + "/notes");
    removeLeftoverStereoStemEQPreparations(folder);
    EXPECT_EQ(ScratchFolder::entriesOf(folder), std::vector<std::string>{"notes"});
    EXPECT_EQ(readText(root.file("session/Stems/vocals.wav")), "kept");
}

}  // namespace stereo_stem_eq_preparation_test
}  // namespace velmar::bridge
