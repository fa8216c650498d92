#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/graphics/TextLayout.h"

#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class Font;
class Image;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// A drawing context over cairo in the platform's terms: points with y growing downwards, a
// current path that survives save and restore, separate stroke and fill colours, and a global
// alpha. Rectangle fills, picture and gradient drawing leave the current path alone.
class GraphicsContext {
public:
    // Draws through the given cairo context (a reference is taken).
    explicit GraphicsContext(cairo_t* cr);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return m_cr.get(); }

    // Graphics state: transform, clip, line width and style, colours and alpha.
    void saveGState();
    void restoreGState();

    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    // Applies the transform before the current one, so it acts in the current user space.
    void concatCTM(const AffineTransform& transform);
    AffineTransform ctm() const;

    // Path construction.
    void beginPath();
    void moveTo(double x, double y);
    void moveTo(Point p) { moveTo(p.x, p.y); }
    void lineTo(double x, double y);
    void lineTo(Point p) { lineTo(p.x, p.y); }
    // The arc of the given radius tangent to the line from the current point to (x1, y1) and the
    // line from (x1, y1) to (x2, y2), preceded by a straight line to its first tangent point.
    // Without a current point nothing is added; with collinear points or a zero radius it is a
    // line to (x1, y1).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    // A circular arc around (x, y), preceded by a line from the current point to its start.
    // Angle 0 points to +x and pi/2 to +y (down). With clockwise false the angle grows from start
    // to end, which on this y-down screen turns clockwise; with clockwise true it shrinks.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& rect);
    void addEllipseInRect(const Rect& rect);
    // A closed rectangle with corners rounded to the radius (at most half the shorter side).
    void addRoundedRect(const Rect& rect, double radius);
    void closePath();
    bool isPathEmpty() const;
    std::optional<Point> currentPoint() const;

    // Intersects the clip with the current path (non-zero rule) and clears the path.
    void clip();
    void clipToRect(const Rect& rect);
    Rect clipBoundingBox() const;

    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setStrokeColor(const Color& color) { m_state.strokeColor = color; }
    void setFillColor(const Color& color) { m_state.fillColor = color; }
    const Color& strokeColor() const { return m_state.strokeColor; }
    const Color& fillColor() const { return m_state.fillColor; }
    // Multiplies everything drawn from now on (fills, strokes, pictures, text, gradients).
    void setAlpha(double alpha);
    double alpha() const { return m_state.alpha; }

    // Painting. Stroke and fill consume the current path.
    void strokePath();
    void fillPath();
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    // Makes the rectangle transparent.
    void clearRect(const Rect& rect);

    // Paints the gradient along the axis from start to end, inside the clip; the options say
    // whether the first and last colours continue before the start and after the end.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options);

    // Draws the picture upright, scaled to fill the rectangle exactly.
    void drawImage(const Image& image, const Rect& rect);
    // Draws the picture upright at its own size with its top left at the point.
    void drawImage(const Image& image, Point topLeft);

    // Draws text in the fill colour, wrapped and cut to the rectangle; returns the size used.
    Size drawTextInRect(std::string_view text, const Rect& rect, const Font& font,
                        LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);
    // Draws one line of text in the fill colour with its top left at the point.
    Size drawTextAtPoint(std::string_view text, Point topLeft, const Font& font);
    // Draws laid-out text in the fill colour from the top of the rectangle.
    void drawTextLayout(const TextLayout& layout, const Rect& rect, TextAlignment alignment);

private:
    struct State {
        Color strokeColor {Color::blackColor()};
        Color fillColor {Color::blackColor()};
        double alpha {1};
    };

    void setSource(const Color& color);

    CairoPtr m_cr;
    State m_state;
    std::vector<State> m_savedStates;
};

} // namespace platform
