#pragma once
// The low-end guard: the low-band Impact shaping of a suggestion is rendered against the same
// complete chain without it, and scaled back to half or switched off when it lifts sustained
// bass or adds low-band gain movement. Never fails the caller: when the check cannot be made
// the shaping is switched off.
#include "core/audio_buffer.h"
#include "smart/smart_passages.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr const char* LOW_END_TAG = "Low-end guardrail";

text::Json guard_smart_low_end(const AudioBuffer& audio, int rate, const text::Json& analysis,
                               const text::Json& suggestion, const text::Json& master_defaults);
text::Json guard_smart_low_end(const SmartSong& song, int rate, const text::Json& analysis,
                               const text::Json& suggestion, const text::Json& master_defaults);

}  // namespace velmar::master
