#include "exporting/export_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "bridge/engine_error.h"

namespace velmar::exporting {
namespace export_error_test {

using model::ExportFormat;

TEST(ExportError, FormatLabelsAreTheNamesUsersRead) {
    const std::pair<ExportFormat, const char*> cases[] = {
        {ExportFormat::wav24, "24-bit WAV"},
        {ExportFormat::wav16, "16-bit WAV"},
        {ExportFormat::mp3High, "High Quality MP3"},
        {ExportFormat::aacHigh, "High Quality AAC"},
        {ExportFormat::flacHigh, "FLAC (Lossless)"},
    };
    for (const auto& [format, label] : cases) EXPECT_EQ(formatLabel(format), label);
}

TEST(ExportError, WrappingKeepsTheCodeAndPrefixesTheFormat) {
    const ExportError tool(2, "lame: could not open file\n");
    const ExportError wrapped = exportError(ExportFormat::wav16, tool);
    EXPECT_EQ(wrapped.code(), 2);
    EXPECT_EQ(wrapped.description(), "16-bit WAV export failed: lame: could not open file\n");
    EXPECT_STREQ(wrapped.what(), "16-bit WAV export failed: lame: could not open file\n");
}

TEST(ExportError, AnEncoderThatSaidNothingStillNamesTheFormat) {
    const ExportError wrapped = exportError(ExportFormat::mp3High, ExportError(143, ""));
    EXPECT_EQ(wrapped.code(), 143);
    EXPECT_EQ(wrapped.description(), "High Quality MP3 export failed: ");
}

TEST(ExportError, OtherErrorsGiveTheirOwnCodeOrOne) {
    const std::system_error disk(ENOSPC, std::generic_category(), "/music/song.wav");
    const ExportError fromSystem = exportError(ExportFormat::wav24, disk);
    EXPECT_EQ(fromSystem.code(), ENOSPC);
    EXPECT_EQ(fromSystem.description(), std::string("24-bit WAV export failed: ") + disk.what());

    const bridge::EngineError engine = bridge::EngineError::processFailed("ValueError: bad input");
    const ExportError fromEngine = exportError(ExportFormat::flacHigh, engine);
    EXPECT_EQ(fromEngine.code(), 1);
    EXPECT_EQ(fromEngine.description(), std::string("FLAC (Lossless) export failed: ") + engine.what());

    const ExportError fromOther = exportError(ExportFormat::aacHigh, std::runtime_error("odd"));
    EXPECT_EQ(fromOther.code(), 1);
    EXPECT_EQ(fromOther.description(), "High Quality AAC export failed: odd");
}

}  // namespace export_error_test
}  // namespace velmar::exporting
