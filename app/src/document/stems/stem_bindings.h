#pragma once
// The two-way bindings the stem views edit stems through: one value of the stem at a position of
// the model's stems, or one band of that stem's EQ. A binding holds the model weakly and reads
// whatever stem is at its position; a write replaces that stem's value and writes the stem list
// once, so a drag is heard live through the stem list's change reaction. No binding records an
// undo step: the view checkpoints once when a gesture begins.
//
// A gesture (beginGesture ... endGesture) ties the writes to the stem that was at the position
// when it began: a write arriving after that stem was removed or moved away writes nothing, so it
// never lands on the stem that took its place.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "model/processing/eq_band.h"
#include "model/records/value_types.h"
#include "model/source/stem.h"

namespace velmar::document {

class AppModel;

template <class T>
struct StemBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    std::function<void()> beginGesture;
    std::function<void()> endGesture;
};

// Where a binding reads and writes: the model (weakly), the position and the stem the running
// gesture belongs to (shared by the binding's copies). Defined in stem_bindings.cpp.
class StemBindingTarget {
public:
    StemBindingTarget(std::weak_ptr<AppModel*> model, int position)
        : model_(std::move(model)), position_(position) {}
    // Calls `read` with the stem at the position; false (not called) while the model is gone or
    // nothing is there.
    bool read(const std::function<void(const model::Stem&)>& read) const;
    // Edits the stem at the position and writes the stem list once; nothing while the model is
    // gone, nothing is there, or a gesture runs for another stem.
    void write(const std::function<void(model::Stem&)>& edit) const;
    void beginGesture() const;
    void endGesture() const;

private:
    std::weak_ptr<AppModel*> model_;
    int position_ = 0;
    std::shared_ptr<std::optional<model::Uuid>> gesture_ = std::make_shared<std::optional<model::Uuid>>();
};

// The band a band binding reads where there is none: a disabled 1 kHz bell at 0 dB, no id.
model::EQBandParam neutralStemEQBand();

// A field binding over `target`: reads the field or `fallback`, writes the field.
template <class T>
StemBinding<T> makeStemFieldBinding(const StemBindingTarget& target, T model::Stem::*field, T fallback) {
    StemBinding<T> binding;
    binding.get = [target, field, fallback]() -> T {
        T value = fallback;
        target.read([&value, field](const model::Stem& stem) { value = stem.*field; });
        return value;
    };
    binding.set = [target, field](const T& value) {
        target.write([&value, field](model::Stem& stem) { stem.*field = value; });
    };
    binding.beginGesture = [target] { target.beginGesture(); };
    binding.endGesture = [target] { target.endGesture(); };
    return binding;
}

// `value` in steps of 1 / quantise, halves away from zero (quantise 10: steps of 0.1).
double quantisedStemValue(double value, double quantise);

}  // namespace velmar::document
