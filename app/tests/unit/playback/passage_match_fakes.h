#pragma once
// A fake application model and live engine for the passage gain match, and the tone its tests
// measure.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/monitoring/passage_match_controller.h"

namespace velmar::playback::testing {

// A stereo 997 Hz sine: amplitude a reads 20 log10(a) LUFS.
inline std::vector<float> passageTone(double seconds, int rate, double amplitude) {
    constexpr double PI = 3.14159265358979323846;
    const int frames = static_cast<int>(seconds * rate);
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int k = 0; k < frames; ++k) {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * PI * 997.0 * k / rate));
        out[2 * static_cast<size_t>(k)] = v;
        out[2 * static_cast<size_t>(k) + 1] = v;
    }
    return out;
}

class FakePlayer : public PassageMatchPlayer {
public:
    double duration() const override { return songDuration; }
    double referenceDuration() const override { return referenceSeconds; }
    std::optional<model::AuditionRegion> auditionRegion() const override { return loop; }
    std::optional<PassageMatchGains> passageMatchGains() const override { return gains; }
    void setPassageMatchGains(std::optional<PassageMatchGains> value) override {
        gains = value;
        ++gainWrites;
    }
    void setGainMatchEnabled(bool enabled) override { gainMatch = enabled; }

    double songDuration = 40.0;
    double referenceSeconds = 40.0;
    std::optional<model::AuditionRegion> loop;
    std::optional<PassageMatchGains> gains;
    bool gainMatch = false;
    int gainWrites = 0;
};

class FakeModel : public PassageMatchModel {
public:
    bool canEditAuditionRegions() const override { return editable; }
    bool passageMatchUsesFullMix() const override { return fullMix; }
    std::optional<std::string> effectiveInputURL() const override { return song; }
    std::optional<std::string> referenceURL() const override { return reference; }
    std::optional<std::string> masteredURL() const override { return mastered; }
    std::shared_ptr<const bridge::EngineRunner> engine() const override { return runner; }
    bool isExportCurrent() const override { return exportCurrent; }
    bool isWorking() const override { return rendering; }
    void verifyMaster() override { ++verifyCalls; }
    uint64_t sessionGeneration() const override { return generation; }
    double trimStart() const override { return trimStartSeconds; }
    double trimEnd() const override { return 0.0; }
    double fadeIn() const override { return 0.0; }
    double fadeOut() const override { return 0.0; }
    double fadeInShape() const override { return 0.0; }
    double fadeOutShape() const override { return 0.0; }
    model::ReferenceCuePair referenceCues() const override { return cues; }
    std::optional<std::string> fullSongReviewIdentity() const override { return identity; }
    std::optional<bridge::MasterRenderRequest> passageOriginalRequest(const std::string& output) const override {
        if (!stemSession) return std::nullopt;
        bridge::MasterRenderRequest request;
        request.input = *song;
        request.output = output;
        renderedOriginalPath = output;
        return request;
    }
    PassageMatchPlayer& player() override { return fakePlayer; }
    void linkReferenceCues() override { cues.enabled = true; }

    bool editable = true;
    bool fullMix = true;
    std::optional<std::string> song, reference, mastered;
    std::shared_ptr<const bridge::EngineRunner> runner;
    bool exportCurrent = true;
    bool rendering = false;
    int verifyCalls = 0;
    uint64_t generation = 7;
    double trimStartSeconds = 0.0;
    model::ReferenceCuePair cues{10.0, 5.0, true};
    std::optional<std::string> identity = std::string("song+settings");
    bool stemSession = false;
    mutable std::string renderedOriginalPath;
    FakePlayer fakePlayer;
};

}  // namespace velmar::playback::testing
