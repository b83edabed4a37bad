// velmar-demo-song end to end: the file it writes, its argument errors and write failures.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tested_programs.h"
#include "demo_song.h"

namespace demo_song_cli_test {

namespace fs = std::filesystem;

struct RunResult {
    int status;
    std::string err;
};

// Single-quoted for the shell.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out.append("'\\''");
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

class DemoSongCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmar-demo-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    RunResult run(const std::vector<std::string>& args) const {
        std::string cmd = quote(velmar::test::demo_song_program());
        for (const auto& a : args) {
            cmd.push_back(' ');
            cmd.append(quote(a));
        }
        const fs::path err_path = dir_ / "stderr.txt";
        cmd.append(" 2>").append(quote(err_path.string())).append(" </dev/null");
        const int status = std::system(cmd.c_str());
        std::ifstream in(err_path);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(err_path);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }

    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
        return out;
    }

    fs::path dir_;
};

TEST_F(DemoSongCli, WritesThe24BitStereoSong) {
    const fs::path out = dir_ / "song.wav";
    const RunResult r = run({out.string(), "--seconds", "1.5", "--rate=48000", "--seed", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entries(), std::vector<fs::path>{"song.wav"});  // no temporary file left

    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    ASSERT_EQ(info.frames, 72000);
    std::vector<double> read(static_cast<std::size_t>(2 * info.frames));
    EXPECT_EQ(sf_readf_double(file, read.data(), info.frames), info.frames);
    sf_close(file);

    // The same samples as the library gives, to 24-bit resolution.
    const auto song = velmar::demo::make_demo_song({1.5, 48000, 9});
    double worst = 0.0;
    for (std::size_t i = 0; i < song.frames(); ++i) {
        worst = std::max(worst, std::fabs(read[2 * i] - song[0][i]));
        worst = std::max(worst, std::fabs(read[2 * i + 1] - song[1][i]));
    }
    EXPECT_LE(worst, 1.0 / (1 << 23));
    // Files are readable by others like any new file (not left at mkstemp's 0600).
    EXPECT_NE(fs::status(out).permissions() & fs::perms::group_read, fs::perms::none);
}

TEST_F(DemoSongCli, DefaultsToThirtySecondsAt44100) {
    const fs::path out = dir_ / "default.wav";
    ASSERT_EQ(run({"--seed", "3", out.string()}).status, 0);
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, 30 * 44100);
}

TEST_F(DemoSongCli, BadArgumentsExitWithStatus2AndWriteNothing) {
    const std::string out = (dir_ / "x.wav").string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {out, "--seconds"},
        {out, "--seconds", "abc"},
        {out, "--seconds", "nan"},
        {out, "--seconds", "inf"},
        {out, "--seconds", "0"},
        {out, "--seconds", "-2"},
        {out, "--seconds", "0x10"},
        {out, "--seconds", "100000"},
        {out, "--rate", "44100.5"},
        {out, "--rate", "1000"},
        {out, "--rate", ""},
        {out, "--seed", "-1"},
        {out, "--seed", "4294967296"},
        {out, "--bitdepth", "16"},
        {out, out + "2"},
    };
    for (const auto& args : cases) {
        const RunResult r = run(args);
        std::string shown;
        for (const auto& a : args) shown += " [" + a + "]";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_NE(r.err.find("velmar-demo-song: error: "), std::string::npos) << shown << r.err;
        EXPECT_NE(r.err.find("usage: velmar-demo-song OUTPUT"), std::string::npos) << shown;
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(DemoSongCli, WriteFailureExitsWithStatus1AndLeavesNoFile) {
    // The destination folder does not exist.
    const RunResult missing = run({(dir_ / "no" / "song.wav").string(), "--seconds", "0.5"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(missing.err.empty());

    // The destination is a folder: the rename fails, the folder and its content survive and
    // the temporary file is removed.
    const fs::path folder = dir_ / "taken.wav";
    fs::create_directory(folder);
    std::ofstream(folder / "keep.txt") << "keep";
    const RunResult onto_folder = run({folder.string(), "--seconds", "0.5"});
    EXPECT_EQ(onto_folder.status, 1);
    EXPECT_TRUE(fs::is_regular_file(folder / "keep.txt"));
    EXPECT_EQ(entries(), std::vector<fs::path>{"taken.wav"});
}

}  // namespace
