#pragma once
// A picture that changes only with a few inputs (a plot's grid, scale and labels; a curve that
// changes only with its settings), drawn once into an image at the device pixel ratio and drawn
// again only when its key (the inputs it is drawn from: size, scheme, texts, values) changes.
// Main thread only.
#include <QImage>
#include <QPainter>
#include <QSize>

#include <cstring>
#include <optional>
#include <utility>

namespace velmar::ui::viz {

template <typename Key>
class CachedLayer {
public:
    // The layer for `key` at `size` (logical pixels) and `ratio`: kept, or first drawn by
    // `draw(QPainter&)` into a transparent image (the painter in logical coordinates).
    template <typename Draw>
    const QImage& image(const Key& key, QSize size, qreal ratio, Draw&& draw) {
        const QSize device(qRound(size.width() * ratio), qRound(size.height() * ratio));
        if (key_ && *key_ == key && image_.size() == device && image_.devicePixelRatio() == ratio) return image_;
        if (image_.size() != device) image_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        // Cleared by hand: QImage::fill spreads a tall image over the global thread pool and waits.
        if (!image_.isNull()) std::memset(image_.bits(), 0, size_t(image_.sizeInBytes()));
        if (!image_.isNull()) {
            QPainter painter(&image_);
            std::forward<Draw>(draw)(painter);
        }
        key_ = key;
        ++draws_;
        return image_;
    }
    // Draws `area` (logical pixels) of the kept layer again for `key`: clears it and calls
    // `draw(QPainter&)` clipped to it. A layer not yet drawn at this size and ratio is drawn whole.
    template <typename Draw>
    const QImage& redraw(const Key& key, const QRect& area, QSize size, qreal ratio, Draw&& draw) {
        const QSize device(qRound(size.width() * ratio), qRound(size.height() * ratio));
        if (!key_ || image_.size() != device || image_.devicePixelRatio() != ratio) {
            key_.reset();
            return image(key, size, ratio, std::forward<Draw>(draw));
        }
        const QRect clip = area & QRect(QPoint(0, 0), size);
        if (!clip.isEmpty()) {
            QPainter painter(&image_);
            painter.setClipRect(clip);
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(clip, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            std::forward<Draw>(draw)(painter);
        }
        key_ = key;
        ++draws_;
        return image_;
    }
    // The kept image itself, for a layer that `draw` sets pixel by pixel (after ending its painter).
    QImage& target() { return image_; }
    // The key of the picture as kept (none before it is first drawn or after invalidate()).
    const std::optional<Key>& key() const { return key_; }
    // Drawn again on the next use, whatever its key.
    void invalidate() { key_.reset(); }
    bool holds(const Key& key) const { return key_ && *key_ == key; }
    // How many times the layer was drawn (the tests' count of redraws).
    int draws() const { return draws_; }

private:
    std::optional<Key> key_;
    QImage image_;
    int draws_ = 0;
};

}  // namespace velmar::ui::viz
