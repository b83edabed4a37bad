// Why the lossy loop exists: masters that sit exactly at their ceiling can go over it once a
// plain MP3 or AAC encode is decoded (app/bench/lossy_peak_bench.cpp prints by how much); through
// the loop they do not, by an independent 4x meter (ffmpeg's ebur128 filter), for three kinds of
// music.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "exporting/aac_encoder.h"
#include "exporting/file_true_peak.h"
#include "exporting/lossy_export.h"
#include "exporting/mp3_encoder.h"
#include "unit/exporting/export_test_support.h"
#include "unit/exporting/lossy_test_music.h"

namespace velmar::exporting {
namespace lossy_music_test {

using test::MusicKind;

TEST(LossyMusic, ExportsOfMastersAtTheCeilingDecodeWithNoOver) {
    test::ScratchFolder scratch;
    constexpr double ceiling = -1.0;
    const ExportTools tools = ExportTools::installed();
    ASSERT_TRUE(tools.lame && tools.ffmpeg);
    for (const MusicKind kind : {MusicKind::orchestral, MusicKind::rock, MusicKind::electronic}) {
        const std::string name = test::musicKindName(kind);
        SCOPED_TRACE(name);
        const std::string master = scratch.file(name + ".wav");
        test::writeMusicMaster(master, kind, 44100, 3.0, ceiling);
        const std::string mp3 = scratch.file(name + ".mp3");
        const std::string aac = scratch.file(name + ".m4a");
        encodeMP3(master, mp3, {}, static_cast<float>(ceiling), {}, {}, tools);
        encodeAAC(master, aac, {}, static_cast<float>(ceiling), {}, {}, tools);
        // The meter prints one decimal: -1.0 is at the ceiling, -0.9 over it.
        EXPECT_LE(test::ffmpegTruePeakDB(mp3), ceiling);
        EXPECT_LE(test::ffmpegTruePeakDB(aac), ceiling);
    }
}

// The corrected sources reach lame and ffmpeg through a FIFO as the copy is made; the files
// they make are byte for byte those made from the copies written out first. A master right at
// the ceiling goes over it once encoded, so both loops encode again from a corrected source.
TEST(LossyMusic, StreamedCorrectedSourcesEncodeToTheSameBytes) {
    test::ScratchFolder scratch;
    constexpr float ceiling = -1.0f;
    const ExportTools tools = ExportTools::installed();
    ASSERT_TRUE(tools.lame && tools.ffmpeg);
    const std::string master = scratch.file("rock.wav");
    test::writeMusicMaster(master, MusicKind::rock, 44100, 0.5, ceiling);
    const LossyMeasure measure = [&](const std::string& file) {
        return fileTruePeak(file, LOSSY_TRUE_PEAK_OVERSAMPLE, tools.ffmpeg);
    };
    const std::pair<const char*, LossyEncode> encoders[] = {
        {"mp3", [&](const std::string& from, const std::string& to) { encodeMP3Unchecked(from, to, {}, {}, tools); }},
        {"m4a", [&](const std::string& from, const std::string& to) { encodeAACUnchecked(from, to, {}, {}, tools); }},
    };
    for (const auto& [extension, encode] : encoders) {
        SCOPED_TRACE(extension);
        int encodes = 0;
        const LossyEncode counted = [&, &encode = encode](const std::string& from, const std::string& to) {
            ++encodes;
            encode(from, to);
        };
        const std::string fromFile = scratch.file(std::string("file.") + extension);
        const std::string fromStream = scratch.file(std::string("stream.") + extension);
        verifyLossyExport(master, fromFile, ceiling, counted, measure, {}, LossySourceKind::file);
        const int fileEncodes = encodes;
        encodes = 0;
        verifyLossyExport(master, fromStream, ceiling, counted, measure, {}, LossySourceKind::stream);
        EXPECT_GE(fileEncodes, 2);
        EXPECT_EQ(encodes, fileEncodes);
        EXPECT_EQ(test::readBytes(fromStream), test::readBytes(fromFile));
    }
}

}  // namespace lossy_music_test
}  // namespace velmar::exporting
