// CPU per frame while a flex banner animates at the bottom of a screen like the app's, at scale 2,
// drawn the way the GTK host draws: into a backing image that is then copied whole into the window.
// Virtual time moves on by a 60 Hz frame each iteration.
//
//   FullRedrawDirect  the whole screen straight into the window (the host before it kept an image)
//   FullRedraw        the whole screen into the image, then the copy
//   DamageOnly        only what changed since the last frame into the image, then the copy
//   BackingStoreCopy  the copy alone: the floor of any frame drawn this way

#include "bench/support/BenchScreen.h"
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenBackingStore.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

constexpr int repetitions = 10;
constexpr double scale = 2;
constexpr double frameInterval = 1.0 / 60;
// Frames run before measuring, so that font and glyph caches are warm.
constexpr int warmUpFrames = 60;
constexpr Rect bannerFrame {0, 432, 320, 48};

using benchsupport::makePicture;

// The banner's backdrop: a glossy vertical gradient, as flex markup describes one.
class GradientView : public View {
public:
    using View::View;

    void drawRect(GraphicsContext& gc, const Rect& rect) override
    {
        gc.drawLinearGradient(Gradient({Color::colorWithRGBA(0.35, 0.45, 0.8), Color::colorWithRGBA(0.1, 0.15, 0.4)}),
                              {0, rect.minY()}, {0, rect.maxY()}, GradientDrawsAfterEndLocation);
    }
};

std::shared_ptr<Animation> forever(std::shared_ptr<Animation> animation, double duration)
{
    animation->setDuration(duration);
    animation->setRepeatCount(HUGE_VAL);
    animation->setAutoreverses(true);
    return animation;
}

struct FlexScreen {
    FlexScreen()
    {
        benchsupport::addAppScreenContent(*window, "Touch the lips, wait five seconds and read your verdict.");

        // The banner lies on the window, like the ad view the app adds at the bottom.
        auto banner = std::make_shared<GradientView>(bannerFrame);
        banner->setClipsToBounds(true);
        window->addSubview(banner);

        auto product = std::make_shared<ImageView>(
            makePicture({40, 40}, Color::colorWithRGBA(0.2, 0.5, 0.9), Color::colorWithRGBA(0.1, 0.2, 0.5)));
        product->setFrame(Rect(4, 4, 40, 40));
        banner->addSubview(product);
        auto slide = BasicAnimation::animationWithKeyPath("position.x");
        slide->setFromValue(24.0);
        slide->setToValue(60.0);
        product->layer().addAnimation(forever(slide, 0.9));

        auto headline = std::make_shared<Label>(Rect(70, 4, 200, 20));
        headline->setText("Tap to kiss better");
        headline->setFont(Font::boldSystemFontOfSize(14));
        headline->setBackgroundColor(Color::clearColor());
        headline->setTextColor(Color::whiteColor());
        banner->addSubview(headline);
        auto fade = BasicAnimation::animationWithKeyPath("opacity");
        fade->setFromValue(1.0);
        fade->setToValue(0.2);
        headline->layer().addAnimation(forever(fade, 0.7));

        auto offer = std::make_shared<Label>(Rect(70, 26, 200, 18));
        offer->setText("Two minutes a day, free this week");
        offer->setFont(Font::systemFontOfSize(12));
        offer->setBackgroundColor(Color::clearColor());
        offer->setTextColor(Color::colorWithWhite(0.9));
        banner->addSubview(offer);

        auto badge = std::make_shared<ImageView>(
            makePicture({28, 28}, Color::colorWithRGBA(1, 0.8, 0.2), Color::colorWithRGBA(0.9, 0.3, 0.1)));
        badge->setFrame(Rect(284, 10, 28, 28));
        banner->addSubview(badge);
        auto pulse = KeyframeAnimation::animationWithKeyPath("transform");
        pulse->setValues(
            {Transform3D::identity(),
             Transform3D::makeScale(1.3, 1.3, 1).concat(Transform3D::makeRotation(std::numbers::pi / 6, 0, 0, 1)),
             Transform3D::makeRotation(-std::numbers::pi / 6, 0, 0, 1)});
        badge->layer().addAnimation(forever(pulse, 0.6));

        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window {std::make_shared<Window>(Screen::main().bounds())};
};

// Stands for the surface GTK hands the draw function.
CairoSurfacePtr windowSurface()
{
    return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(Screen::size.width * scale),
                                                      int(Screen::size.height * scale)));
}

void BM_FlexFrameFullRedrawDirect(benchmark::State& state)
{
    ScopedSimulatedRunLoop loop;
    FlexScreen screen;
    auto target = windowSurface();
    auto frame = [&] {
        loop->advanceBy(frameInterval);
        CairoPtr cr(cairo_create(target.get()));
        cairo_scale(cr.get(), scale, scale);
        GraphicsContext context(cr.get());
        ScreenRenderer::render(context);
        cairo_surface_flush(target.get());
    };
    for (int i = 0; i < warmUpFrames; ++i)
        frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlexFrameFullRedrawDirect)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

void runBackingStoreFrames(benchmark::State& state, bool redrawEverything)
{
    ScopedSimulatedRunLoop loop;
    FlexScreen screen;
    ScreenBackingStore store(scale);
    auto target = windowSurface();
    double damagedPixels = 0;
    auto frame = [&] {
        loop->advanceBy(frameInterval);
        if (redrawEverything)
            store.invalidate();
        store.update();
        CairoPtr cr(cairo_create(target.get()));
        cairo_scale(cr.get(), scale, scale);
        store.present(cr.get());
        cairo_surface_flush(target.get());
    };
    for (int i = 0; i < warmUpFrames; ++i)
        frame();
    for (auto _ : state) {
        frame();
        cairo_rectangle_int_t extents;
        for (int i = 0, count = cairo_region_num_rectangles(store.lastDamage()); i < count; ++i) {
            cairo_region_get_rectangle(store.lastDamage(), i, &extents);
            damagedPixels += double(extents.width) * extents.height;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Device pixels redrawn a frame, out of 640 x 960.
    state.counters["redrawn_px"] = benchmark::Counter(damagedPixels, benchmark::Counter::kAvgIterations);
}

void BM_FlexFrameFullRedraw(benchmark::State& state)
{
    runBackingStoreFrames(state, true);
}
BENCHMARK(BM_FlexFrameFullRedraw)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

void BM_FlexFrameDamageOnly(benchmark::State& state)
{
    runBackingStoreFrames(state, false);
}
BENCHMARK(BM_FlexFrameDamageOnly)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

void BM_BackingStoreCopy(benchmark::State& state)
{
    ScopedSimulatedRunLoop loop;
    FlexScreen screen;
    ScreenBackingStore store(scale);
    store.update();
    auto target = windowSurface();
    for (auto _ : state) {
        CairoPtr cr(cairo_create(target.get()));
        cairo_scale(cr.get(), scale, scale);
        store.present(cr.get());
        cairo_surface_flush(target.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BackingStoreCopy)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
