#pragma once
// What `verify-export` measured of a finished export: format facts, loudness, peaks and the
// hot spots it found.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct ExportQualityHotspot {
    std::string kind;
    double timeSec = 0.0;
    std::string detail;
    std::optional<double> valueDB;

    static constexpr auto fields() {
        using R = ExportQualityHotspot;
        return FieldList{stored("kind", &R::kind), stored("time_sec", &R::timeSec), stored("detail", &R::detail),
                          stored("value_db", &R::valueDB)};
    }
    VELMAR_RECORD_EQUALITY(ExportQualityHotspot)
};

struct ExportQualityMeasurement {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    double durationSec = 0.0;
    std::optional<std::string> subtype;
    std::optional<double> lufs;
    double samplePeakDB = 0.0;
    double truePeakDB = 0.0;
    std::optional<std::vector<ExportQualityHotspot>> hotspots;

    static constexpr auto fields() {
        using R = ExportQualityMeasurement;
        return FieldList{
            stored("sample_rate", &R::sampleRate),  stored("channels", &R::channels),
            stored("frames", &R::frames),           stored("duration_sec", &R::durationSec),
            stored("subtype", &R::subtype),         stored("lufs", &R::lufs),
            stored("sample_peak_db", &R::samplePeakDB), stored("true_peak_db", &R::truePeakDB),
            stored("hotspots", &R::hotspots),
        };
    }
    VELMAR_RECORD_EQUALITY(ExportQualityMeasurement)
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(ExportQualityHotspot)
VELMAR_RECORD_EXTERN(ExportQualityMeasurement)

}  // namespace velmar::model
