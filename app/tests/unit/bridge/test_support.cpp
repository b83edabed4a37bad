#include "unit/bridge/test_support.h"

#include "bridge/child_environment.h"

#include <QByteArray>
#include <QtGlobal>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bridge/child_environment.h"
#include "bridge/child_process.h"

namespace velmar::bridge::test {

ScratchFolder::ScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/velmar-bridge-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entriesOf(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The variable is changed through Qt's own calls as well as under environmentLock(): a thread
// Qt starts reads its settings from the environment under Qt's lock, and the C library's setenv
// may move the array that read is walking.
namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        qputenv(name.c_str(), QByteArray(value->data(), static_cast<qsizetype>(value->size())));
    } else {
        qunsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // A model's worker may be copying the environment for a child right now.
    const std::lock_guard<std::mutex> held(environmentLock());
    if (qEnvironmentVariableIsSet(name_.c_str())) previous_ = qgetenv(name_.c_str()).toStdString();
    setVariable(name_, value);
}

ScopedEnv::~ScopedEnv() {
    const std::lock_guard<std::mutex> held(environmentLock());
    setVariable(name_, previous_);
}

void writeAudio(const std::string& path, int format, int sampleRate, int channels, long frames,
                const std::function<float(long, int)>& sample) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(std::string("cannot write test audio: ") + sf_strerror(nullptr));
    // Written a block at a time: libsndfile does not buffer, so a frame at a time was one system
    // call a frame (a ten-second song, eighty thousand). The samples are asked for in the same order.
    constexpr long BLOCK = 8192;
    std::vector<float> block(static_cast<std::size_t>(BLOCK * channels));
    for (long first = 0; first < frames; first += BLOCK) {
        const long count = std::min(BLOCK, frames - first);
        std::size_t at = 0;
        for (long i = first; i < first + count; ++i) {
            for (int c = 0; c < channels; ++c) block[at++] = sample(i, c);
        }
        if (sf_writef_float(file, block.data(), count) != count) {
            sf_close(file);
            throw std::runtime_error("cannot write test audio to " + path);
        }
    }
    sf_close(file);
}

float quietSine(long frame, int sampleRate) {
    return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame) / sampleRate));
}

AudioFacts readFacts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    sf_close(file);
    return {info.samplerate, info.channels, static_cast<long>(info.frames), info.format};
}

FakeReport readReport(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("the fake engine wrote no report at " + path);
    FakeReport report;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "arg") {
            report.args.push_back(value);
        } else if (key == "env") {
            const std::size_t equals = value.find('=');
            report.env.emplace(value.substr(0, equals), value.substr(equals + 1));
        } else if (key == "cwd") {
            report.cwd = value;
        } else if (key == "fd") {
            report.fds.push_back(std::stoi(value));
        } else if (key == "stderr") {
            report.stderrTarget = value;
        } else if (key == "sched") {
            report.sched = std::stoi(value);
        } else if (key == "nice") {
            report.nice = std::stoi(value);
        } else if (key == "pid") {
            report.pid = std::stoi(value);
        }
    }
    std::sort(report.fds.begin(), report.fds.end());
    return report;
}

std::string enginePath() { return VELMAR_ENGINE_PATH; }
std::string fakeEnginePath() { return VELMAR_FAKE_ENGINE_PATH; }

int runProgram(const std::string& program, const std::vector<std::string>& args) {
    ChildProcessSpec spec;
    spec.program = program;
    spec.arguments = args;
    spec.environment = currentEnvironment();
    spec.standardOutput = ChildStream::nullDevice();
    const ExitStatus status = ChildProcess::start(spec)->wait();
    return status.signalled ? -1 : status.code;
}

void makeDemoSong(const std::string& path, int seconds) {
    if (runProgram(VELMAR_DEMO_SONG_PATH, {path, "--seconds", std::to_string(seconds)}) != 0) {
        throw std::runtime_error("the demo-song tool failed");
    }
}

bool isUnreapedChild(int pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

}  // namespace velmar::bridge::test
