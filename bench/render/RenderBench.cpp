// Frame time of a full 320 x 480 screen like the app's: a picture, two labels and a drawn 320 x 70
// banner (gradient, bevelled picture, wrapped text), rendered by the simulated host.

#include "bench/support/BenchScreen.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/host/sim/SimHost.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

// Each benchmark runs this many times, and only the aggregates across the runs are reported.
constexpr int repetitions = 10;

using benchsupport::makePicture;

// A banner drawn the way a text ad is: a glossy gradient, an icon with rounded, bevelled corners
// and two lines of wrapped text.
class DrawnBanner : public View {
public:
    // The icon and the font are made once, with the view, so drawRect only draws.
    explicit DrawnBanner(const Rect& frame)
        : View(frame)
        , m_icon(makePicture({48, 48}, Color::colorWithRGBA(0.2, 0.5, 0.9), Color::colorWithRGBA(0.1, 0.2, 0.5)))
        , m_font(*Font::fontWithName("Helvetica-Bold", 13))
    {
    }

    void drawRect(GraphicsContext& gc, const Rect& rect) override
    {
        Color base = Color::colorWithRGBA(0.443, 0.514, 0.631);
        gc.saveGState();
        // The gradient line runs from y 0 to half the height, with stops at 0 and 0.5, so in a
        // 70-point banner the colour reaches base at y 17.5; GradientDrawsAfterEndLocation then
        // fills the rest with base.
        gc.drawLinearGradient(Gradient({Color::whiteColor().colorWithAlphaComponent(0.5), base}, {0, 0.5}), {0, 0},
                              {0, rect.height() / 2}, GradientDrawsAfterEndLocation);
        gc.restoreGState();

        // The icon sits 11 points from the top-left corner; a 48-point side leaves 11 points below
        // it in a 70-point banner (11+48+11).
        Rect icon(11, 11, 48, 48);
        constexpr double radius = 8;
        gc.saveGState();
        // Four arcs through the edge midpoints trace a square with 8-point rounded corners;
        // clipping to that path gives the image and the highlight the same shape.
        gc.beginPath();
        gc.moveTo(icon.minX(), icon.midY());
        gc.addArcToPoint(icon.minX(), icon.minY(), icon.midX(), icon.minY(), radius);
        gc.addArcToPoint(icon.maxX(), icon.minY(), icon.maxX(), icon.midY(), radius);
        gc.addArcToPoint(icon.maxX(), icon.maxY(), icon.midX(), icon.maxY(), radius);
        gc.addArcToPoint(icon.minX(), icon.maxY(), icon.minX(), icon.midY(), radius);
        gc.closePath();
        gc.clip();
        gc.drawImage(*m_icon, icon);
        // The highlight fades from 60% white to clear over the icon's top half;
        // GradientDrawsNeither leaves the lower half untouched, which gives the bevel.
        gc.drawLinearGradient(Gradient({Color::whiteColor().colorWithAlphaComponent(0.6), Color::clearColor()}),
                              {0, icon.minY()}, {0, icon.midY()}, GradientDrawsNeither);
        // Restoring drops the clip, so the outline circle stroked next is not cut by the rounded
        // square.
        gc.restoreGState();
        gc.setLineWidth(1);
        gc.setStrokeColor(Color::colorWithWhite(0, 0.5));
        gc.beginPath();
        gc.addArc(icon.midX(), icon.midY(), icon.width() / 2, 0, 2 * std::numbers::pi, false);
        gc.strokePath();

        gc.setFillColor(Color::whiteColor());
        // For a full redraw of the 320 by 70 banner, the text box starts at x 70, to the right of
        // the icon, and is 240 by 54 points: 10 points are kept free on the right and 8 above and
        // below.
        gc.drawTextInRect("Kiss better today: lessons from the best kissers of the world, two minutes a day",
                          Rect(70, 8, rect.width() - 80, rect.height() - 16), m_font);
    }

private:
    std::shared_ptr<const Image> m_icon;
    Font m_font;
};

struct AppScreen {
    // Builds the shared app content, adds the drawn banner and shows the window; keeping the
    // window alive keeps the whole screen alive for the benchmark.
    AppScreen()
    {
        window = std::make_shared<Window>(Screen::main().bounds());
        auto content = benchsupport::addAppScreenContent(
            *window,
            "Woot. Your lips are perfect. Eveyone wants to kiss them. You are defintly the best kisser "
            "of the world.");

        // The banner's y of 390 is measured in the content view, whose frame is the application
        // frame.
        content->addSubview(std::make_shared<DrawnBanner>(Rect(0, 390, 320, 70)));
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window;
};

void BM_RenderScreen(benchmark::State& state)
{
    // The simulated run loop and host are created before the screen and destroyed after it, so the
    // screen never outlives them.
    ScopedSimulatedRunLoop loop;
    SimHost host;
    AppScreen screen;
    for (auto _ : state)
        host.render();
    // One item is one frame, so the reported items per second is the frame rate.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderScreen)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

// The same screen at twice the size, as the GTK window shows it with --scale 2.
void BM_RenderScreenScale2(benchmark::State& state)
{
    ScopedSimulatedRunLoop loop;
    AppScreen screen;
    constexpr int scale = 2;
    // The surface is created once, outside the timing, at twice the screen size in each direction:
    // 640 by 960 for a 320 by 480 screen.
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(Screen::size.width) * scale,
                                                       int(Screen::size.height) * scale));
    for (auto _ : state) {
        // A new cairo context in each iteration starts from the identity transform, so the
        // factor-of-2 scale does not compound from frame to frame.
        CairoPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        GraphicsContext context(cr.get());
        // Draws the screen straight into the scaled context, with no host involved.
        ScreenRenderer::render(context);
        // Flushing completes any pending drawing on the surface, so that drawing is counted in the
        // frame.
        cairo_surface_flush(surface.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderScreenScale2)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
