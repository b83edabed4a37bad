// Why the lossy loop exists: masters that sit exactly at their ceiling can go over it once a
// plain MP3 or AAC encode is decoded (app/bench/lossy_peak_bench.cpp prints by how much); through
// the loop they do not, by an independent 4x meter (ffmpeg's ebur128 filter), for three kinds of
// music.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "exporting/aac_encoder.h"
#include "exporting/codec_pcm.h"
#include "exporting/codec_pcm_stream.h"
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

// A corrected source reaches lame and ffmpeg through a FIFO as the copy is made (the loop's way
// for them); the files they make are byte for byte those made from the copy written out first.
TEST(LossyMusic, StreamedCorrectedSourcesEncodeToTheSameBytes) {
    test::ScratchFolder scratch;
    const ExportTools tools = ExportTools::installed();
    ASSERT_TRUE(tools.lame && tools.ffmpeg);
    const std::string master = scratch.file("rock.wav");
    test::writeMusicMaster(master, MusicKind::rock, 44100, 0.5, -1.0);
    constexpr float gainDB = -0.37f;
    writeCodecPCM(master, scratch.file("corrected.wav"), gainDB);
    const std::pair<const char*, LossyEncode> encoders[] = {
        {"mp3", [&](const std::string& from, const std::string& to) { encodeMP3Unchecked(from, to, {}, {}, tools); }},
        {"m4a", [&](const std::string& from, const std::string& to) { encodeAACUnchecked(from, to, {}, {}, tools); }},
    };
    for (const auto& [extension, encode] : encoders) {
        SCOPED_TRACE(extension);
        const std::string fromFile = scratch.file(std::string("file.") + extension);
        const std::string fromStream = scratch.file(std::string("stream.") + extension);
        encode(scratch.file("corrected.wav"), fromFile);
        const std::string fifo = scratch.file(std::string("stream-source-") + extension + ".wav");
        CodecPCMStream stream(master, fifo, gainDB, {});
        encode(fifo, fromStream);
        stream.finish();
        EXPECT_TRUE(test::readBytes(fromStream) == test::readBytes(fromFile));
        EXPECT_GT(test::readBytes(fromFile).size(), 1000u);
    }
}

}  // namespace lossy_music_test
}  // namespace velmar::exporting
