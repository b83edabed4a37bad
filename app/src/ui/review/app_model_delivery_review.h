#pragma once
// The delivery review's view of the application model: the model's export records, render
// state and live transport, a ZIP extraction on the global thread pool, and monitored players
// that follow the live engine's headphone monitoring, monitor mode and output device (a
// compressed file is decoded first, off the main thread, through the engine's decode cache).
// Main thread only; the model outlives it.
#include <QPointer>

#include "ui/review/delivery_review_model.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::review {

class AppModelDeliveryReview final : public DeliveryReviewModel {
    Q_OBJECT
public:
    explicit AppModelDeliveryReview(document::AppModel& model, QObject* parent = nullptr);

    std::vector<exporting::FinishedExportReview> finishedExportReviews() const override;
    bool hasSong() const override;
    bool isExporting() const override;
    std::optional<model::MasterReport> report() const override;
    bool isExportCurrent() const override;
    std::uint64_t sessionGeneration() const override;
    bool masterPlaying() const override;
    bool monoCheckEnabled() const override;
    bool gainMatchEnabled() const override;
    void pauseMaster() override;
    void playMaster() override;
    void setMonoCheck(bool on) override;
    void setGainMatch(bool on) override;
    void extract(const std::string& entry, const std::string& archive, Extracted done) override;
    void makePlayer(const std::string& path, Made done) override;

private:
    void open(const std::string& path, const Made& done);
    QPointer<document::AppModel> model_;
};

}  // namespace velmar::ui::review
