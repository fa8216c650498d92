#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class Image;

// Stands in for a view's old content during a transition: a picture of it, drawn to fill the
// bounds, that takes no touches.
class TransitionSnapshotView : public View {
public:
    TransitionSnapshotView(const Rect& frame, std::shared_ptr<const Image> snapshot);

    const std::shared_ptr<const Image>& snapshot() const { return m_snapshot; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    std::shared_ptr<const Image> m_snapshot;
};

} // namespace platform
