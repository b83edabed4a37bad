#pragma once
// Where the resonance suppressor sits against the compression stage in the engine chain (for
// the mix and for each stem). The word is its identity, its JSON form and the engine's
// --stem-chain-order value.
#include "model/records/enum_words.h"

namespace velmar::model {

VELMAR_WORD_ENUM(StemChainOrder, true, suppressorAfterCompressor, suppressorBeforeCompressor);

}  // namespace velmar::model
