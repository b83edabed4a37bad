#pragma once
// The transport bar every tool window shares (song, play, source, monitoring) and the chip that
// names a temporary audition and stops it. Both follow the model, the live engine and the
// playback coordinator as they change; they keep no state of their own.
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "model/source/stem.h"
#include "playback/monitoring/headphone_setup.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class PillSelector;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::tools {

enum class PlaybackSource { original, mastered, reference };
QString playbackSourceLabel(PlaybackSource source);

// The sources the bar offers: the reference too when it is included and loaded, or while it plays.
std::vector<PlaybackSource> offeredSources(bool includeReference, bool referenceLoaded, bool playingReference);

// What the audition chip names: a translation check heard other than normally, a soloed Stem EQ
// source, the Stem EQ changes, else the coordinator's owner; none when nothing temporary plays.
std::optional<QString> auditionStatusLabel(std::optional<playback::TranslationPerspective> perspective,
                                           std::optional<model::StereoStemTarget> solo, bool stemEQDelta,
                                           std::optional<playback::PlaybackCoordinator::Owner> owner);

class AuditionStatusChip final : public QWidget {
    Q_OBJECT
public:
    AuditionStatusChip(document::AppModel& model, playback::PlaybackCoordinator& coordinator,
                       QWidget* parent = nullptr);
    // The chip's title now (empty when nothing is shown).
    QString title() const;
    kit::VelmarChip* chip() const { return chip_; }
    // Ends the translation check, clears the Stem EQ solo and delta, stops the audition.
    void stop();

private:
    void refresh();
    document::AppModel& model_;
    playback::PlaybackCoordinator& coordinator_;
    kit::VelmarChip* chip_ = nullptr;
    std::optional<QString> label_;
};

class SharedToolTransport final : public QWidget {
    Q_OBJECT
public:
    SharedToolTransport(document::AppModel& model, bool includeReference, bool showAuditionStatus,
                        playback::PlaybackCoordinator& coordinator = playback::PlaybackCoordinator::shared(),
                        QWidget* parent = nullptr);

    QString songText() const;
    kit::VelmarChip* playButton() const { return play_; }
    kit::PillSelector* sourceSelector() const { return sources_; }
    AuditionStatusChip* auditionChip() const { return chip_; }
    // The "Monitoring" label, shown while headphone monitoring is on.
    QWidget* monitoringLabel() const { return monitoring_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildPlay();
    void rebuildSources();
    document::AppModel& model_;
    bool includeReference_;
    kit::TextLabel* song_ = nullptr;
    AuditionStatusChip* chip_ = nullptr;
    kit::VelmarChip* play_ = nullptr;
    kit::PillSelector* sources_ = nullptr;
    QWidget* monitoring_ = nullptr;
    std::vector<PlaybackSource> offered_;
    bool shownPlaying_ = false;
};

}  // namespace velmar::ui::tools
