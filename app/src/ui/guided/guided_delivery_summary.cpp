#include "ui/guided/guided_delivery_summary.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <charconv>

#include "document/app_model.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"
#include "model/reports/release_checks.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"

namespace velmar::ui::guided {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using Tone = GuidedDeliveryReading::Tone;

QString guidedFigure(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return QString::fromLatin1(text, int(result.ptr - text));
}

GuidedDeliveryInputs GuidedDeliveryInputs::of(const document::AppModel& model) {
    GuidedDeliveryInputs in;
    const std::optional<model::MasterReport> report = model.report();
    if (model.isExportCurrent() && report) {
        in.currentRender = report->after;
        in.releaseChecks = model.releaseChecks();
        in.targetMiss = model::loudnessTargetMiss(*report, model.settings().target().lufs);
        in.targetShortfallLU = model::loudnessTargetShortfallLU(*report, model.settings().target().lufs);
    } else if (const std::optional<model::MasterReport> reviewed = model.currentFullSongReviewReport()) {
        in.review = reviewed->after;
    }
    in.preparing = model.isPreparingExportMaster();
    in.target = model.settings().target();
    in.loudnessEnabled = model.settings().loudnessEnabled();
    in.canMeasure =
        model.canVerifyMaster() && !model.smartVerification().working() && !model.fullSongReview().working();
    in.stemSession = !model.stems().empty();
    return in;
}

QString GuidedDeliveryReading::detail(const std::vector<model::ReleaseCheckItem>& failures,
                                      const std::vector<model::ReleaseCheckItem>& warnings, bool hasCurrentReport) {
    if (!hasCurrentReport) return QStringLiteral("Measure the full render to check loudness and peaks.");
    if (!failures.empty()) return QString::fromStdString(failures.front().message);
    if (!warnings.empty()) {
        return QString::fromStdString(warnings.front().title) + QStringLiteral(": ") +
               QString::fromStdString(warnings.front().message);
    }
    return QStringLiteral("Current render passed the available delivery checks.");
}

GuidedDeliveryReading GuidedDeliveryReading::of(const GuidedDeliveryInputs& in) {
    GuidedDeliveryReading r;
    const bool current = in.currentRender.has_value();
    const bool reviewed = !current && in.review.has_value();
    // The release checks count only beside a current render.
    std::vector<model::ReleaseCheckItem> failures;
    std::vector<model::ReleaseCheckItem> warnings;
    if (current) {
        for (const model::ReleaseCheckItem& item : in.releaseChecks) {
            if (item.severity == model::ReleaseCheckSeverity::fail) failures.push_back(item);
            if (item.severity == model::ReleaseCheckSeverity::warn) warnings.push_back(item);
        }
    }
    const bool issues = !failures.empty() || !warnings.empty();
    if (in.preparing) {
        r.title = QStringLiteral("Measuring your master");
        r.sentence = QStringLiteral("Rendering the complete song at your delivery target.");
    } else if (reviewed) {
        r.title = QStringLiteral("Full-song measured");
        r.sentence = QStringLiteral("Measured in Full-song Review. Open Review for listening findings.");
    } else if (!current) {
        r.title = QStringLiteral("Ready to measure");
        r.sentence = detail(failures, warnings, false);
    } else {
        r.title = !failures.empty()   ? QStringLiteral("Needs attention before export")
                  : !warnings.empty() ? QStringLiteral("Review before export")
                                      : QStringLiteral("Render checks look clear");
        // A missed target is what the listener chose and did not get: it goes before the other warnings.
        r.sentence = failures.empty() && in.targetMiss ? QString::fromStdString(*in.targetMiss)
                                                       : detail(failures, warnings, true);
    }

    const std::optional<model::Analysis>& measurement = current ? in.currentRender : in.review;
    r.measured = measurement.has_value();
    r.tone = !r.measured ? Tone::accent : (current && issues ? Tone::warning : Tone::positive);
    if (!in.preparing) {
        r.symbol = current ? (issues ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.seal"))
                           : QStringLiteral("waveform.badge.magnifyingglass");
    }

    if (measurement) {
        r.loudnessTitle = QStringLiteral("Measured loudness");
        r.loudnessValue = guidedFigure(measurement->lufs);
        r.loudnessDetail = QStringLiteral("Target ") + guidedFigure(in.target.lufs) + QStringLiteral(" LUFS");
        if (current && in.targetShortfallLU) {
            r.loudnessDetail += QStringLiteral(" · missed by ") + guidedFigure(*in.targetShortfallLU) + QStringLiteral(" LU");
        }
        r.peakTitle = QStringLiteral("Measured peak");
        r.peakValue = guidedFigure(measurement->truePeakDB);
        r.peakDetail = QStringLiteral("Ceiling ") + guidedFigure(in.target.ceilingDBTP) + QStringLiteral(" dBTP");
    } else {
        r.loudnessTitle = QStringLiteral("Loudness target");
        r.loudnessValue = guidedFigure(in.target.lufs);
        r.loudnessDetail =
            in.loudnessEnabled ? QString::fromStdString(in.target.label) : QStringLiteral("Loudness bypassed");
        r.peakTitle = QStringLiteral("Peak ceiling");
        r.peakValue = guidedFigure(in.target.ceilingDBTP);
        r.peakDetail = QStringLiteral("Delivery setting");
    }
    r.measureTitle = in.preparing ? QStringLiteral("Measuring…") : QStringLiteral("Measure master");
    r.measureEnabled = in.canMeasure;
    r.showsStemChip = in.stemSession;
    return r;
}

// ---- The card ----

namespace {

const kit::AdaptiveColor& guidedDeliveryToneColor(Tone tone) {
    static const kit::AdaptiveColor accent{Theme::accent, Theme::accent};
    switch (tone) {
    case Tone::warning: return Theme::Semantic::warningInk;
    case Tone::positive: return Theme::positive;
    case Tone::accent: break;
    }
    return accent;
}

// One figure column: its title, the value with its unit, the detail; one accessibility element.
QWidget* guidedDeliveryFigure(const QString& unit, TextLabel*& title, TextLabel*& value, TextLabel*& detail,
                              QWidget* parent) {
    auto* figure = new QWidget(parent);
    auto* column = new QVBoxLayout(figure);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    title = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, figure);
    column->addWidget(title);
    auto* row = new QHBoxLayout();
    row->setSpacing(5);
    value = new TextLabel(QString(), kitFont(23, QFont::DemiBold), Theme::textPrimary, figure);
    value->setTabularDigits(true);
    row->addWidget(value, 0, Qt::AlignBaseline);
    row->addWidget(new TextLabel(unit, kitFont(11, QFont::Medium), Theme::textSecondary, figure), 0, Qt::AlignBaseline);
    row->addStretch(1);
    column->addLayout(row);
    detail = new TextLabel(QString(), kitFont(10, QFont::Normal), Theme::textSecondary, figure);
    column->addWidget(detail);
    return figure;
}

class GuidedHairlineBar final : public QWidget {
public:
    GuidedHairlineBar(int width, int height, QWidget* parent) : QWidget(parent) {
        setFixedSize(width, height);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline.resolve()); }
};

}  // namespace

// The 44-point badge: the tone colour at 10 % on a rounded square, the symbol over it, or the
// small progress indicator while a master is being prepared.
class GuidedDeliverySummary::Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) {
        setFixedSize(44, 44);
        spinner_ = new kit::Spinner(16.0, this);
        spinner_->move((44 - spinner_->sizeHint().width()) / 2, (44 - spinner_->sizeHint().height()) / 2);
        spinner_->hide();
        kit::repaintOnThemeChange(this);
    }
    void show(Tone tone, const std::optional<QString>& symbol) {
        tone_ = tone;
        symbol_ = symbol;
        spinner_->setVisible(!symbol);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = guidedDeliveryToneColor(tone_).resolve();
        QColor fill = ink;
        fill.setAlphaF(ink.alphaF() * 0.1f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, fill);
        if (symbol_) kit::Glyphs::paint(painter, QRectF(12, 12, 20, 20), *symbol_, ink);
    }

private:
    Tone tone_ = Tone::accent;
    std::optional<QString> symbol_;
    kit::Spinner* spinner_ = nullptr;
};

GuidedDeliverySummary::GuidedDeliverySummary(document::AppModel& model,
                                             std::function<void(main::ProcessingTab)> openStudio, QWidget* parent)
    : QWidget(parent), model_(model), openStudio_(std::move(openStudio)) {
    setObjectName(QStringLiteral("guidedDeliverySummary"));
    setAccessibleName(QStringLiteral("Delivery check"));
    refresher_ = std::make_unique<main::Refresher>([this] { gate_.run(*this, [this] { refresh(); }); });

    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(18);
    auto* head = new QHBoxLayout();
    head->setSpacing(14);
    badge_ = new Badge(this);
    head->addWidget(badge_, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(7);
    auto* eyebrow = new TextLabel(QStringLiteral("DELIVERY CHECK"), kitFont(10, QFont::Bold), Theme::textSecondary, this);
    eyebrow->setTracking(1.3);
    words->addWidget(eyebrow);
    title_ = new TextLabel(QString(), kitFont(19, QFont::DemiBold), Theme::textPrimary, this);
    title_->setWrapping(true);
    words->addWidget(title_);
    sentence_ = new TextLabel(QString(), kitFont(12, QFont::Normal), Theme::textSecondary, this);
    sentence_->setWrapping(true);
    words->addWidget(sentence_);
    head->addLayout(words, 1);
    card->addLayout(head);

    auto* below = new QVBoxLayout();
    below->setContentsMargins(58, 0, 0, 0);
    below->setSpacing(16);
    auto* figures = new QHBoxLayout();
    figures->setSpacing(24);
    loudnessFigure_ = guidedDeliveryFigure(QStringLiteral("LUFS"), loudnessTitle_, loudnessValue_, loudnessDetail_, this);
    peakFigure_ = guidedDeliveryFigure(QStringLiteral("dBTP"), peakTitle_, peakValue_, peakDetail_, this);
    figures->addWidget(loudnessFigure_);
    figures->addWidget(new GuidedHairlineBar(1, 46, this), 0, Qt::AlignVCenter);
    figures->addWidget(peakFigure_);
    figures->addStretch(1);
    below->addLayout(figures);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    measuredRow_ = new QWidget(this);
    auto* measuredLine = new QHBoxLayout(measuredRow_);
    measuredLine->setContentsMargins(0, 0, 0, 0);
    measuredLine->setSpacing(5);
    measuredLine->addWidget(new kit::GlyphView(QStringLiteral("checkmark.circle"), 11, Theme::textSecondary, measuredRow_));
    measuredLine->addWidget(new TextLabel(QStringLiteral("Measured from current render"), kitFont(11, QFont::Medium),
                                          Theme::textSecondary, measuredRow_));
    measuredRow_->setAccessibleName(QStringLiteral("Measured from current render"));
    actions->addWidget(measuredRow_);
    measure_ = new kit::VelmarChip(QStringLiteral("Measure master"), QStringLiteral("waveform.badge.magnifyingglass"),
                                   kit::VelmarChipKind::quiet, false, true, std::nullopt, true, this);
    kit::tip(measure_,
             QStringLiteral("Render and measure the complete master without changing your settings or starting playback."));
    connect(measure_, &QAbstractButton::clicked, this, [this] { model_.verifyMaster(); });
    actions->addWidget(measure_);
    stems_ = new kit::VelmarChip(QStringLiteral("Stem balance"), QStringLiteral("slider.horizontal.3"),
                                 kit::VelmarChipKind::quiet, true, true, std::nullopt, true, this);
    connect(stems_, &QAbstractButton::clicked, this, [this] {
        if (openStudio_) openStudio_(main::ProcessingTab::stems);
    });
    actions->addWidget(stems_);
    actions->addStretch(1);
    below->addLayout(actions);
    card->addLayout(below);

    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    // The background Smart check and the full-song review are parts of their own: their start and
    // end change what this shows without a document change.
    connect(&model_.smartVerification(), &document::SmartVerificationController::changed, this,
            [this] { refresher_->request(); });
    connect(&model_.fullSongReview(), &document::FullSongReviewController::changed, this,
            [this] { refresher_->request(); });
    refresh();
}

GuidedDeliverySummary::~GuidedDeliverySummary() = default;

void GuidedDeliverySummary::setInputsSource(std::function<GuidedDeliveryInputs()> inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void GuidedDeliverySummary::flush() {
    refresher_->flush();
    gate_.catchUp([this] { refresh(); });
}

void GuidedDeliverySummary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    gate_.catchUp([this] { refresh(); });
}

void GuidedDeliverySummary::refresh() {
    reading_ = GuidedDeliveryReading::of(inputs_ ? inputs_() : GuidedDeliveryInputs::of(model_));
    badge_->show(reading_.tone, reading_.symbol);
    title_->setText(reading_.title);
    sentence_->setText(reading_.sentence);
    loudnessTitle_->setText(reading_.loudnessTitle);
    loudnessValue_->setText(reading_.loudnessValue);
    loudnessDetail_->setText(reading_.loudnessDetail);
    peakTitle_->setText(reading_.peakTitle);
    peakValue_->setText(reading_.peakValue);
    peakDetail_->setText(reading_.peakDetail);
    loudnessFigure_->setAccessibleName(reading_.loudnessTitle + QStringLiteral(" ") + reading_.loudnessValue +
                                       QStringLiteral(" LUFS, ") + reading_.loudnessDetail);
    peakFigure_->setAccessibleName(reading_.peakTitle + QStringLiteral(" ") + reading_.peakValue +
                                   QStringLiteral(" dBTP, ") + reading_.peakDetail);
    measuredRow_->setVisible(reading_.measured);
    measure_->setVisible(!reading_.measured);
    measure_->setTitle(reading_.measureTitle);
    measure_->setEnabled(reading_.measureEnabled);
    stems_->setVisible(reading_.showsStemChip);
    kit::setKitAccessibleValue(this, reading_.title);
}

}  // namespace velmar::ui::guided
