#pragma once
// A prepared stem EQ for the document tests: four targets written as a quarter of the song each
// (so together they are the song), in target order, each with seven flat bells, as a preparation
// leaves them before any edit.
#include <QUrl>

#include <string>
#include <vector>

#include "model/source/stem.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document::stereo_stem_eq_fixture {

inline const std::vector<std::string>& targetNames() {
    static const std::vector<std::string> names = {"Vocals", "Drums", "Bass", "Other"};
    return names;
}

// `folder`/<prefix>N.wav for N = 1..4, each `amplitude` / 4 of what writeSong writes.
inline std::vector<std::string> writeTargets(const std::string& folder, const std::string& prefix, double amplitude,
                                             int frames = 4800) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 4; ++i) {
        const std::string path = folder + "/" + prefix + std::to_string(i) + ".wav";
        workflow_fixture::writeSong(path, amplitude / 4.0, frames);
        paths.push_back(path);
    }
    return paths;
}

inline model::StereoStemEQState preparedState(const std::vector<std::string>& paths) {
    model::StereoStemEQState state;
    state.model = "htdemucs";
    state.enabled = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        model::Stem source;
        source.id = model::Uuid::random();
        source.name = i < targetNames().size() ? targetNames()[i] : "Extra";
        source.url = QUrl::fromLocalFile(QString::fromStdString(paths[i]));
        source.sourceURL = source.url;
        for (int b = 0; b < 7; ++b) {
            model::EQBandParam band;
            band.id = "t" + std::to_string(i) + "-b" + std::to_string(b);
            band.freq = 100.0 * (b + 1);
            band.q = 1.0;
            source.eq.push_back(band);
        }
        state.sources.push_back(source);
    }
    return state;
}

inline std::vector<std::string> localPaths(const model::StereoStemEQState& state) {
    std::vector<std::string> paths;
    for (const model::Stem& source : state.sources) paths.push_back(source.url.toLocalFile().toStdString());
    return paths;
}

}  // namespace velmar::document::stereo_stem_eq_fixture
