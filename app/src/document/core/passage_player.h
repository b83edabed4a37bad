#pragma once
// The passage match's view of the model's live player: its duration, the reference's, the
// audition region, and the gains the match sets.
#include <optional>

#include "model/processing/reference_match.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/passage_match_controller.h"

namespace velmar::document {

// The passage match's view of the model's live player.
class ModelPassagePlayer final : public playback::PassageMatchPlayer {
public:
    explicit ModelPassagePlayer(playback::RealtimeEngine& engine) : engine_(engine) {}
    double duration() const override { return engine_.duration(); }
    double referenceDuration() const override {
        return engine_.referencePlayer() ? engine_.referencePlayer()->duration() : 0.0;
    }
    std::optional<model::AuditionRegion> auditionRegion() const override { return engine_.auditionRegion(); }
    std::optional<playback::PassageMatchGains> passageMatchGains() const override { return gains_; }
    void setPassageMatchGains(std::optional<playback::PassageMatchGains> gains) override { gains_ = gains; }
    void setGainMatchEnabled(bool enabled) override { gainMatchEnabled_ = enabled; }

private:
    playback::RealtimeEngine& engine_;
    std::optional<playback::PassageMatchGains> gains_;
    bool gainMatchEnabled_ = false;
};

}  // namespace velmar::document
