#pragma once
// Width by band: the side signal is split at 180 Hz, 1 kHz and 5 kHz (Butterworth low-passes run
// in parallel) and each band scaled by its own width, all of it by the overall width. Processing
// revisions 1 and below apply the published make-up gain; 2 and above the signal-width
// compensation instead. The part of the side that narrowing removed (the lost side) is handed on
// to the stereo detail stage. Render thread only.
#include "live/dsp/live_filter_states.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/signal_width_compensation.h"

namespace velmar::live {

// The width controls (factors, 1 = unchanged) and the make-up gain.
struct WidthControls {
    float width = 1.0f, low = 1.0f, lowMid = 1.0f, highMid = 1.0f, high = 1.0f, gain = 1.0f;
};

struct WidthCrossovers {
    MasteringDSPMath::BiquadCoefficients lp180, lp1k, lp5k;
};

struct WidthStage {
    LiveBiquadState widthSide180, widthSide1k, widthSide5k;
    // Smoothed controls: a one-pole (10 ms) towards the published targets, advanced once per
    // sample; after a reset they start at their targets.
    WidthControls smooth;
    bool smoothingReady = false;
    float smoothingCoeff = 0.0f;
    SignalWidthCompensation signalWidthCompensation;

    // Per buffer.
    void prepare(double sampleRate) noexcept;
    // Advances the smoothed controls one sample towards `targets`.
    void smoothControls(const WidthControls& targets) noexcept;
    // Whether a step of smoothControls towards `targets` would leave every control's bits as they
    // are: with the targets and step held for a buffer, so would each later one (the snap to 1 in
    // `process` only moves a control onto its target), and the buffer may leave the steps out.
    bool controlsRest(const WidthControls& targets) const noexcept;
    // One pair in place; returns the lost side.
    float process(float& left, float& right, const WidthCrossovers& crossovers, const WidthControls& targets,
                  int processingRevision) noexcept;
    // Zeroes the crossover states and clears the compensation; the controls restart at their
    // targets.
    void reset() noexcept;
};

}  // namespace velmar::live
