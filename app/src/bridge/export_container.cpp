#include "bridge/export_container.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>

#include "text/decimal_rounding.h"

namespace velmar::bridge {

namespace {

constexpr std::size_t SIGNATURE_BYTES = 12;
// The rates each lossy encoder writes a render at as they are: lame's MPEG layer III rates, the
// AAC encoder's (above 8 kHz). A render above a format's highest rate comes back at that rate.
constexpr std::array<int, 9> MP3_RATES = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr std::array<int, 12> AAC_RATES = {8000,  11025, 12000, 16000, 22050, 24000,
                                           32000, 44100, 48000, 64000, 88200, 96000};
constexpr double LOSSY_DURATION_TOLERANCE_SEC = 0.15;
constexpr double LOSSLESS_DURATION_TOLERANCE_SEC = 0.015;
constexpr double LOSSY_LOUDNESS_TOLERANCE_LU = 0.75;
constexpr double LOSSLESS_LOUDNESS_TOLERANCE_LU = 0.35;
constexpr double SHORTEST_MEASURABLE_LOUDNESS_SEC = 0.4;
constexpr double TRUE_PEAK_MARGIN_DB = 0.2;
constexpr double SILENT_EXPORT_DB = -80.0;
constexpr double AUDIBLE_RENDER_DB = -70.0;

[[noreturn]] void rejectExport(const std::string& reason) {
    throw ExportVerificationError("The finished file did not pass verification: " + reason +
                                  " The previous export was left intact.");
}

bool isLossyExportFormat(model::ExportFormat format) {
    return format == model::ExportFormat::mp3High || format == model::ExportFormat::aacHigh;
}

bool at(const std::array<unsigned char, SIGNATURE_BYTES>& bytes, std::size_t count, std::size_t offset,
        const char* text) {
    const std::size_t length = std::strlen(text);
    return offset + length <= count && std::memcmp(bytes.data() + offset, text, length) == 0;
}

}  // namespace

std::string ExportQualityAssessment::formatName(model::ExportFormat format) {
    switch (format) {
        case model::ExportFormat::wav24: return "24-bit WAV";
        case model::ExportFormat::wav16: return "16-bit WAV";
        case model::ExportFormat::mp3High: return "High Quality MP3";
        case model::ExportFormat::aacHigh: return "High Quality AAC";
        case model::ExportFormat::flacHigh: return "FLAC (Lossless)";
    }
    return "";
}

namespace {

std::span<const int> lossyRates(model::ExportFormat format) {
    if (format == model::ExportFormat::mp3High) return MP3_RATES;
    if (format == model::ExportFormat::aacHigh) return AAC_RATES;
    return {};
}

}  // namespace

int ExportQualityAssessment::expectedSampleRate(model::ExportFormat format, int renderRate) {
    const std::span<const int> rates = lossyRates(format);
    if (rates.empty()) return renderRate;
    if (renderRate >= rates.back()) return rates.back();
    if (std::find(rates.begin(), rates.end(), renderRate) != rates.end()) return renderRate;
    return 0;
}

ExportQualityAssessment ExportQualityAssessment::evaluate(const model::ExportQualityMeasurement& m,
                                                          const model::Analysis& e, model::ExportFormat format,
                                                          double ceilingDBTP) {
    const bool lossy = isLossyExportFormat(format);
    if (m.frames < 1 || !std::isfinite(m.durationSec) || !std::isfinite(m.samplePeakDB) ||
        !std::isfinite(m.truePeakDB)) {
        rejectExport("no valid audio was decoded.");
    }
    if (m.channels != e.channels) {
        rejectExport("expected " + std::to_string(e.channels) + " channels, found " + std::to_string(m.channels) +
                     ".");
    }
    const int expectedRate = expectedSampleRate(format, e.sampleRate);
    const std::span<const int> lossyRateList = lossyRates(format);
    const bool rateFits = expectedRate != 0 ? m.sampleRate == expectedRate
                                            : std::find(lossyRateList.begin(), lossyRateList.end(), m.sampleRate) !=
                                                  lossyRateList.end();
    if (!rateFits) {
        rejectExport("expected " + std::to_string(expectedRate != 0 ? expectedRate : e.sampleRate) + " Hz, found " +
                     std::to_string(m.sampleRate) + " Hz.");
    }
    const double durationChange = m.durationSec - e.durationSec;
    if (std::abs(durationChange) > (lossy ? LOSSY_DURATION_TOLERANCE_SEC : LOSSLESS_DURATION_TOLERANCE_SEC)) {
        rejectExport("duration changed by " + text::fixed_text(durationChange, 2) + " seconds.");
    }
    if (!lossy) {
        const std::string wanted = format == model::ExportFormat::wav16 ? "PCM_16" : "PCM_24";
        if (m.subtype != wanted) {
            rejectExport("expected " + wanted + " audio, found " + m.subtype.value_or("unknown") + " instead.");
        }
    }
    if (m.samplePeakDB < SILENT_EXPORT_DB && e.samplePeakDB > AUDIBLE_RENDER_DB) {
        rejectExport("the audio is unexpectedly silent.");
    }

    ExportQualityAssessment assessment;
    const bool comparable = m.lufs.has_value() && std::isfinite(*m.lufs) && std::isfinite(e.lufs);
    if (comparable) {
        const double change = std::abs(*m.lufs - e.lufs);
        if (change > (lossy ? LOSSY_LOUDNESS_TOLERANCE_LU : LOSSLESS_LOUDNESS_TOLERANCE_LU)) {
            assessment.warnings.push_back("Loudness changed by " + text::fixed_text(change, 1) + " LU");
        }
    } else if (e.durationSec >= SHORTEST_MEASURABLE_LOUDNESS_SEC) {
        assessment.warnings.emplace_back("Loudness could not be measured");
    }
    if (m.truePeakDB > ceilingDBTP + TRUE_PEAK_MARGIN_DB) {
        assessment.warnings.push_back("True peak " + text::fixed_text(m.truePeakDB, 1) + " dBTP exceeds the " +
                                      text::fixed_text(ceilingDBTP, 1) + " dBTP ceiling");
    }
    assessment.hotspots = m.hotspots.value_or(std::vector<model::ExportQualityHotspot>{});
    assessment.measurement = m;
    return assessment;
}

void ExportQualityAssessment::validateContainer(const std::string& file, model::ExportFormat format) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
    std::array<unsigned char, SIGNATURE_BYTES> bytes{};
    std::size_t count = 0;
    while (count < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + count, bytes.size() - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), file);
        }
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    ::close(fd);

    bool valid = false;
    switch (format) {
        case model::ExportFormat::wav24:
        case model::ExportFormat::wav16:
            valid = (at(bytes, count, 0, "RIFF") || at(bytes, count, 0, "RF64")) && at(bytes, count, 8, "WAVE");
            break;
        case model::ExportFormat::mp3High:
            valid = at(bytes, count, 0, "ID3") || (count >= 2 && bytes[0] == 255 && bytes[1] >= 224);
            break;
        case model::ExportFormat::aacHigh:
            valid = at(bytes, count, 4, "ftyp");
            break;
        case model::ExportFormat::flacHigh:
            valid = at(bytes, count, 0, "fLaC");
            break;
    }
    if (!valid) {
        throw ExportContainerError("The finished file has an invalid " + formatName(format) +
                                   " header. The previous export was left intact.");
    }
}

}  // namespace velmar::bridge
