// The processing values the views observe beside the parameter block. Main thread.
#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

void RealtimeEngine::setDspWidthGain(float value) {
    dsp_.dsp_widthGain = value;
    if (announcedWidthGain_ == value) return;
    announcedWidthGain_ = value;
    Q_EMIT dspWidthGainChanged();
}

void RealtimeEngine::setDspClarity(const model::ClaritySettings& value) {
    live::LiveClaritySettings& live = dsp_.dsp_clarity;
    live.amount = value.amount;
    live.tilt = value.tilt;
    live.maxBoostDB = value.maxBoostDB;
    live.maxCutDB = value.maxCutDB;
    live.lowHz = value.lowHz;
    live.highHz = value.highHz;
    if (dspClarity_ == value) return;
    dspClarity_ = value;
    Q_EMIT dspClarityChanged();
}

void RealtimeEngine::announceObservedDsp() {
    if (!(announcedWidthGain_ == dsp_.dsp_widthGain)) {
        announcedWidthGain_ = dsp_.dsp_widthGain;
        Q_EMIT dspWidthGainChanged();
    }
    model::ClaritySettings clarity = dspClarity_;
    const live::LiveClaritySettings& live = dsp_.dsp_clarity;
    clarity.amount = live.amount;
    clarity.tilt = live.tilt;
    clarity.maxBoostDB = live.maxBoostDB;
    clarity.maxCutDB = live.maxCutDB;
    clarity.lowHz = live.lowHz;
    clarity.highHz = live.highHz;
    if (clarity == dspClarity_) return;
    dspClarity_ = clarity;
    Q_EMIT dspClarityChanged();
}

void RealtimeEngine::setDspSourcePeakDB(float value) {
    if (dsp_.dsp_sourcePeakDB == value) return;
    dsp_.dsp_sourcePeakDB = value;
    Q_EMIT dspSourcePeakDBChanged();
}

}  // namespace velmar::playback
