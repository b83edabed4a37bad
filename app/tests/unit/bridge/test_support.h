#pragma once
// Shared helpers of the bridge tests: scratch folders, scoped environment variables, small
// audio files, the fake engine's report and the programs built in this tree.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmar::bridge::test {

// A fresh empty folder, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder that begin with `prefix`, sorted.
    std::vector<std::string> entries(const std::string& prefix = "") const { return entriesOf(path_, prefix); }
    static std::vector<std::string> entriesOf(const std::string& folder, const std::string& prefix = "");

private:
    std::string path_;
};

// Sets (or with nullopt removes) an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Writes a file through libsndfile; `format` is a full SF_FORMAT_* value. Sample i of
// channel c is sample(i, c).
void writeAudio(const std::string& path, int format, int sampleRate, int channels, long frames,
                const std::function<float(long, int)>& sample);

// A 0.5 s sine at 440 Hz, -6 dBFS, in every channel.
float quietSine(long frame, int sampleRate);

struct AudioFacts {
    int sampleRate = 0;
    int channels = 0;
    long frames = 0;
    int format = 0;
};
AudioFacts readFacts(const std::string& path);

// What the fake engine wrote about its start (see fake_engine.cpp).
struct FakeReport {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string cwd;
    std::vector<int> fds;
    std::string stderrTarget;
    int sched = -1;
    int nice = 0;
    int pid = -1;
};
FakeReport readReport(const std::string& path);

// The programs built in this tree.
std::string enginePath();
std::string fakeEnginePath();

// Writes the demo song of `seconds` to `path` with the demo-song tool.
void makeDemoSong(const std::string& path, int seconds);

// Runs a program to its end with its output discarded; returns its exit status.
int runProgram(const std::string& program, const std::vector<std::string>& args);

// True while the process `pid` is a child of this process that has not been reaped.
bool isUnreapedChild(int pid);

}  // namespace velmar::bridge::test
