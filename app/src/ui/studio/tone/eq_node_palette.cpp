#include "ui/studio/tone/eq_node_palette.h"

#include <array>

#include "model/processing/eq_band.h"

namespace velmar::ui::tone {

namespace {

struct Entry {
    std::string_view part;
    kit::Rgba color;
    kit::Rgba lightInk;
};

constexpr std::array<Entry, 11> ENTRIES{{
    {"hp", {0.62, 0.36, 0.98, 1}, {0.42, 0.2, 0.76, 1}},
    {"lp", {1, 0.42, 0.36, 1}, {0.78, 0.2, 0.14, 1}},
    {"ls", {0.5, 0.4, 1, 1}, {0.34, 0.22, 0.76, 1}},
    {"lm", {0.3, 0.6, 1, 1}, {0.1, 0.32, 0.72, 1}},
    {"b1", {0.3, 0.6, 1, 1}, {0.1, 0.32, 0.72, 1}},
    {"m", {0.2, 0.85, 0.7, 1}, {0.05, 0.46, 0.36, 1}},
    {"b2", {0.2, 0.85, 0.7, 1}, {0.05, 0.46, 0.36, 1}},
    {"pr", {0.85, 0.8, 0.25, 1}, {0.48, 0.38, 0.02, 1}},
    {"hm", {1, 0.55, 0.2, 1}, {0.72, 0.32, 0.02, 1}},
    {"b3", {1, 0.55, 0.2, 1}, {0.72, 0.32, 0.02, 1}},
    {"hs", {1, 0.3, 0.52, 1}, {0.78, 0.12, 0.32, 1}},
}};

}  // namespace

EQNodePalette eqNodePalette(std::string_view bandID) {
    const std::string_view part = model::eqBandIdKind(bandID);
    for (const Entry& e : ENTRIES) {
        if (e.part == part) return {e.color, {e.color, e.lightInk}};
    }
    return {kit::Theme::accent, {kit::Theme::accent, kit::Theme::accent}};
}

}  // namespace velmar::ui::tone
