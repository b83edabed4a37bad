#pragma once
// Offline driver for causal circuits with latency: the live circuits of the colour stages run
// over a whole song in place, one block at a time.
//
// The song is extended at its end by zeros (its padding), each block of every channel goes
// through the caller's circuit (the two channels of a stereo song as two tasks on
// channel_pool()), the optional causal level match of the two signals the circuit returns is
// applied frame by frame, and the result, advanced by the circuit's whole frames of delay, is
// written back over the song. The song is read ahead of every write, so no second whole-song
// buffer is needed, and the result is the same for any block size.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "core/audio_buffer.h"
#include "dsp/causal_level_match.h"

namespace velmar::dsp {

// Processes one block of channel `channel`: source holds the block's input (zeros past the end
// of the song); the circuit fills wet with its output and reference with the signal the
// level match compares against (left alone when there is no level match). Called for every
// channel with consecutive blocks, in order; the two channels of a stereo song may run at once.
using CausalCircuitBlock = std::function<void(std::size_t channel, std::span<const double> source,
                                              std::span<double> reference, std::span<double> wet)>;

// Processes one block of every channel at once (for circuits that spread their own work over
// the pools): sources[c], references[c] and wets[c] as for CausalCircuitBlock.
using CausalCircuitBlocks =
    std::function<void(std::span<const std::span<const double>> sources,
                       std::span<const std::span<double>> references, std::span<const std::span<double>> wets)>;

// A circuit in two steps a block, each with its own state: `first` reads the block's input and
// leaves its result in the circuit's buffer `slot` (0 or 1); `second` takes that result for the
// same block and slot and fills reference and wet as a CausalCircuitBlock does. The first step of
// a block runs beside the second step of the block before it (and the level match of the one
// before that), so a circuit whose steps cost about the same keeps twice the processors busy.
struct CausalCircuitSteps {
    std::function<void(std::size_t channel, std::size_t slot, std::span<const double> source)> first;
    std::function<void(std::size_t channel, std::size_t slot, std::span<const double> source,
                       std::span<double> reference, std::span<double> wet)>
        second;
};

struct CausalCircuitRun {
    double fs = 44100.0;
    std::size_t padding_frames = 0;  // zeros appended to the song
    std::size_t delay_frames = 0;    // whole frames dropped from the front of the output
    // Applied to every frame of the output: mean over channels of reference^2 against wet^2.
    std::optional<CausalLevelMatchSettings> level_match;
};

// x: the song, replaced by the circuit's output (same frames and channels).
void run_causal_circuit(AudioBuffer& x, const CausalCircuitRun& run, const CausalCircuitBlock& block);
void run_causal_circuit(AudioBuffer& x, const CausalCircuitRun& run, const CausalCircuitBlocks& blocks);
void run_causal_circuit(AudioBuffer& x, const CausalCircuitRun& run, const CausalCircuitSteps& steps);

}  // namespace velmar::dsp
