#include "dsp/precision_fir_length.h"

#include "laws/saturator_lowpass.h"

#include <algorithm>

namespace velmar::dsp {

std::size_t bounded_fir_power(double required, std::size_t maximum) { return laws::fir_power(required, maximum); }

std::size_t precision_saturator_taps(double fs) { return laws::precision_saturator_length(fs); }

std::size_t precision_eq_live_taps(double fs) { return bounded_fir_power(0.17 * fs, 32768) + 1; }

}  // namespace velmar::dsp
