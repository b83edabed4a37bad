#pragma once
// The colours of a tonal EQ band's node, chosen by the last part of the band's id; the Dynamic EQ
// bands take those of "ls", "lm", "m", "pr", "hm" and "hs" in their order.
#include <string_view>

#include "ui/kit/theme.h"

namespace velmar::ui::tone {

struct EQNodePalette {
    // The node's colour, the same in both appearances.
    kit::Rgba color;
    // Its ink: the colour itself in the dark appearance, a deeper one in the light appearance.
    kit::AdaptiveColor ink;
    friend constexpr bool operator==(const EQNodePalette&, const EQNodePalette&) = default;
};

// The id split at "-" (empty parts dropped), its last part looked up exactly; the whole id when no
// part remains; an unknown part takes the accent for both colours.
EQNodePalette eqNodePalette(std::string_view bandID);

}  // namespace velmar::ui::tone
