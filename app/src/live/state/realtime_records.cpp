#include "live/state/realtime_records.h"

#include <cstring>

namespace velmar::live {

DSPParameterBlock defaultDSPParameterBlock() noexcept {
    DSPParameterBlock block;
    std::memset(&block, 0, sizeof block);
    block.gain = 1.0f;
    block.inputGain = 1.0f;
    block.auditionGain = 1.0f;
    block.originalAuditionGain = 1.0f;
    block.monitorFade = 1.0f;
    block.width = 1.0f;
    block.widthLow = 1.0f;
    block.widthLowMid = 1.0f;
    block.widthHighMid = 1.0f;
    block.widthHigh = 1.0f;
    block.widthGain = 1.0f;
    for (int band = 0; band < 6; ++band) {
        block.dynEqSensitivity[band] = 0.5f;
        block.dynEqRangeDB[band] = 4.0f;
        block.dynEqResponse[band] = 1.0f;
    }
    block.ceiling = 0.891f;
    block.limiterPush = 1.0f;
    block.postLimiterGain = 1.0f;
    return block;
}

}  // namespace velmar::live
