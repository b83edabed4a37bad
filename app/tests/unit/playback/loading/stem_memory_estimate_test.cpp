// The memory estimate: resident and peak sizes by hand, the device-rate rule, saturation, the
// free-memory reading and the size text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "playback/loading/stem_memory_estimate.h"

namespace velmar::playback {
namespace stem_memory_estimate_test {

AudioFileFacts facts(const char* name, int64_t frames, double rate) { return {name, true, frames, rate}; }

TEST(StemMemoryEstimate, ResidentAndPeakByHand) {
    const SystemMemory memory{1000, 2000};
    // A: 1 s at 44.1 kHz, B: 2 s at 48 kHz, C unreadable; device at 48 kHz.
    const auto estimate = StemMemoryEstimate::estimate(
        {facts("a.wav", 44100, 44100.0), facts("b.wav", 96000, 48000.0), AudioFileFacts{"c.wav", false, 0, 0.0}},
        48000.0, memory);
    // resident: 1 s and 2 s at 48 kHz x 8 bytes, plus twice the longest (2 s).
    EXPECT_EQ(estimate.residentBytes, 384000u + 768000u + 2u * 768000u);
    // peak adds the largest decode buffer at the file's own rate: 96,000 frames x 8.
    EXPECT_EQ(estimate.peakBytes, estimate.residentBytes + 768000u);
    EXPECT_EQ(estimate.availableBytes, 1000u);
    EXPECT_EQ(estimate.physicalBytes, 2000u);
    ASSERT_EQ(estimate.unreadable.size(), 1u);
    EXPECT_EQ(estimate.unreadable[0], "c.wav");
}

TEST(StemMemoryEstimate, DeviceRatesAtOrBelow8000UseTheFileRate) {
    for (double device : {8000.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        const auto estimate = StemMemoryEstimate::estimate({facts("a.wav", 44100, 44100.0)}, device, SystemMemory{});
        EXPECT_EQ(estimate.residentBytes, 3u * 352800u) << device;
        EXPECT_EQ(estimate.peakBytes, 4u * 352800u) << device;
    }
}

TEST(StemMemoryEstimate, SumsSaturate) {
    const int64_t huge = std::numeric_limits<int64_t>::max();
    const auto estimate = StemMemoryEstimate::estimate({facts("a.wav", huge, 1.0), facts("b.wav", huge, 1.0)},
                                                       48000.0, SystemMemory{});
    EXPECT_EQ(estimate.peakBytes, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(estimate.residentBytes, std::numeric_limits<uint64_t>::max());
}

TEST(SystemMemory, AvailableComesFromMemAvailableElseHalfThePhysicalMemory) {
    char path[] = "/tmp/velmar-meminfo-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path);
        out << "MemTotal:       16000000 kB\nMemFree:          100 kB\nMemAvailable:    2048 kB\n";
    }
    SystemMemory memory = SystemMemory::read(path);
    EXPECT_EQ(memory.availableBytes, 2048u * 1024u);
    EXPECT_GT(memory.physicalBytes, 0u);
    {
        std::ofstream out(path);
        out << "MemTotal:       16000000 kB\nMemFree:          100 kB\n";
    }
    memory = SystemMemory::read(path);
    EXPECT_EQ(memory.availableBytes, memory.physicalBytes / 2);
    std::remove(path);
    EXPECT_GT(SystemMemory::read().availableBytes, 0u);
}

TEST(StemMemoryEstimate, SizeText) {
    const uint64_t gib = uint64_t{1} << 30, mib = uint64_t{1} << 20;
    EXPECT_EQ(StemMemoryEstimate::formatted(gib), "1.0 GB");
    EXPECT_EQ(StemMemoryEstimate::formatted(gib + gib / 2), "1.5 GB");
    EXPECT_EQ(StemMemoryEstimate::formatted(gib - 1), "1024 MB");
    EXPECT_EQ(StemMemoryEstimate::formatted(5 * mib), "5 MB");
    EXPECT_EQ(StemMemoryEstimate::formatted(0), "0 MB");
    EXPECT_EQ(StemMemoryEstimate::formatted(10 * gib + 3 * gib / 10), "10.3 GB");
}

TEST(StemMemoryEstimate, RefusalAndWarningTexts) {
    const uint64_t gib = uint64_t{1} << 30, mib = uint64_t{1} << 20;
    StemMemoryEstimate estimate;
    estimate.peakBytes = 3 * gib;
    estimate.availableBytes = 512 * mib;
    const std::string body =
        "This session would need about 3.0 GB of memory, and only 512 MB is free. It would spend its time "
        "swapping rather than playing.\n\nClose some applications, or master fewer or shorter stems at once. "
        "Velmar holds every stem decoded so trims are heard immediately, so the cost is the total length of the "
        "stems, not the length of the song.";
    EXPECT_EQ(estimate.refusalMessage(), body);
    estimate.unreadable = {"a.wav"};
    EXPECT_EQ(estimate.refusalMessage(),
              body + "\n\n(1 file could not be read and is not included in that figure: a.wav).");
    estimate.unreadable = {"a.wav", "b.aif"};
    EXPECT_EQ(estimate.refusalMessage(),
              body + "\n\n(2 files could not be read and are not included in that figure: a.wav, b.aif).");
    EXPECT_EQ(StemMemoryEstimate::refusalSummary(3 * gib, 512 * mib), "Needs 3.0 GB; 512 MB free.");
    EXPECT_EQ(StemMemoryEstimate::pressureWarning(2 * gib, 3 * gib),
              "This session holds about 2.0 GB of decoded audio, against 3.0 GB free. It will work, but expect "
              "the machine to feel slower under it. Closing other applications will help.");
}

}  // namespace
}  // namespace velmar::playback
