/*
 * Shows an image inside a view, placed according to a content mode. The setters store a value and
 * ask for a redraw only when it changes. drawRect asks imageRect where to draw, so the placement
 * is worked out again on every draw from the current bounds.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <algorithm>

namespace platform {

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    // The view is transparent around the image and starts with user interaction turned off.
    setOpaque(false);
    setUserInteractionEnabled(false);
}

// The view is sized to the image at the origin; a null image gives a zero size.
ImageView::ImageView(std::shared_ptr<const Image> image)
    : ImageView(Rect({0, 0}, image ? image->size() : Size()))
{
    m_image = std::move(image);
}

void ImageView::setImage(std::shared_ptr<const Image> image)
{
    if (m_image == image)
        return;
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode)
{
    if (m_contentMode == mode)
        return;
    m_contentMode = mode;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size();
}

Rect ImageView::imageRect() const
{
    Rect bounds = this->bounds();
    if (!m_image)
        return bounds;
    Size image = m_image->size();
    auto placed = [&](double x, double y, Size size) { return Rect(x, y, size.width, size.height); };
    double left = bounds.minX();
    double top = bounds.minY();
    // The right and bottom values put the image's far edge on the bounds' far edge, and the middle
    // values centre the image.
    double right = bounds.maxX() - image.width;
    double bottom = bounds.maxY() - image.height;
    double middleX = bounds.midX() - image.width / 2;
    double middleY = bounds.midY() - image.height / 2;

    switch (m_contentMode) {
    case ContentMode::ScaleToFill: return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A zero-sized image has no ratio to scale by, so it is given the whole bounds.
        if (image.width <= 0 || image.height <= 0)
            return bounds;
        double sx = bounds.width() / image.width;
        double sy = bounds.height() / image.height;
        // Fit takes the smaller ratio so the whole image shows, and fill takes the larger so the
        // image covers the bounds: a 100×50 image in 200×200 becomes 200×100 for fit and 400×200
        // for fill, centred both ways.
        double s = m_contentMode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        Size scaled {image.width * s, image.height * s};
        return placed(bounds.midX() - scaled.width / 2, bounds.midY() - scaled.height / 2, scaled);
    }
    // The remaining modes keep the image's own size, so it may overflow the bounds or leave space
    // around it.
    case ContentMode::Center: return placed(middleX, middleY, image);
    case ContentMode::Top: return placed(middleX, top, image);
    case ContentMode::Bottom: return placed(middleX, bottom, image);
    case ContentMode::Left: return placed(left, middleY, image);
    case ContentMode::Right: return placed(right, middleY, image);
    case ContentMode::TopLeft: return placed(left, top, image);
    case ContentMode::TopRight: return placed(right, top, image);
    case ContentMode::BottomLeft: return placed(left, bottom, image);
    case ContentMode::BottomRight: return placed(right, bottom, image);
    }
    // Reached only for a mode value that no case lists.
    return bounds;
}

void ImageView::drawRect(GraphicsContext& context, const Rect&)
{
    if (!m_image)
        return;
    context.drawImage(*m_image, imageRect());
}

} // namespace platform
