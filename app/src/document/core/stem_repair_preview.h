#pragma once
// The in-context preview of a stem repair draft: the draft rendered as a pass would render it,
// the stem's own audio and the removed difference, one of the three swapped into that stem's
// slot of the live stem mix while the transport loops a passage of at most 20 s. One preview
// exists at a time for the whole stem session; the other stems are untouched.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/records/enum_words.h"
#include "model/records/value_types.h"
#include "model/source/repair_operation.h"
#include "model/source/stem_repair.h"
#include "playback/loading/audio_data.h"

namespace velmar::model {

// The signal the previewed stem contributes to the live mix.
enum class StemPreviewMonitor { repaired, original, removed };

template <>
struct EnumWords<StemPreviewMonitor> {
    static constexpr std::array<std::string_view, 3> words{"Repaired", "Original", "Removed"};
    static constexpr bool json = false;
};

}  // namespace velmar::model

namespace velmar::bridge {
class EngineRunner;
class RenderProcessHandle;
}  // namespace velmar::bridge

namespace velmar::document {

// A stretch of the stem in seconds; (0, 0) stands for the whole stem.
struct StemPreviewRange {
    double start = 0.0;
    double end = 0.0;

    friend bool operator==(const StemPreviewRange&, const StemPreviewRange&) = default;
};

// An installed preview. The three signals are at the preview rate (the live output's); the
// preview file belongs to the preview and is deleted when it is replaced or discarded.
struct StemRepairPreview {
    model::Uuid stemID;
    std::string url;          // the rendered preview file in the stem repair working folder
    model::StemRepair repair;  // the validated draft that was rendered
    playback::AudioDataPtr original;  // the stem's current file
    playback::AudioDataPtr repaired;  // the render
    playback::AudioDataPtr removed;   // original minus repaired
    double removedDB = 0.0;           // RMS of `removed` over the rendered range, dBFS
    double removedBelowStemDB = 0.0;  // RMS of `original` over that range minus removedDB
    StemPreviewRange renderedRange;   // the passage that loops
    StemPreviewRange processedRange;  // the span the engine repaired
    model::StemPreviewMonitor monitoring = model::StemPreviewMonitor::repaired;

    // The signals compare by identity.
    friend bool operator==(const StemRepairPreview&, const StemRepairPreview&) = default;

    // The signal `monitoring` names.
    const playback::AudioDataPtr& monitored() const;

    // `a` minus `b` frame by frame over the shorter of the two, at `a`'s rate.
    static playback::AudioDataPtr difference(const playback::AudioData& a, const playback::AudioData& b);
    // The RMS level of both channels over `range` (none, or an end of 0: to the end), in dB; an
    // empty stretch gives -120, silence -140.
    static double rmsDB(const playback::AudioData& audio, std::optional<StemPreviewRange> range);
    // Whether the draft's region can stand for a passage: both bounds, more than 0.02 s apart,
    // not wholly before the start.
    static bool hasValidRegion(const model::StemRepair& draft);
    // The passage a preview of `draft` renders and loops, for what plays lasting `duration`
    // seconds with the playhead at `progress` of it: a region of up to 20 s as it is, a longer
    // one 20 s from the playhead (when inside) or its start; without a region the whole stem up
    // to 20 s, else 20 s from one second before the playhead.
    static StemPreviewRange previewRange(const model::StemRepair& draft, double duration, double progress);
    // The loop the transport plays for `range`: at least 2.5 s when the session is long enough,
    // the whole session for (0, 0).
    static StemPreviewRange loopRegion(StemPreviewRange range, double duration);
};

// What a preview render hands back: the stem's file and the render, both at the preview rate.
struct StemPreviewAudio {
    playback::AudioDataPtr original;
    playback::AudioDataPtr repaired;
};

// Renders `draft` from `source` into `output` as a pass would (the engine process goes to
// `handle`), then decodes both files at `rate`. Runs off the main thread; throws on failure.
using StemPreviewRender = std::function<StemPreviewAudio(
    const bridge::EngineRunner& engine, const std::string& source, const std::string& output,
    const model::StemRepair& draft, const std::shared_ptr<bridge::RenderProcessHandle>& handle, double rate)>;

// A two-way view of one bound of a stem's draft region, for a field of the Repair tab.
struct StemRegionBinding {
    std::function<std::optional<double>()> get;
    std::function<void(std::optional<double>)> set;
};

}  // namespace velmar::document
