#pragma once
// The listening controls bound to the application model: the transport's and the source
// comparison row's models read the document and its live engine and call their operations, and
// forward the change signals of what they read. The model must outlive both. Main thread only.
#include "ui/main/source_comparison_row.h"
#include "ui/main/transport_row.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {

class AppModelTransport final : public TransportModel {
    Q_OBJECT
public:
    explicit AppModelTransport(document::AppModel& model, QObject* parent = nullptr);

    bool hasInput() const override;
    bool isSummingStems() const override;
    bool isAnalyzing() const override;
    bool isInitialProcessing() const override;
    bool repairPreviewActive() const override;
    double transportDuration() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double fraction) override;

private:
    document::AppModel& model_;
};

class AppModelSourceComparison final : public SourceComparisonModel {
    Q_OBJECT
public:
    explicit AppModelSourceComparison(document::AppModel& model, QObject* parent = nullptr);

    bool playingReference() const override;
    bool playingMastered() const override;
    bool masteredReady() const override;
    bool hasRenderedMaster() const override;
    bool hasReference() const override;
    bool gainMatchEnabled() const override;
    bool monoCheckEnabled() const override;
    bool isPreparingExportMaster() const override;
    std::vector<SavedVersionPill> versions() const override;
    void switchTo(bool mastered) override;
    void switchToReference() override;
    void setGainMatchEnabled(bool on) override;
    void setMonoCheck(bool on) override;
    void loadVersion(const QString& id) override;

private:
    document::AppModel& model_;
};

}  // namespace velmar::ui::main
