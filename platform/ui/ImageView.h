#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class Image;

// How a view fits its content into its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Shows a picture. It is transparent and takes no touches unless told otherwise.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    // A view the size of the picture, at the origin.
    explicit ImageView(std::shared_ptr<const Image> image);

    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);

    // Where the picture lands in the bounds.
    Rect imageRect() const;
    Size sizeThatFits(Size size) const override;

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    std::shared_ptr<const Image> m_image;
    ContentMode m_contentMode {ContentMode::ScaleToFill};
};

} // namespace platform
