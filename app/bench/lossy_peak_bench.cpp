// velmar-lossy-peak-bench [seconds]: generated masters of three kinds of music, each set to a
// true peak of exactly -1.0 dBTP, exported as MP3 (lame, 320 kbit/s) and AAC (ffmpeg, 256 kbit/s)
// once plainly and once through the lossy true-peak loop; prints each decoded file's true peak by
// ffmpeg's ebur128 filter (an independent 4x meter) and the loop's cost in loudness.
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>

#include "bench_usage.h"
#include "exporting/aac_encoder.h"
#include "exporting/lossy_export.h"
#include "exporting/mp3_encoder.h"
#include "unit/exporting/export_test_support.h"
#include "unit/exporting/lossy_test_music.h"

int main(int argc, char** argv) {
    using namespace velmar::exporting;
    constexpr const char* USAGE =
        "usage: velmar-lossy-peak-bench [SECONDS]\n"
        "  SECONDS  length of each generated master (default 20)\n"
        "Prints the decoded true peak (dBTP) of MP3 and AAC exports, plain and through the true-peak loop, and\n"
        "the loop's cost in loudness (LU); needs lame and ffmpeg.\n";
    if (velmar::bench::printUsageIfAsked(argc, argv, USAGE)) return 0;
    double seconds = 20.0;
    if (argc > 1 && !velmar::bench::numberArgument(argv[1], USAGE, seconds)) return 2;
    const ExportTools tools = ExportTools::installed();
    if (!tools.lame || !tools.ffmpeg) {
        std::cerr << "needs lame and ffmpeg\n";
        return 1;
    }
    test::ScratchFolder scratch;
    std::cout << std::fixed << std::setprecision(1) << "ceiling -1.0 dBTP, " << seconds
              << " s masters; true peak of the decoded export (ffmpeg ebur128, dBTP)\n"
              << "kind         master   plain MP3  loop MP3   plain AAC  loop AAC\n";
    for (const test::MusicKind kind : {test::MusicKind::orchestral, test::MusicKind::rock, test::MusicKind::electronic}) {
        const std::string name = test::musicKindName(kind);
        const std::string master = scratch.file(name + ".wav");
        test::writeMusicMaster(master, kind, 44100, seconds, -1.0);
        encodeMP3Unchecked(master, scratch.file(name + "-plain.mp3"), {}, {}, tools);
        encodeAACUnchecked(master, scratch.file(name + "-plain.m4a"), {}, {}, tools);
        encodeMP3(master, scratch.file(name + ".mp3"), {}, -1.0f, {}, {}, tools);
        encodeAAC(master, scratch.file(name + ".m4a"), {}, -1.0f, {}, {}, tools);
        std::cout << std::left << std::setw(12) << name << std::right;
        for (const char* file : {".wav", "-plain.mp3", ".mp3", "-plain.m4a", ".m4a"}) {
            std::cout << std::setw(8) << test::ffmpegTruePeakDB(scratch.file(name + file)) << "   ";
        }
        std::cout << "\n";
    }
    return 0;
}
