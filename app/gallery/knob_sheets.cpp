#include "knob_sheets.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "contact_sheet.h"
#include "settings/control_model.h"
#include "ui/kit/custom_preset_name_sheet.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/fade_envelope_overlay.h"
#include "ui/kit/knob.h"
#include "ui/kit/popover.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/studio/chips/compressor_stage_tile.h"

namespace velmar::gallery {

namespace {

using namespace ui::kit;

const QStringList KNOB_SHEET_STATES{QStringLiteral("enabled"), QStringLiteral("disabled"), QStringLiteral("focused"),
                                    QStringLiteral("compact")};

// Knobs at the ends of their sweep, with a scale and a Smart marker, tinted, with an effective
// value that differs from the stored one (the ring), and one being dragged.
std::unique_ptr<QWidget> knobsCell(const QString& state) {
    const bool compact = state == QStringLiteral("compact");
    const double size = compact ? 48 : 64;
    auto root = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(compact ? 10 : 18);
    auto* first = new Knob(QStringLiteral("DRIVE"), 0.0, QStringLiteral("0.0 dB"), size);
    first->setResetValue(0.0);
    row->addWidget(first);
    auto* smart = new Knob(QStringLiteral("AMOUNT"), 0.6, QStringLiteral("36%"), size);
    smart->setEntry(KnobValueScale::squaredPercent());
    smart->setSmartMarker(0.45);
    smart->setResetValue(0.0);
    row->addWidget(smart);
    auto* tinted = new Knob(QStringLiteral("WIDTH"), 1.0, QStringLiteral("200%"), size);
    tinted->setTint(QColor::fromRgbF(0.3f, 0.78f, 0.95f));
    row->addWidget(tinted);
    auto* effective = new Knob(QStringLiteral("CEILING"), 0.3, QStringLiteral("-3.0 dB"), size);
    effective->setEffective(0.7, QStringLiteral("-1.0 dB"));
    effective->setEntry(KnobValueScale::reductionDB(6));
    row->addWidget(effective);
    row->addStretch(1);
    if (state == QStringLiteral("disabled")) root->setEnabled(false);
    return root;
}

// A knob with its typed-entry popover open (the popover is a window of its own: drawn beside it).
class KnobEntryCell final : public QWidget {
public:
    KnobEntryCell() {
        knob_ = new Knob(QStringLiteral("Frequency"), 0.5, QStringLiteral("2510 Hz"), 64, this);
        knob_->setEntry(KnobValueScale::linear(20, 5000, "Hz", 0));
        knob_->setSmartMarker(0.25);
        knob_->setResetValue(0.5);
        knob_->move(20, 20);
        knob_->resize(knob_->sizeHint());
    }

protected:
    void showEvent(QShowEvent*) override {
        knob_->beginValueEntry();
        knob_->entryField()->setText(QStringLiteral("9000"));
        knob_->commitEntry(knob_->entryField()->text());  // rejected: the error line shows
        QApplication::processEvents();
        popover_ = knob_->entryPopover()->grab();
        knob_->entryPopover()->dismiss();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(140, 10, popover_);
    }

private:
    Knob* knob_;
    QPixmap popover_;
};

std::unique_ptr<QWidget> knobEntryCell(const QString&) { return std::make_unique<KnobEntryCell>(); }

// A stand-in waveform under the overlay, so the shading and curves read as they do in the app.
class FadeSheetWaveform final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::cardStrong.resolve());
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        QColor ink = Theme::plotInkDim.resolve();
        painter.setPen(QPen(ink, 1.0));
        const double mid = height() / 2.0;
        for (int x = 4; x < width() - 4; x += 3) {
            const double level = 0.35 + 0.3 * std::abs(std::sin(x * 0.037)) * std::abs(std::cos(x * 0.011));
            painter.drawLine(QPointF(x, mid - level * mid), QPointF(x, mid + level * mid));
        }
    }
};

std::unique_ptr<QWidget> fadeCell(const QString& state) {
    auto root = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(10, 10, 10, 10);
    auto* waveform = new FadeSheetWaveform;
    layout->addWidget(waveform);
    auto* overlay = new FadeEnvelopeOverlay(waveform);
    auto* fill = new QVBoxLayout(waveform);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(overlay);
    if (state == QStringLiteral("fades")) {
        overlay->setDuration(180);
        overlay->setEnvelope({12, 20, -0.5, 0.6, 0, 0});
    } else if (state == QStringLiteral("trimmed")) {
        overlay->setDuration(180);
        overlay->setEnvelope({8, 8, 0, 0, 18, 25});
    } else {
        overlay->setDuration(0);  // nothing drawn; the handles still placed
    }
    return root;
}

std::unique_ptr<QWidget> presetSheetCell(const QString& state) {
    const bool save = state == QStringLiteral("save");
    auto sheet = std::make_unique<CustomPresetNameSheet>(
        save ? QStringLiteral("Save Preset") : QStringLiteral("Rename Preset"),
        save ? QStringLiteral("Save the current mastering controls as a reusable preset.")
             : QStringLiteral("Give this preset a clean, recognizable name."),
        save ? QStringLiteral("Warm master") : QStringLiteral("   "), save ? QStringLiteral("Save") : QStringLiteral("Rename"));
    return sheet;
}

// A model for the tiles: the real write rules over a store, with a Smart recommendation for stage 2.
class TileSheetModel final : public settings::ControlModel {
public:
    TileSheetModel() {
        store.setCompression(0.355);
        store.setCompressionMode("glue");
        store.setCompression2(0.16);
        store.setCompressionMode2("punchy");
    }
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override {}
    void setCompressionAmount(int stage, double amount) override { settings::writeCompressionAmount(store, stage, amount); }
    void setCompressionMode(int stage, const std::string& mode) override { settings::writeCompressionMode(store, stage, mode); }
    void setFadeLength(settings::FadeEnd end, double seconds) override { settings::writeFadeLength(store, end, seconds); }
    void setFadeShape(settings::FadeEnd end, double shape) override { settings::writeFadeShape(store, end, shape); }
    settings::SettingsStore store;
};

class TileSheetCell final : public QWidget {
public:
    explicit TileSheetCell(const QString& state) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        if (state == QStringLiteral("studio")) EnvScope::set(this, EnvKey::velmarStudioSurface, true);
        row->addWidget(ui::main::compressorStageTile(model_, 1, QStringLiteral("STAGE 1"),
                                                     QStringLiteral("First pass, after EQ.")));
        row->addWidget(ui::main::compressorStageTile(model_, 2, QStringLiteral("STAGE 2"),
                                                     QStringLiteral("Second pass, on stage 1's output."), nullptr,
                                                     [] { return std::optional<double>(0.25); }));
        if (state == QStringLiteral("disabled")) setEnabled(false);
    }

private:
    TileSheetModel model_;
};

std::unique_ptr<QWidget> tileCell(const QString& state) { return std::make_unique<TileSheetCell>(state); }

std::vector<WidgetSheet> knob_sheets_list() {
    return {
        {QStringLiteral("kit-knob.png"), QStringLiteral("Knob"), KNOB_SHEET_STATES, QSize(480, 130), knobsCell},
        {QStringLiteral("kit-knob-entry.png"), QStringLiteral("Knob typed entry (rejected 9000)"),
         QStringList{QStringLiteral("entry")}, QSize(420, 300), knobEntryCell},
        {QStringLiteral("kit-fade-envelope.png"), QStringLiteral("Fade envelope overlay"),
         QStringList{QStringLiteral("fades"), QStringLiteral("trimmed"), QStringLiteral("no length")}, QSize(520, 150),
         fadeCell},
        {QStringLiteral("kit-preset-name-sheet.png"), QStringLiteral("Custom preset name sheet"),
         QStringList{QStringLiteral("save"), QStringLiteral("rename blank")}, QSize(390, 230), presetSheetCell},
        {QStringLiteral("main-compressor-tiles.png"), QStringLiteral("Compressor stage tiles"),
         QStringList{QStringLiteral("enabled"), QStringLiteral("disabled"), QStringLiteral("studio")}, QSize(640, 210),
         tileCell},
    };
}

}  // namespace

int knobSheetCount() { return static_cast<int>(knob_sheets_list().size()); }

QStringList writeKnobSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : knob_sheets_list()) {
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
