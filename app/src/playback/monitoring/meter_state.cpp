#include "playback/monitoring/meter_state.h"

#include <algorithm>
#include <cmath>

namespace velmar::playback {

namespace {

constexpr float GR_FALL_DB = 0.15f;
constexpr float MOTION_FALL_DB = 0.04f;
constexpr float PEAK_FALL_DB = 1.0f;
constexpr float TRUE_PEAK_FALL_DB = 0.2f;
constexpr float HEADPHONE_LEVEL_FALL_DB = 0.5f;
constexpr float ACTIVITY_FACTOR = 0.86f;
constexpr float STEM_BAND_FACTOR = 0.75f;
constexpr int PEAK_HOLD_TICKS = 30;
constexpr double COMPRESSION_SAMPLE_SECONDS = 1.0 / 30.0;

float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

float levelDB(float peak) { return peak > 1e-7f ? 20.0f * std::log10(peak) : MeterState::FLOOR_DB; }

// The drained record with every non-finite value read as 0; the K-weighted energy is kept as it
// is so that the loudness step can drop it.
MeterTotals finiteTotals(const MeterTotals& t) {
    MeterTotals s = t;
    for (float* v : {&s.compressionGR, &s.bassGR, &s.sootheGR, &s.outputPeak, &s.truePeak, &s.sumSquares, &s.sumLeft2,
                     &s.sumRight2, &s.sumLeftRight, &s.sumMid2, &s.sumSide2}) {
        *v = finiteOrZero(*v);
    }
    for (float& v : s.dynEqGain) v = finiteOrZero(v);
    return s;
}

}  // namespace

float MeterState::fallBy(float current, float next, float step, float floor) {
    return next > current ? next : std::max(current - step, floor);
}

float MeterState::shrinkBy(float current, float next, float factor) {
    return next > current ? next : std::max(current * factor, 0.0f);
}

float MeterState::signedShrink(float current, float next) {
    if (std::fabs(next) > std::fabs(current)) return next;
    const float shrunk = current * ACTIVITY_FACTOR;
    return std::fabs(shrunk) < 0.03f ? 0.0f : shrunk;
}

float MeterState::truePeakStep(float current, float peak) {
    if (peak > 1e-8f) return std::max(20.0f * std::log10(peak), current - TRUE_PEAK_FALL_DB);
    return std::max(current - TRUE_PEAK_FALL_DB, FLOOR_DB);
}

double MeterState::meteringRate() const { return rate_ ? std::max(*rate_, 8000.0) : 44100.0; }

double MeterState::recentRate() const { return rate_ ? *rate_ : 44100.0; }

float MeterState::recentLoudness(double seconds) const {
    if (blocks_.empty()) return FLOOR_DB;
    double covered = 0.0, energy = 0.0;
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        const double d = it->duration;
        const double c = std::min(seconds - covered, d);
        if (c <= 0.0) break;
        energy += double(it->energy) * c / std::max(d, 1e-9);
        covered += c;
        if (covered >= seconds) break;
    }
    if (covered <= 0.05) return FLOOR_DB;
    const double value = 10.0 * std::log10(std::max(energy / covered / recentRate(), 1e-12)) - 0.691;
    return std::max(static_cast<float>(value), FLOOR_DB);
}

float MeterState::gatedIntegratedLoudness() const {
    const double r = meteringRate();
    const auto blockLoudness = [r](const LoudnessBlock& b) {
        const double span = r * double(b.duration);
        const double x = span >= 1.0 ? double(b.energy) / span : double(b.energy);
        return 10.0 * std::log10(std::max(x, 1e-12)) - 0.691;
    };
    const auto setLoudness = [r](double energy, double duration) {
        return 10.0 * std::log10(std::max(energy / std::max(r * duration, 0.001), 1e-12)) - 0.691;
    };
    double absEnergy = 0.0, absDuration = 0.0;
    size_t kept = 0;
    for (const auto& b : blocks_) {
        if (blockLoudness(b) > -70.0) {
            absEnergy += b.energy;
            absDuration += b.duration;
            ++kept;
        }
    }
    if (kept == 0) return FLOOR_DB;
    const double gate = setLoudness(absEnergy, absDuration) - 10.0;
    double relEnergy = 0.0, relDuration = 0.0;
    size_t relKept = 0;
    for (const auto& b : blocks_) {
        const double l = blockLoudness(b);
        if (l > -70.0 && l >= gate) {
            relEnergy += b.energy;
            relDuration += b.duration;
            ++relKept;
        }
    }
    if (relKept == 0) return static_cast<float>(setLoudness(absEnergy, absDuration));
    return static_cast<float>(setLoudness(relEnergy, relDuration));
}

void MeterState::tick(const MeterTickInput& input) {
    MeterReadouts& r = readouts_;
    rate_ = input.sampleRate;
    const MeterTotals t = finiteTotals(input.totals);
    const uint64_t frames = t.frameCount;

    // Dynamic-EQ gain changes: a quick rise toward a larger change, a slower return.
    if (r.dynEqGRLive.size() == 6) {
        for (size_t b = 0; b < 6; ++b) {
            const float next = t.dynEqGain[b], old = r.dynEqGRLive[b];
            const float k = std::fabs(next) > std::fabs(old) ? 0.72f : 0.24f;
            r.dynEqGRLive[b] = next * k + old * (1.0f - k);
        }
    } else {
        r.dynEqGRLive.assign(t.dynEqGain, t.dynEqGain + 6);
    }

    if (frames >= 1) {
        const double rate = meteringRate();
        if (std::isfinite(input.totals.loudnessSum)) {
            const LoudnessBlock block{static_cast<float>(double(frames) / rate), input.totals.loudnessSum, t.truePeak};
            blocks_.push_back(block);
            accumulatedDuration_ += block.duration;
            meteredSeconds_ += double(block.duration);
            while (accumulatedDuration_ > MAX_LOUDNESS_SECONDS && !blocks_.empty()) {
                accumulatedDuration_ -= blocks_.front().duration;
                blocks_.pop_front();
            }
            if (accumulatedDuration_ < 0.0) accumulatedDuration_ = 0.0;
        }
        r.liveMomentaryLUFS = recentLoudness(0.4);
        r.liveShortTermLUFS = recentLoudness(3.0);
        r.liveTruePeakDB = truePeakStep(r.liveTruePeakDB, t.truePeak);
        if (t.truePeak > 1e-8f) {
            const double rms = std::sqrt(std::max(double(t.sumSquares) / (2.0 * double(frames)), 1e-12));
            r.liveCrestFactorDB = std::max(0.0f, static_cast<float>(20.0 * std::log10(double(t.truePeak) / rms)));
        } else {
            r.liveCrestFactorDB = 0.0f;
        }
        if (++loudnessMeterCounter_ >= 15) {
            loudnessMeterCounter_ = 0;
            r.liveIntegratedLUFS = gatedIntegratedLoudness();
        }
        if (++loudnessHistoryCounter_ >= 12) {
            loudnessHistoryCounter_ = 0;
            if (r.liveShortTermLUFS > -70.0f) {
                r.loudnessHistory.push_back(r.liveShortTermLUFS);
                if (r.loudnessHistory.size() > MAX_HISTORY) {
                    r.loudnessHistory.erase(r.loudnessHistory.begin(),
                                            r.loudnessHistory.end() - static_cast<std::ptrdiff_t>(MAX_HISTORY));
                }
            }
        }
        // One short-term value per second of metered audio feeds the loudness range. The gate
        // counts every metered second and every value taken, neither held at 600, so the range
        // keeps following the newest 600 values after ten minutes of playback.
        if (meteredSeconds_ >= double(rangeValuesTaken_) + 1.0 && r.liveShortTermLUFS > -70.0f) {
            shortTermHistory_.push_back(r.liveShortTermLUFS);
            ++rangeValuesTaken_;
            if (shortTermHistory_.size() > MAX_HISTORY) shortTermHistory_.erase(shortTermHistory_.begin());
            std::vector<float> sorted = shortTermHistory_;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            if (n >= 4) {
                const auto high = static_cast<size_t>(std::floor(double(n - 1) * 0.95));
                const auto low = static_cast<size_t>(std::floor(double(n - 1) * 0.1));
                r.liveLoudnessRange = std::max(0.0f, sorted[high] - sorted[low]);
            }
        }
    }

    r.grMeterDB = fallBy(r.grMeterDB, t.compressionGR, GR_FALL_DB, 0.0f);

    if (frames >= 1 && input.isPlaying && input.playingMastered && !input.playingReference) {
        compressionGRPendingPeak_ = std::max(compressionGRPendingPeak_, std::max(t.compressionGR, 0.0f));
        if (input.now - lastCompressionGRSampleAt_ >= COMPRESSION_SAMPLE_SECONDS) {
            r.compressionGRHistory.push_back({input.now, compressionGRPendingPeak_});
            compressionGRPendingPeak_ = 0.0f;
            lastCompressionGRSampleAt_ = input.now;
            const double oldest = input.now - COMPRESSION_HISTORY_SECONDS;
            const auto keep = std::find_if(r.compressionGRHistory.begin(), r.compressionGRHistory.end(),
                                           [oldest](const CompressionGRSample& s) { return s.at >= oldest; });
            r.compressionGRHistory.erase(r.compressionGRHistory.begin(), keep);
        }
    } else {
        compressionGRPendingPeak_ = 0.0f;
    }

    r.bassGRMeterDB = fallBy(r.bassGRMeterDB, t.bassGR, GR_FALL_DB, 0.0f);
    r.sootheGRMeterDB = fallBy(r.sootheGRMeterDB, t.sootheGR, GR_FALL_DB, 0.0f);
    r.clarityCurve.assign(input.clarityBand.begin(), input.clarityBand.end());
    r.airGRMeterDB = fallBy(r.airGRMeterDB, finiteOrZero(input.air), GR_FALL_DB, 0.0f);
    r.colorAddedRatio = shrinkBy(r.colorAddedRatio, finiteOrZero(input.colour), ACTIVITY_FACTOR);
    r.analogDepthAddedRatio = shrinkBy(r.analogDepthAddedRatio, finiteOrZero(input.analogDepth), ACTIVITY_FACTOR);
    r.analogDepthMotionDB = fallBy(r.analogDepthMotionDB, finiteOrZero(input.analogMotion), MOTION_FALL_DB, 0.0f);
    if (r.saturatorBandDensity.size() != 3) r.saturatorBandDensity.assign(3, 0.0f);
    for (size_t b = 0; b < 3; ++b) {
        r.saturatorBandDensity[b] = shrinkBy(r.saturatorBandDensity[b], finiteOrZero(input.saturationBand[b]), ACTIVITY_FACTOR);
    }
    if (r.impactGainDB.size() != 3) r.impactGainDB.assign(3, 0.0f);
    for (size_t b = 0; b < 3; ++b) r.impactGainDB[b] = signedShrink(r.impactGainDB[b], finiteOrZero(input.impact[b]));
    for (size_t b = 0; b < r.sootheBandGR.size() && b < input.sootheBand.size(); ++b) {
        r.sootheBandGR[b] = fallBy(r.sootheBandGR[b], finiteOrZero(input.sootheBand[b]), GR_FALL_DB, 0.0f);
    }
    if (++bassGRHistoryCounter_ >= 4) {
        bassGRHistoryCounter_ = 0;
        r.bassGRHistory.push_back(t.bassGR);
        if (r.bassGRHistory.size() > MAX_BASS_HISTORY) {
            r.bassGRHistory.erase(r.bassGRHistory.begin(),
                                  r.bassGRHistory.end() - static_cast<std::ptrdiff_t>(MAX_BASS_HISTORY));
        }
    }

    stemMeters(input);

    if (input.headphoneActive) {
        r.headphoneProgramMatchProgress = input.headphoneProgress;
        r.headphoneProgramMatchDB = input.headphoneMatchDB;
        r.headphoneReservedHeadroomDB = input.headphoneReserveDB;
        r.headphoneAutoLevelDB =
            fallBy(r.headphoneAutoLevelDB, finiteOrZero(input.headphoneProtectionDB), HEADPHONE_LEVEL_FALL_DB, 0.0f);
        r.headphoneMonitorPeakDB = fallBy(r.headphoneMonitorPeakDB, levelDB(finiteOrZero(input.headphonePeak)),
                                          PEAK_FALL_DB, FLOOR_DB);
    } else if (r.headphoneMonitorPeakDB > FLOOR_DB) {
        r.headphoneMonitorPeakDB = FLOOR_DB;
    }

    const float p = levelDB(t.outputPeak);
    r.outputPeakDB = fallBy(r.outputPeakDB, p, PEAK_FALL_DB, FLOOR_DB);
    if (p >= r.outputPeakHoldDB) {
        r.outputPeakHoldDB = p;
        peakHoldCounter_ = PEAK_HOLD_TICKS;
    } else if (peakHoldCounter_ >= 1) {
        --peakHoldCounter_;
    } else {
        r.outputPeakHoldDB = std::max(r.outputPeakDB, r.outputPeakHoldDB - 0.5f);
    }

    stereoMeters(t);
}

void MeterState::stemMeters(const MeterTickInput& input) {
    MeterReadouts& r = readouts_;
    const int n = std::clamp(input.stemCount, 0, 12);
    if (n == 0) {
        if (!r.stemGRMeterDB.empty() || !r.stemLevelDB.empty()) {
            r.stemGRMeterDB.clear();
            r.stemLevelDB.clear();
            r.stemResonanceDB.clear();
            r.stemBandReductionDB.clear();
        }
        return;
    }
    const auto count = static_cast<size_t>(n);
    if (r.stemGRMeterDB.size() != count) r.stemGRMeterDB.assign(count, 0.0f);
    if (r.stemLevelDB.size() != count) r.stemLevelDB.assign(count, FLOOR_DB);
    if (r.stemResonanceDB.size() != count) r.stemResonanceDB.assign(count, 0.0f);
    if (r.stemBandReductionDB.size() != 9 * count) r.stemBandReductionDB.assign(9 * count, 0.0f);
    for (size_t s = 0; s < count; ++s) {
        r.stemGRMeterDB[s] = fallBy(r.stemGRMeterDB[s], finiteOrZero(input.stemGR[s]), GR_FALL_DB, 0.0f);
        r.stemLevelDB[s] = fallBy(r.stemLevelDB[s], levelDB(finiteOrZero(input.stemPeak[s])), PEAK_FALL_DB, FLOOR_DB);
        r.stemResonanceDB[s] = fallBy(r.stemResonanceDB[s], finiteOrZero(input.stemResonance[s]), GR_FALL_DB, 0.0f);
        for (size_t j = 0; j < 9; ++j) {
            float& band = r.stemBandReductionDB[9 * s + j];
            const float next = finiteOrZero(input.stemBand[s][j]);
            band = next > band ? next : band * STEM_BAND_FACTOR;
        }
    }
}

void MeterState::stereoMeters(const MeterTotals& t) {
    MeterReadouts& r = readouts_;
    if (t.sumLeft2 > 1e-9f && t.sumRight2 > 1e-9f) {
        const double c = std::clamp(double(t.sumLeftRight) / std::sqrt(double(t.sumLeft2) * double(t.sumRight2)), -1.0, 1.0);
        r.stereoCorrelation = static_cast<float>(0.28 * c + 0.72 * double(r.stereoCorrelation));
        const double frames = double(t.frameCount);
        const double rms = frames >= 1.0 ? std::sqrt(std::max((double(t.sumLeft2) + double(t.sumRight2)) / (2.0 * frames), 0.0)) : 0.0;
        const double w = std::sqrt(std::max(double(t.sumSide2), 0.0) / std::max(double(t.sumMid2), 1e-9));
        r.stereoWidthMeter = static_cast<float>(0.28 * std::min(w, 2.0) + 0.72 * double(r.stereoWidthMeter));
        const double e = frames >= 1.0 ? std::min(4.0 * rms, 1.0) : 0.0;
        r.stereoEnergy = static_cast<float>(0.3 * e + 0.7 * double(r.stereoEnergy));
        const double m = std::min(std::max(5.2 * rms, 1.45 * double(t.outputPeak)), 1.0);
        const double previous = r.stereoPulse;
        r.stereoPulse = static_cast<float>(previous < m ? 0.7 * m + 0.3 * previous : 0.16 * m + 0.84 * previous);
    } else {
        r.stereoEnergy *= 0.82f;
        r.stereoPulse *= 0.78f;
    }
}

void MeterState::resetPlaybackLoudness() {
    MeterReadouts& r = readouts_;
    r.liveMomentaryLUFS = r.liveShortTermLUFS = r.liveIntegratedLUFS = FLOOR_DB;
    r.liveLoudnessRange = 0.0f;
    r.liveTruePeakDB = FLOOR_DB;
    r.liveCrestFactorDB = 0.0f;
    blocks_.clear();
    shortTermHistory_.clear();
    meteredSeconds_ = 0.0;
    rangeValuesTaken_ = 0;
    r.loudnessHistory.clear();
    loudnessHistoryCounter_ = 0;
    accumulatedDuration_ = 0.0;
    loudnessMeterCounter_ = 0;
}

void MeterState::resetCompressionGRHistory() {
    readouts_.compressionGRHistory.clear();
    compressionGRPendingPeak_ = 0.0f;
    lastCompressionGRSampleAt_ = 0.0;
}

void MeterState::showHeadphoneBuild(float progress, float matchDB, float reserveDB) {
    readouts_.headphoneProgramMatchProgress = progress;
    readouts_.headphoneProgramMatchDB = matchDB;
    readouts_.headphoneReservedHeadroomDB = reserveDB;
    readouts_.headphoneMonitorPeakDB = FLOOR_DB;
    readouts_.headphoneAutoLevelDB = 0.0f;
}

void MeterState::resetMeters(bool preservingCompressionHistory) {
    MeterReadouts& r = readouts_;
    r.grMeterDB = 0.0f;
    if (!preservingCompressionHistory) resetCompressionGRHistory();
    r.sootheGRMeterDB = 0.0f;
    r.clarityCurve.assign(32, 0.0f);
    r.airGRMeterDB = r.colorAddedRatio = r.analogDepthAddedRatio = r.analogDepthMotionDB = 0.0f;
    r.saturatorBandDensity.assign(3, 0.0f);
    r.impactGainDB.assign(3, 0.0f);
    r.bassGRMeterDB = 0.0f;
    r.bassGRHistory.clear();
    bassGRHistoryCounter_ = 0;
    r.outputPeakDB = r.outputPeakHoldDB = FLOOR_DB;
    r.stereoCorrelation = 1.0f;
    r.stereoWidthMeter = r.stereoEnergy = r.stereoPulse = 0.0f;
    peakHoldCounter_ = 0;
    resetPlaybackLoudness();
}

}  // namespace velmar::playback
