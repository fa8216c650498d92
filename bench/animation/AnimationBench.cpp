// Cost of one frame of 50 animated layers: evaluating their presentation values, and evaluating
// and drawing them. Each layer runs a group of a keyframe transform and a keyframe opacity, as
// flex ads and the click pulse do. Allocations are counted with a replaced global operator new.

#include "platform/animation/AnimationGroup.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace {

std::atomic<std::size_t> allocationCount {0};

} // namespace

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace platform;

constexpr int layerCount = 50;
constexpr double frameInterval = 1.0 / 60;
constexpr Size screenSize {320, 480};
// Frames run before measuring, so that every lazily made cache is there.
constexpr int warmUpFrames = 120;

std::shared_ptr<Animation> makeAnimation(int index, bool fades)
{
    auto transform = KeyframeAnimation::animationWithKeyPath("transform");
    transform->setValues(
        {Transform3D::identity(),
         Transform3D::makeScale(1.4, 1.4, 1).concat(Transform3D::makeRotation(std::numbers::pi / 4, 0, 0, 1)),
         Transform3D::makeTranslation(5, -5, 0), Transform3D::identity()});
    transform->setKeyTimes({0, 0.3, 0.7, 1});
    transform->setTimingFunctions(
        {TimingFunction::easeIn(), TimingFunction::easeInEaseOut(), TimingFunction::easeOut()});
    transform->setDuration(1);

    auto opacity = KeyframeAnimation::animationWithKeyPath("opacity");
    opacity->setValues({1.0, 0.4, 1.0});
    opacity->setDuration(0.8);
    opacity->setAutoreverses(true);

    auto group
        = fades ? AnimationGroup::animationGroup({transform, opacity}) : AnimationGroup::animationGroup({transform});
    group->setDuration(2);
    group->setRepeatCount(std::numeric_limits<double>::infinity());
    // Spread the layers over the cycle so that they are not all in one segment.
    group->setTimeOffset(index * 0.037);
    return group;
}

// 50 coloured squares in a grid on a root view, each with its animation group running.
struct Scene {
    ScopedSimulatedRunLoop loop;
    std::shared_ptr<View> root = std::make_shared<View>(Rect({0, 0}, screenSize));
    std::vector<std::shared_ptr<View>> views;
    CairoSurfacePtr surface {
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(screenSize.width), int(screenSize.height))};
    CairoPtr cairo {cairo_create(surface.get())};
    GraphicsContext context {cairo.get()};

    explicit Scene(bool fades = true)
    {
        root->setBackgroundColor(Color::whiteColor());
        for (int i = 0; i < layerCount; ++i) {
            auto view = std::make_shared<View>(Rect(10 + (i % 7) * 44, 10 + (i / 7) * 60, 36, 36));
            view->setBackgroundColor(Color::colorWithRGBA((i % 5) / 4.0, (i % 3) / 2.0, 0.6));
            view->layer().addAnimation(makeAnimation(i, fades), "animation");
            root->addSubview(view);
            views.push_back(view);
        }
        for (int i = 0; i < warmUpFrames; ++i) {
            advance();
            renderFrame();
        }
    }

    void advance() { loop->advanceBy(frameInterval); }

    double evaluateFrame() const
    {
        double now = loop->monotonicNow();
        double sum = 0;
        for (auto& view : views) {
            auto values = view->layer().presentationValuesAt(now);
            sum += values.opacity + values.transform.m11;
        }
        return sum;
    }

    void renderFrame()
    {
        ViewRenderer(context).render(*root);
        cairo_surface_flush(surface.get());
    }
};

std::size_t allocationsDuring(const auto& work)
{
    std::size_t before = allocationCount.load(std::memory_order_relaxed);
    work();
    return allocationCount.load(std::memory_order_relaxed) - before;
}

// Moving the virtual clock on is the test loop's work, not a frame's; it is kept out of the time,
// and its allocations are counted apart.
void advanceUntimed(benchmark::State& state, Scene& scene, std::size_t& clockAllocations)
{
    state.PauseTiming();
    clockAllocations += allocationsDuring([&] { scene.advance(); });
    state.ResumeTiming();
}

void report(benchmark::State& state, std::size_t allocations, std::size_t clockAllocations)
{
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["clock_allocs_per_frame"] = double(clockAllocations) / double(state.iterations());
}

void BM_EvaluateFiftyAnimatedLayers(benchmark::State& state)
{
    Scene scene;
    std::size_t allocations = 0;
    std::size_t clockAllocations = 0;
    for (auto _ : state) {
        advanceUntimed(state, scene, clockAllocations);
        allocations += allocationsDuring([&] { benchmark::DoNotOptimize(scene.evaluateFrame()); });
    }
    report(state, allocations, clockAllocations);
}

// Argument 1: transforms and fades; 0: transforms only (no layer is translucent, so the renderer
// needs no offscreen group per layer).
void BM_RenderFiftyAnimatedLayers(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    std::size_t allocations = 0;
    std::size_t clockAllocations = 0;
    for (auto _ : state) {
        advanceUntimed(state, scene, clockAllocations);
        allocations += allocationsDuring([&] { scene.renderFrame(); });
    }
    report(state, allocations, clockAllocations);
}

BENCHMARK(BM_EvaluateFiftyAnimatedLayers)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderFiftyAnimatedLayers)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
