// Every format end to end with the real programs: the deliverable lands under its name with the
// permissions of an ordinary saved file, and nothing else is left in its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "exporting/aac_encoder.h"
#include "exporting/export_placement.h"
#include "exporting/flac_encoder.h"
#include "exporting/mp3_encoder.h"
#include "exporting/wav16_encoder.h"
#include "model/processing/setting_enums.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace export_delivery_test {

using model::ExportFormat;

void exportAs(ExportFormat format, const std::string& render, const std::string& destination) {
    ExportTools tools;
    tools.lame = lameExecutableURL("", SYSTEM_LAME_PATHS);
    tools.ffmpeg = test::ffmpegPath();
    model::ExportMetadata metadata;
    metadata.title = "Song";
    const bridge::EngineRunner engine(test::enginePath(), bridge::PrivateTempFolder::forCurrentUser());
    switch (format) {
        case ExportFormat::wav24: return copyExportAtomically(render, destination, "wav");
        case ExportFormat::wav16: return encodeWAV16(render, destination, model::DitherMode::gentle);
        case ExportFormat::mp3High: return encodeMP3Unchecked(render, destination, metadata, {}, tools);
        case ExportFormat::aacHigh: return encodeAACUnchecked(render, destination, metadata, {}, tools);
        case ExportFormat::flacHigh: return encodeFLAC(render, destination, &engine);
    }
}

TEST(ExportDelivery, EveryFormatIsDeliveredWithTheUmasksPermissions) {
    test::ScratchFolder scratch;
    const test::ScopedUmask mask(022);
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);  // 0600, as renders are
    for (const ExportFormat format : {ExportFormat::wav24, ExportFormat::wav16, ExportFormat::mp3High,
                                      ExportFormat::aacHigh, ExportFormat::flacHigh}) {
        SCOPED_TRACE(std::string(model::word(format)));
        const std::string name = model::outputFilename(format, "song");
        const std::string destination = scratch.file("exports/" + name);
        // An older export of the same name, private, is replaced by an ordinary file.
        if (format == ExportFormat::mp3High) {
            test::writeBytes(destination, "old");
            ::chmod(destination.c_str(), 0600);
        }
        exportAs(format, render, destination);
        EXPECT_EQ(test::modeOf(destination), 0644);
        EXPECT_GT(test::readBytes(destination).size(), 1000u);
    }
    EXPECT_EQ(scratch.entries(scratch.file("exports")),
              (std::vector<std::string>{"song_16bit.wav", "song_24bit.wav", "song_256.m4a", "song_320.mp3",
                                        "song_lossless.flac"}));
}

}  // namespace export_delivery_test
}  // namespace velmar::exporting
