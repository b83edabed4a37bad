#include "model/processing/setting_enums.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/source/repair_history_entry.h"

namespace velmar::model {
namespace setting_enums_test {

// A repair history entry whose tool word is `toolWord`; the record that holds a RepairTool.
Json entryWithTool(const Json& toolWord) {
    Json json = parseJson(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","amount":0.5,"regionStart":1,)"
                          R"("regionEnd":2,"date":700000000})");
    json["tool"] = toolWord;
    return json;
}

TEST(RepairTool, OnlyTheExactStoredWordReads) {
    EXPECT_EQ(fromJson<RepairHistoryEntry>(entryWithTool("deClick")).tool, RepairTool::deClick);
    EXPECT_EQ(fromJson<RepairHistoryEntry>(entryWithTool("unCompress")).tool, RepairTool::unCompress);
    for (const char* wrong : {"DeClick", "declick", "de-click", "DECLICK", "uncompress", "deClick "}) {
        EXPECT_THROW(fromJson<RepairHistoryEntry>(entryWithTool(wrong)), DecodeError) << wrong;
        EXPECT_FALSE(fromWord<RepairTool>(wrong)) << wrong;
    }
}

TEST(RepairTool, EngineWordsTitlesAndDescriptions) {
    struct Case {
        RepairTool tool;
        const char* stored;
        const char* engine;
        const char* title;
    };
    const Case cases[] = {
        {RepairTool::deCrackle, "deCrackle", "de-crackle", "DE-CRACKLE"},
        {RepairTool::spectral, "spectral", "spectral", "SPECTRAL REPAIR"},
        {RepairTool::mouthClick, "mouthClick", "mouth-click", "MOUTH DE-CLICK"},
        {RepairTool::transientReconstruct, "transientReconstruct", "transient-reconstruct",
         "TRANSIENT RECONSTRUCTION"},
        {RepairTool::unCompress, "unCompress", "uncompress", "UNCOMPRESS"},
        {RepairTool::alignment, "alignment", "alignment", "ALIGNMENT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(word(c.tool), c.stored);
        EXPECT_EQ(id(c.tool), c.stored);
        EXPECT_EQ(engineToken(c.tool), c.engine);
        EXPECT_EQ(title(c.tool), c.title);
    }
    EXPECT_EQ(repairDescription(RepairTool::dropout), "Reconnect short digital gaps.");
    EXPECT_EQ(repairDescription(RepairTool::deClip), "Rebuild damaged, flat-topped peaks.");
    EXPECT_EQ(allCases<RepairTool>().size(), 13u);
}

TEST(RepairTool, RegionToolsAreTheNineInCaseOrder) {
    const std::vector<RepairTool> expected = {
        RepairTool::deCrackle, RepairTool::deClick, RepairTool::deHum,      RepairTool::deClip,   RepairTool::deNoise,
        RepairTool::spectral,  RepairTool::dropout, RepairTool::mouthClick, RepairTool::deReverb,
    };
    EXPECT_EQ(regionTools(), expected);
}

TEST(ExportFormat, FileNamesEndWithTheFormatsSuffixAndExtension) {
    struct Case {
        ExportFormat format;
        const char* name;
    };
    const Case cases[] = {
        {ExportFormat::wav24, "Song_24bit.wav"},   {ExportFormat::wav16, "Song_16bit.wav"},
        {ExportFormat::mp3High, "Song_320.mp3"},   {ExportFormat::aacHigh, "Song_256.m4a"},
        {ExportFormat::flacHigh, "Song_lossless.flac"},
    };
    for (const Case& c : cases) EXPECT_EQ(outputFilename(c.format, "Song"), c.name);
    EXPECT_EQ(outputFilename(ExportFormat::aacHigh, ""), "_256.m4a");
    // The base name is used unchanged.
    EXPECT_EQ(outputFilename(ExportFormat::wav16, " my.mix/ "), " my.mix/ _16bit.wav");
    EXPECT_FALSE(EnumWords<ExportFormat>::json);
    EXPECT_FALSE(EnumWords<AuditionTarget>::json);
}

TEST(SettingEnumerations, CasesAndWordsInOrder) {
    const auto words = [](auto cases) {
        std::vector<std::string> out;
        for (auto c : cases) out.emplace_back(word(c));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(words(allCases<ExportSampleRate>()), (V{"source", "hz44100", "hz48000", "hz88200", "hz96000"}));
    EXPECT_EQ(words(allCases<DitherMode>()), (V{"off", "gentle", "shaped"}));
    EXPECT_EQ(words(allCases<LimiterArchitecture>()), (V{"classic", "adaptive"}));
    EXPECT_EQ(words(allCases<LimiterReleaseStyle>()), (V{"clean", "punchy", "smooth"}));
    EXPECT_EQ(words(allCases<LowEndResponse>()), (V{"tight", "natural", "smooth"}));
    EXPECT_EQ(words(allCases<MonitorMode>()), (V{"stereo", "mono", "mid", "side"}));
    EXPECT_EQ(words(allCases<OutputChannelMute>()), (V{"none", "left", "right"}));
    EXPECT_EQ(words(allCases<PlaybackSource>()), (V{"original", "mastered", "reference"}));
    EXPECT_EQ(words(allCases<VisualQualityMode>()), (V{"eco", "standard", "high"}));
    EXPECT_EQ(words(allCases<AuditionTarget>()),
              (V{"none", "tone", "dynamicEQ", "color", "smoothness", "clarity", "staticCuts", "air", "compressionOne",
                 "compressionTwo", "bassControl", "impact", "stereo", "limiter"}));
    EXPECT_EQ(words(allCases<RepairTab>()), (V{"restore", "artifacts", "uncompress", "source"}));
    EXPECT_EQ(words(allCases<ArtifactRepairDepth>()), (V{"gentle", "balanced", "deep"}));
    EXPECT_EQ(words(allCases<DeHumBaseMode>()), (V{"adaptive", "hz50", "hz60", "custom"}));
    EXPECT_EQ(words(allCases<ReleaseCheckSeverity>()), (V{"pass", "warn", "fail"}));
    EXPECT_EQ(words(allCases<ExportFormat>()), (V{"wav24", "wav16", "mp3High", "aacHigh", "flacHigh"}));
}

TEST(ExportSampleRate, StoredWithTheHzPrefixOnly) {
    EXPECT_EQ(decode<ExportSampleRate>(R"("hz48000")"), ExportSampleRate::hz48000);
    EXPECT_THROW(decode<ExportSampleRate>("48000"), DecodeError);
    EXPECT_THROW(decode<ExportSampleRate>(R"("48000")"), DecodeError);
    EXPECT_THROW(decode<std::vector<ExportSampleRate>>(R"(["source",48000])"), DecodeError);
    EXPECT_EQ(encode(ExportSampleRate::hz44100), R"("hz44100")");
}

TEST(ExportMetadata, AllSevenKeysRequiredAndAlwaysWritten) {
    const std::string full =
        R"({"title":"","artist":"A","album":"","trackNumber":"3","year":"","genre":"","isrc":""})";
    const ExportMetadata metadata = decode<ExportMetadata>(full);
    EXPECT_EQ(metadata.artist, "A");
    EXPECT_EQ(encode(metadata), full);

    Json missing = parseJson(full);
    missing.erase("isrc");
    EXPECT_THROW(fromJson<ExportMetadata>(missing), DecodeError);
    Json number = parseJson(full);
    number["year"] = 2024;
    EXPECT_THROW(fromJson<ExportMetadata>(number), DecodeError);
}

TEST(ExportMetadata, EmptyOnlyWhenEveryTextHasLengthZero) {
    ExportMetadata metadata;
    EXPECT_TRUE(metadata.isEmpty());
    metadata.year = " ";
    EXPECT_FALSE(metadata.isEmpty());
    metadata = ExportMetadata{};
    metadata.isrc = "X";
    EXPECT_FALSE(metadata.isEmpty());
}

TEST(ReleaseCheckItem, IdentityIsTitleThenMessage) {
    const ReleaseCheckItem item{ReleaseCheckSeverity::warn, "Peak", "Above -1 dBTP"};
    EXPECT_EQ(item.id(), "PeakAbove -1 dBTP");
}

}  // namespace
}  // namespace velmar::model
