#pragma once
// The closed choices the settings are made of, with the export file names, the repair tools'
// engine words, titles and descriptions, the export tags and a release-check result line.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

// One deliverable file format: 24-bit WAV, 16-bit WAV, MP3, AAC in an .m4a file, FLAC. Never stored.
VELMAR_WORD_ENUM(ExportFormat, false, wav24, wav16, mp3High, aacHigh, flacHigh);
// Sample rate of exported files: the source's own rate or a fixed rate ("hz44100", never a bare number).
VELMAR_WORD_ENUM(ExportSampleRate, true, source, hz44100, hz48000, hz88200, hz96000);
// The fixed rate in Hz; 0 for `source`, whose rate is the song's own.
constexpr int sampleRateHz(ExportSampleRate rate) {
    switch (rate) {
    case ExportSampleRate::hz44100: return 44100;
    case ExportSampleRate::hz48000: return 48000;
    case ExportSampleRate::hz88200: return 88200;
    case ExportSampleRate::hz96000: return 96000;
    case ExportSampleRate::source: break;
    }
    return 0;
}
VELMAR_WORD_ENUM(DitherMode, true, off, gentle, shaped);
// Design of the final limiter; the word is the engine's --limiter-architecture value.
VELMAR_WORD_ENUM(LimiterArchitecture, true, classic, adaptive);
// Release character of the final limiter; the word is the engine's --limiter-release value.
VELMAR_WORD_ENUM(LimiterReleaseStyle, true, clean, punchy, smooth);
// Timing of the low-end leveler; the word is the engine's --bass-control-response value.
VELMAR_WORD_ENUM(LowEndResponse, true, tight, natural, smooth);
VELMAR_WORD_ENUM(MonitorMode, true, stereo, mono, mid, side);
VELMAR_WORD_ENUM(OutputChannelMute, true, none, left, right);
VELMAR_WORD_ENUM(PlaybackSource, true, original, mastered, reference);
VELMAR_WORD_ENUM(VisualQualityMode, true, eco, standard, high);
// The processor whose change alone is heard; none is normal listening. Never stored.
VELMAR_WORD_ENUM(AuditionTarget, false, none, tone, dynamicEQ, color, smoothness, clarity, staticCuts, air,
                 compressionOne, compressionTwo, bassControl, impact, stereo, limiter);
// One source-repair tool.
VELMAR_WORD_ENUM(RepairTool, true, deCrackle, deClick, deHum, deClip, deNoise, spectral, dropout, mouthClick,
                 deReverb, deWarble, transientReconstruct, unCompress, alignment);
// Tab of the repair panel.
VELMAR_WORD_ENUM(RepairTab, true, restore, artifacts, uncompress, source);
VELMAR_WORD_ENUM(ArtifactRepairDepth, true, gentle, balanced, deep);
// How the de-hum fundamental is chosen.
VELMAR_WORD_ENUM(DeHumBaseMode, true, adaptive, hz50, hz60, custom);
// Outcome of one release check of a finished master.
VELMAR_WORD_ENUM(ReleaseCheckSeverity, true, pass, warn, fail);

// The identifier of a case (lists in views are keyed by it): its stored word.
template <WordEnum E>
std::string_view id(E value) {
    return word(value);
}

// The file name of a format: the base name unchanged, the format's suffix, a full stop and
// its extension ("song" -> "song_256.m4a" for aacHigh).
std::string outputFilename(ExportFormat format, std::string_view baseName);

// The name by which a repair request tells the engine whose removed signal to monitor.
std::string_view engineToken(RepairTool tool);
// The upper-case title of the tool's card and history rows.
std::string_view title(RepairTool tool);
// One sentence describing the tool.
std::string_view repairDescription(RepairTool tool);
// The tools that work on a selected region, in case order (nine of the thirteen).
std::vector<RepairTool> regionTools();

// The tags written into exported files; an empty text means the tag is not set.
struct ExportMetadata {
    std::string title;
    std::string artist;
    std::string album;
    std::string trackNumber;
    std::string year;
    std::string genre;
    std::string isrc;

    // True when all seven texts are empty (a text of spaces is content).
    bool isEmpty() const;

    static constexpr auto fields() {
        return FieldList{
            stored("title", &ExportMetadata::title),
            stored("artist", &ExportMetadata::artist),
            stored("album", &ExportMetadata::album),
            stored("trackNumber", &ExportMetadata::trackNumber),
            stored("year", &ExportMetadata::year),
            stored("genre", &ExportMetadata::genre),
            stored("isrc", &ExportMetadata::isrc),
        };
    }
    VELMAR_RECORD_EQUALITY(ExportMetadata)
};

// One result line of the release checks of a finished master. Never stored.
struct ReleaseCheckItem {
    ReleaseCheckSeverity severity = ReleaseCheckSeverity::pass;
    std::string title;
    std::string message;

    // Identity in a displayed list: the title followed directly by the message.
    std::string id() const { return title + message; }

    friend bool operator==(const ReleaseCheckItem&, const ReleaseCheckItem&) = default;
};

// Codecs compiled once, in setting_enums.cpp.
VELMAR_RECORD_EXTERN(ExportMetadata)

}  // namespace velmar::model
