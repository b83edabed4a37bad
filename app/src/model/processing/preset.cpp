#include "model/processing/preset.h"

namespace velmar::model {
namespace {

class Hasher {
public:
    void feed(std::size_t h) { state_ ^= h + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }
    void feed(const std::string& v) { feed(std::hash<std::string>{}(v)); }
    void feed(double v) { feed(std::hash<double>{}(v == 0.0 ? 0.0 : v)); }
    template <class T>
    void feed(const std::optional<T>& v) {
        feed(std::size_t{v ? 1u : 0u});
        if (v) feed(*v);
    }
    std::size_t value() const { return state_; }

private:
    std::size_t state_ = 0;
};

}  // namespace

std::size_t hashValue(const Preset& preset) {
    Hasher hasher;
    applyFields([&](const auto&... field) { (hasher.feed(preset.*(field.member)), ...); }, Preset::fields());
    return hasher.value();
}

VELMAR_RECORD_INSTANTIATE(Preset)

}  // namespace velmar::model
