// Why the lossy loop exists: masters that sit exactly at their ceiling can go over it once a
// plain MP3 or AAC encode is decoded (app/bench/lossy_peak_bench.cpp prints by how much); through
// the loop they do not, by an independent 4x meter (ffmpeg's ebur128 filter), for three kinds of
// music.
#include <gtest/gtest.h>

#include "exporting/lossy_export.h"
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

}  // namespace lossy_music_test
}  // namespace velmar::exporting
