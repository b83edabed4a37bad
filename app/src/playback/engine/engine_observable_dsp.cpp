// The processing values the views observe beside the parameter block. Main thread.
#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

void RealtimeEngine::setDspWidthGain(float value) {
    if (dsp_.dsp_widthGain == value) return;
    dsp_.dsp_widthGain = value;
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

void RealtimeEngine::setDspSourcePeakDB(float value) {
    if (dsp_.dsp_sourcePeakDB == value) return;
    dsp_.dsp_sourcePeakDB = value;
    Q_EMIT dspSourcePeakDBChanged();
}

}  // namespace velmar::playback
