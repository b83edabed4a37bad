// Called as the separation interpreter: -I <helper> --input <song> --output-dir <folder>.
// The helper file holds one directive a line ("<word> <value>"); without any, the run succeeds:
// four targets in "<folder>/Prepared Stems" that sum to the input exactly (halves, quarters and
// eighths of it are exact in floating point), and a report naming them.
//   record <path>    write the arguments, then "--env--" and the environment, to <path>
//   exit <code>      end at once with <code>
//   order <a,b,c,d>  the report's order and the entries' sources
//   sum_db <token>   the sum error, written as is (-119.9, NaN)
//   place <how>      root: the vocals lie in the output folder itself; linkout: the vocals in
//                    "Prepared Stems" link to a file elsewhere; linkin: the report names a link
//                    elsewhere that resolves into "Prepared Stems"; short: the vocals lack a frame
//   hang <fifo>      fork a grandchild, write its pid and a newline to <fifo>, then wait forever
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) parts.push_back(part);
    return parts;
}

bool writeTarget(const std::string& path, const std::vector<float>& samples, sf_count_t frames, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::cout << "fake separation: standard output" << std::endl;
    std::cerr << "fake separation: standard error" << std::endl;
    if (argc != 7 || std::string(argv[1]) != "-I" || std::string(argv[3]) != "--input" ||
        std::string(argv[5]) != "--output-dir") {
        std::cerr << "usage: -I <helper> --input <song> --output-dir <folder>" << std::endl;
        return 64;
    }
    const std::string helper = argv[2], input = argv[4], output = argv[6];
    std::map<std::string, std::string> directives;
    std::ifstream script(helper);
    if (!script) return 65;
    std::string line;
    while (std::getline(script, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos) directives[line.substr(0, space)] = line.substr(space + 1);
    }
    if (directives.count("record")) {
        std::ofstream record(directives["record"]);
        for (int i = 1; i < argc; ++i) record << argv[i] << "\n";
        record << "--env--\n";
        for (char** entry = environ; *entry; ++entry) record << *entry << "\n";
    }
    if (directives.count("exit")) return std::atoi(directives["exit"].c_str());
    if (directives.count("hang")) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            for (;;) pause();
        }
        {
            std::ofstream fifo(directives["hang"]);
            fifo << grandchild << "\n";
        }
        for (;;) pause();
    }

    SF_INFO info{};
    SNDFILE* song = sf_open(input.c_str(), SFM_READ, &info);
    if (!song || info.channels != 2) return 66;
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
    if (sf_readf_float(song, samples.data(), info.frames) != info.frames) return 66;
    sf_close(song);

    const std::string prepared = output + "/Prepared Stems";
    ::mkdir(prepared.c_str(), 0755);
    const std::vector<std::string> order = split(directives.count("order") ? directives["order"] : "vocals,drums,bass,other");
    const std::string place = directives.count("place") ? directives["place"] : "";
    const std::vector<double> shares = {0.5, 0.25, 0.125};
    std::vector<std::string> files;
    std::vector<float> rest = samples;
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::vector<float> part(samples.size());
        for (std::size_t s = 0; s < samples.size(); ++s) {
            part[s] = i < shares.size() ? static_cast<float>(samples[s] * shares[i]) : rest[s];
            if (i < shares.size()) rest[s] -= part[s];
        }
        sf_count_t frames = info.frames;
        std::string path = prepared + "/" + order[i] + ".wav";
        if (i == 0 && place == "root") path = output + "/" + order[i] + ".wav";
        if (i == 0 && place == "short") frames -= 1;
        if (i == 0 && place == "linkout") {
            const std::string elsewhere = output + "/elsewhere";
            ::mkdir(elsewhere.c_str(), 0755);
            if (!writeTarget(elsewhere + "/" + order[i] + ".wav", part, frames, info.samplerate)) return 67;
            if (::symlink((elsewhere + "/" + order[i] + ".wav").c_str(), path.c_str()) != 0) return 67;
        } else if (!writeTarget(path, part, frames, info.samplerate)) {
            return 67;
        }
        if (i == 0 && place == "linkin") {
            const std::string links = output + "/links";
            ::mkdir(links.c_str(), 0755);
            const std::string link = links + "/" + order[i] + ".wav";
            if (::symlink(path.c_str(), link.c_str()) != 0) return 67;
            path = link;
        }
        files.push_back(path);
    }
    std::ofstream report(output + "/stem-eq-preparation.json");
    report << "{\"source_order\": [";
    for (std::size_t i = 0; i < order.size(); ++i) report << (i ? ", " : "") << "\"" << order[i] << "\"";
    report << "], \"neutral_sum_error_relative_db\": " << (directives.count("sum_db") ? directives["sum_db"] : "-200")
           << ", \"stems\": [";
    for (std::size_t i = 0; i < order.size(); ++i) {
        report << (i ? ", " : "") << "{\"source\": \"" << order[i] << "\", \"file\": \"" << files[i] << "\"}";
    }
    report << "], \"model\": \"htdemucs\"}\n";
    return report ? 0 : 68;
}
