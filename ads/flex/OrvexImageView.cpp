/*
 * Draws a flex ad's picture either stretched over the bounds or clipped inside a rounded inset and
 * framed by a two-coloured bevel stroke. Each setter stores its value and asks for a redraw.
 * drawRect chooses the plain or the beveled path. On the beveled path the picture is drawn first
 * and the bevel is stroked over it.
 */
#include "ads/flex/OrvexImageView.h"

#include "platform/animation/Animation.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <numbers>

namespace orvex {

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

OrvexImageView::OrvexImageView(const platform::Rect& frame)
    : OrvexFlexElementView(frame)
{
    // A clear background lets whatever lies behind show outside the rounded bevel.
    setBackgroundColor(platform::Color::clearColor());
}

void OrvexImageView::setImage(std::shared_ptr<const platform::Image> image)
{
    m_image = std::move(image);
    // Every setter ends like this: the fields are read only in drawRect, so a change shows only
    // after a redraw request.
    setNeedsDisplay();
}

void OrvexImageView::setBeveled(bool beveled)
{
    m_beveled = beveled;
    setNeedsDisplay();
}

void OrvexImageView::setBevelRadius(float radius)
{
    m_bevelRadius = radius;
    setNeedsDisplay();
}

void OrvexImageView::setBevelWidth(float width)
{
    m_bevelWidth = width;
    setNeedsDisplay();
}

void OrvexImageView::setBevelCornerMeetingPoint(float meetingPoint)
{
    m_bevelCornerMeetingPoint = meetingPoint;
    setNeedsDisplay();
}

void OrvexImageView::setBevelDarkColor(std::optional<platform::Color> color)
{
    m_bevelDarkColor = color;
    setNeedsDisplay();
}

void OrvexImageView::setBevelLightColor(std::optional<platform::Color> color)
{
    m_bevelLightColor = color;
    setNeedsDisplay();
}

void OrvexImageView::drawRect(platform::GraphicsContext& context, const platform::Rect&)
{
    const platform::Rect bounds = this->bounds();
    // Without a bevel the picture fills the bounds; without a picture the view shows only its
    // clear background.
    if (!m_beveled) {
        if (m_image)
            context.drawImage(*m_image, bounds);
        return;
    }
    // The bevel is stroked after the picture, so it lies over the clipped picture's edge.
    drawBeveledImage(context, bounds);
    strokeBevel(context, bounds);
}

void OrvexImageView::drawBeveledImage(platform::GraphicsContext& context, const platform::Rect& bounds) const
{
    const double x = bounds.minX(), y = bounds.minY(), w = bounds.width(), h = bounds.height();
    const double inset = m_bevelWidth;
    // The clip is inset by the bevel width W and has corner radius W + bevelRadius. With bounds
    // 100×80, W 4 and radius 6, the clip runs from (4,4) to (96,76) with corners of radius 10.
    const double radius = double(m_bevelWidth) + m_bevelRadius;
    const double left = x + inset, top = y + inset, right = x + w - inset, bottom = y + h - inset;

    // Saving the state lets the restore at the end remove the clip, so the bevel stroke drawn next
    // is not cut off by it.
    context.saveGState();
    context.beginPath();
    // The path runs down the left side and rounds the corners in turn: bottom-left, bottom-right,
    // top-right, top-left.
    context.moveTo(left, top + radius);
    context.addArcToPoint(left, bottom, right, bottom, radius);
    context.addArcToPoint(right, bottom, right, top, radius);
    context.addArcToPoint(right, top, left, top, radius);
    context.addArcToPoint(left, top, left, bottom, radius);
    context.closePath();
    context.clip();
    // The picture sits W lower and reaches W further left and down than the clip: its left and
    // lower margins are cut off and a strip along the clip's right and top stays uncovered.
    if (m_image)
        context.drawImage(*m_image, platform::Rect(x, y + 2 * inset, w - 2 * inset, h - 2 * inset));
    context.restoreGState();
}

void OrvexImageView::strokeBevel(platform::GraphicsContext& context, const platform::Rect& bounds) const
{
    const double x = bounds.minX(), y = bounds.minY(), w = bounds.width(), h = bounds.height();
    // The stroke's centre line sits half the width in from each edge, so with width 4 the stroke
    // covers the outer 4 points of the bounds.
    const double halfWidth = m_bevelWidth / 2.0;
    const double radius = m_bevelRadius;
    const double left = x + halfWidth, top = y + halfWidth, right = x + w - halfWidth, bottom = y + h - halfWidth;
    const platform::Point topRightCentre {right - radius, top + radius};
    const platform::Point bottomLeftCentre {left + radius, bottom - radius};
    // Where dark meets light in the top-right and bottom-left corners.
    const double topRightMeeting = 3 * kPi / 2 + m_bevelCornerMeetingPoint * kPi / 2;
    // The meeting angle moves across each corner's quarter turn. At 0.5 it is 7π/4 in the
    // top-right corner and 3π/4 in the bottom-left corner, both on the diagonals. At 1 the whole
    // top-right corner is dark and the whole bottom-left corner is light.
    const double bottomLeftMeeting = kPi / 2 + m_bevelCornerMeetingPoint * kPi / 2;

    // Strokes the path gathered so far in the given colour, or discards it when there is no
    // colour, and starts a new path either way, so each coloured piece is stroked on its own.
    auto stroke = [&context](const std::optional<platform::Color>& color) {
        if (color) {
            context.setStrokeColor(*color);
            context.strokePath();
        }
        context.beginPath();
    };

    context.saveGState();
    context.setLineWidth(m_bevelWidth);

    context.beginPath();
    // The first dark piece runs up the left side from above the bottom-left corner, round the
    // top-left corner, along the top, and into the top-right corner as far as the meeting angle.
    context.moveTo(left, bottom - radius);
    context.addArcToPoint(left, top, right, top, radius);
    context.addArc(topRightCentre.x, topRightCentre.y, radius, 3 * kPi / 2, topRightMeeting, false);
    stroke(m_bevelDarkColor);

    // The light piece finishes the top-right corner, runs down the right side, rounds the
    // bottom-right corner, follows the bottom, and enters the bottom-left corner as far as its
    // meeting angle.
    context.addArc(topRightCentre.x, topRightCentre.y, radius, topRightMeeting, 2 * kPi, false);
    context.addArcToPoint(right, bottom, left, bottom, radius);
    context.addArc(bottomLeftCentre.x, bottomLeftCentre.y, radius, kPi / 2, bottomLeftMeeting, false);
    stroke(m_bevelLightColor);

    // The last dark piece finishes the bottom-left corner, up to where the first piece began.
    context.addArc(bottomLeftCentre.x, bottomLeftCentre.y, radius, bottomLeftMeeting, kPi, false);
    stroke(m_bevelDarkColor);
    context.restoreGState();
}

} // namespace orvex
