// velmar-demo-song OUTPUT.wav [SECONDS] [RATE]: writes the demo song as a 24-bit WAV.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_song.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmar-demo-song OUTPUT.wav [SECONDS] [RATE]\n");
        return 2;
    }
    velmar::demo::DemoSongSettings settings;
    if (argc > 2) settings.duration_sec = std::atof(argv[2]);
    if (argc > 3) settings.sample_rate_hz = std::atoi(argv[3]);
    const auto song = velmar::demo::make_demo_song(settings);

    SF_INFO info{};
    info.samplerate = settings.sample_rate_hz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "velmar-demo-song: %s\n", sf_strerror(nullptr));
        return 1;
    }
    std::vector<double> interleaved(song.frames() * 2);
    for (std::size_t i = 0; i < song.frames(); ++i) {
        interleaved[2 * i] = song[0][i];
        interleaved[2 * i + 1] = song[1][i];
    }
    sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(song.frames()));
    sf_close(file);
    return 0;
}
