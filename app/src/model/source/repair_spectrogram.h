#pragma once
// The spectrogram of a repair region: the frequency and level ranges it was drawn over and the
// region it covers. The picture itself is a view's and is attached where one is drawn.
namespace velmar::model {

struct RepairSpectrogram {
    double fMin = 0.0;         // Hz
    double fMax = 0.0;         // Hz
    double minDB = 0.0;
    double maxDB = 0.0;
    double regionStart = 0.0;  // seconds
    double regionEnd = 0.0;    // seconds

    bool operator==(const RepairSpectrogram&) const = default;
};

}  // namespace velmar::model
