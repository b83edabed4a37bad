#pragma once
// What `review-master` found over the whole rendered master: per-window movement measures and
// the findings worth showing, read strictly from the engine's report.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct MasterReviewEvidence {
    struct Window {
        double timeSec = 0.0;
        double durationSec = 0.0;
        double attackLossDB = 0.0;
        double pumpingDB = 0.0;
        double bassMovementDB = 0.0;

        static constexpr auto fields() {
            using R = Window;
            return FieldList{stored("time_sec", &R::timeSec), stored("duration_sec", &R::durationSec),
                              stored("attack_loss_db", &R::attackLossDB), stored("pumping_db", &R::pumpingDB),
                              stored("bass_movement_db", &R::bassMovementDB)};
        }
        VELMAR_RECORD_EQUALITY(Window)
    };
    struct Finding {
        std::string kind;
        std::string title;
        double timeSec = 0.0;
        double durationSec = 0.0;
        double valueDB = 0.0;

        static constexpr auto fields() {
            using R = Finding;
            return FieldList{stored("kind", &R::kind), stored("title", &R::title), stored("time_sec", &R::timeSec),
                              stored("duration_sec", &R::durationSec), stored("value_db", &R::valueDB)};
        }
        VELMAR_RECORD_EQUALITY(Finding)
    };

    double durationSec = 0.0;
    std::int64_t reviewedFrames = 0;
    int sampleRate = 0;
    std::vector<Window> windows;
    std::vector<Finding> findings;
    double attackLossDB = 0.0;
    double pumpingDB = 0.0;
    double bassMovementDB = 0.0;

    static constexpr auto fields() {
        using R = MasterReviewEvidence;
        return FieldList{
            stored("duration_sec", &R::durationSec),     stored("reviewed_frames", &R::reviewedFrames),
            stored("sample_rate", &R::sampleRate),       stored("windows", &R::windows),
            stored("findings", &R::findings),            stored("attack_loss_db", &R::attackLossDB),
            stored("pumping_db", &R::pumpingDB),         stored("bass_movement_db", &R::bassMovementDB),
        };
    }
    VELMAR_RECORD_EQUALITY(MasterReviewEvidence)
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(MasterReviewEvidence::Window)
VELMAR_RECORD_EXTERN(MasterReviewEvidence::Finding)
VELMAR_RECORD_EXTERN(MasterReviewEvidence)

}  // namespace velmar::model
