#include "model/analysis.h"

namespace velmar::model {

std::array<std::pair<std::string_view, double>, 7> SpectralBalance::ordered() const {
    return {{{"Sub", sub}, {"Low", low}, {"LoMid", lowMid}, {"Mid", mid}, {"HiMid", highMid}, {"Pres", presence},
             {"Air", air}}};
}

}  // namespace velmar::model
