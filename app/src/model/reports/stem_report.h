#pragma once
// The engine's report of a stem sum: what `stem-sum` prints and what a master report holds
// under `stems` when the render summed stems. Read strictly from the engine's snake_case keys;
// unknown keys (a contribution's `band_power_db`, `output`) are dropped.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct StemReport {
    // A stem shorter than the longest one, padded with silence at its end.
    struct Padding {
        std::string name;
        double addedSec = 0.0;

        static constexpr auto fields() {
            return FieldList{stored("name", &Padding::name), stored("added_sec", &Padding::addedSec)};
        }
        VELMAR_RECORD_EQUALITY(Padding)
    };

    // A stem with a confident timing offset against the first stem (not corrected).
    struct Alignment {
        std::string name;
        double offsetSamples = 0.0;
        double offsetMs = 0.0;
        double confidence = 0.0;

        static constexpr auto fields() {
            return FieldList{
                stored("name", &Alignment::name),
                stored("offset_samples", &Alignment::offsetSamples),
                stored("offset_ms", &Alignment::offsetMs),
                stored("confidence", &Alignment::confidence),
            };
        }
        VELMAR_RECORD_EQUALITY(Alignment)
    };

    // Two stems that hold almost the same audio; `a` is the earlier one.
    struct Duplicate {
        std::string a;
        std::string b;
        double correlation = 0.0;

        static constexpr auto fields() {
            return FieldList{
                stored("a", &Duplicate::a),
                stored("b", &Duplicate::b),
                stored("correlation", &Duplicate::correlation),
            };
        }
        VELMAR_RECORD_EQUALITY(Duplicate)
    };

    // One stem's level in the sum, after its gain and any bus trim.
    struct Contribution {
        std::string name;
        double gainDB = 0.0;
        double peakDB = 0.0;               // sample peak, -120 when silent
        std::optional<double> rmsDB;       // -120 when silent

        static constexpr auto fields() {
            return FieldList{
                stored("name", &Contribution::name),
                stored("gain_db", &Contribution::gainDB),
                stored("peak_db", &Contribution::peakDB),
                stored("rms_db", &Contribution::rmsDB),
            };
        }
        VELMAR_RECORD_EQUALITY(Contribution)
    };

    // One stem's share of a band's summed power, percent.
    struct BandShare {
        std::string name;
        double share = 0.0;

        static constexpr auto fields() {
            return FieldList{stored("name", &BandShare::name), stored("share", &BandShare::share)};
        }
        VELMAR_RECORD_EQUALITY(BandShare)
    };

    // The stems' shares of one band ("sub" ... "air"), largest first.
    struct BandContribution {
        std::string band;
        std::vector<BandShare> stems;

        static constexpr auto fields() {
            return FieldList{stored("band", &BandContribution::band), stored("stems", &BandContribution::stems)};
        }
        VELMAR_RECORD_EQUALITY(BandContribution)
    };

    int count = 0;
    int sampleRate = 0;            // Hz, common to every stem
    double durationSec = 0.0;      // of the longest stem
    std::vector<std::string> names;
    std::vector<Padding> padded;
    std::vector<Alignment> alignment;
    std::vector<Duplicate> duplicates;
    std::vector<Contribution> stems;
    double summedPeakDB = 0.0;     // sample peak of the unity sum before any trim
    double headroomTrimDB = 0.0;   // 0 or negative
    std::optional<std::vector<BandContribution>> bandContributions;

    // What the user should hear about this sum, in order: each near-identical pair, each
    // uncorrected offset, each padded stem, then the bus trim when there was one. Numbers use
    // a full stop whatever the locale.
    std::vector<std::string> warnings() const;

    static constexpr auto fields() {
        using R = StemReport;
        return FieldList{
            stored("count", &R::count),
            stored("sample_rate", &R::sampleRate),
            stored("duration_sec", &R::durationSec),
            stored("names", &R::names),
            stored("padded", &R::padded),
            stored("alignment", &R::alignment),
            stored("duplicates", &R::duplicates),
            stored("stems", &R::stems),
            stored("summed_peak_db", &R::summedPeakDB),
            stored("headroom_trim_db", &R::headroomTrimDB),
            stored("band_contributions", &R::bandContributions),
        };
    }
    VELMAR_RECORD_EQUALITY(StemReport)
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(StemReport::Padding)
VELMAR_RECORD_EXTERN(StemReport::Alignment)
VELMAR_RECORD_EXTERN(StemReport::Duplicate)
VELMAR_RECORD_EXTERN(StemReport::Contribution)
VELMAR_RECORD_EXTERN(StemReport::BandShare)
VELMAR_RECORD_EXTERN(StemReport::BandContribution)
VELMAR_RECORD_EXTERN(StemReport)

}  // namespace velmar::model
