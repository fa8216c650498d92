/*
 * A non-interactive, non-opaque view that draws a stored picture stretched to its bounds.
 */
#include "platform/animation/TransitionSnapshotView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {

TransitionSnapshotView::TransitionSnapshotView(const Rect& frame, std::shared_ptr<const Image> snapshot)
    : View(frame)
    , m_snapshot(std::move(snapshot))
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void TransitionSnapshotView::drawRect(GraphicsContext& context, const Rect&)
{
    // With no picture the view draws nothing and stays see-through.
    if (m_snapshot)
        context.drawImage(*m_snapshot, bounds());
}

} // namespace platform
