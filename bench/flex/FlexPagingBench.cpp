// Cost of one frame while a finger drags the pages of a banner-sized flex ad: the move (scroll
// view, page rule, indicator) and the drawing of the ad at scale 2, as a window at twice the
// phone's size shows it.

#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "json/CJSONDeserializer.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace platform;

constexpr double frameInterval = 1.0 / 60;
constexpr double scale = 2;
constexpr Size adSize {320, 48};
// The finger sweeps between these, a few points a frame, back and forth over two page boundaries.
constexpr double leftmostX = 40;
constexpr double rightmostX = 290;
constexpr double stepPerFrame = 6;

constexpr const char* markup = R"({"ta": [0, 0, 320, 48], "v": [
  {"t": "P", "f": [0, 0, 320, 48], "bgc": [0.2, 0.22, 0.3, 1]},
  {"t": "p", "f": [0, 0, 320, 48], "p": [
    {"v": [{"t": "bg", "f": [0, 0, 320, 48]}, {"t": "P", "f": [4, 4, 40, 40], "bgc": [0.9, 0.3, 0.4, 1]},
           {"t": "l", "f": [52, 12, 260, 24], "x": "1. Soft pink for a first date", "fs": 15}]},
    {"v": [{"t": "bg", "f": [0, 0, 320, 48]}, {"t": "P", "f": [4, 4, 40, 40], "bgc": [0.9, 0.7, 0.2, 1]},
           {"t": "l", "f": [52, 12, 260, 24], "x": "2. Gold gloss for a night out", "fs": 15}]},
    {"v": [{"t": "bg", "f": [0, 0, 320, 48]}, {"t": "P", "f": [4, 4, 40, 40], "bgc": [0.8, 0.1, 0.2, 1]},
           {"t": "l", "f": [52, 12, 260, 24], "x": "3. Classic red for the big one", "fs": 15}]}
  ]}
]})";

class Loaded final : public orvex::OrvexFlexAdDelegate {
public:
    void flexAdDidLoad(orvex::OrvexFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(orvex::OrvexFlexAd&, const Error&) override {}
    bool loaded {false};
};

struct Scene {
    ScopedSimulatedRunLoop loop;
    Loaded observer;
    std::shared_ptr<orvex::OrvexFlexAd> flexAd;
    std::shared_ptr<Window> window;
    TouchInput input;
    CairoSurfacePtr surface {
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(adSize.width* scale), int(adSize.height* scale))};
    CairoPtr cairo {cairo_create(surface.get())};
    GraphicsContext context {cairo.get()};
    double fingerX {rightmostX};
    double direction {-1};

    Scene()
    {
        auto document = json::CJSONDeserializer().deserializeAsDictionary(markup);
        flexAd = orvex::OrvexFlexAd::initWithDictionary(*document, &observer, nullptr, Rect({0, 0}, adSize));
        if (!observer.loaded)
            std::abort();
        window = std::make_shared<Window>(Rect({0, 0}, adSize));
        window->addSubview(flexAd->containerView());
        window->makeKeyAndVisible();
        context.scale(scale, scale);
        renderFrame(); // the first render starts the ad
        input.pointerDown({fingerX, 24});
    }

    void moveFinger()
    {
        if ((direction < 0 && fingerX - stepPerFrame < leftmostX)
            || (direction > 0 && fingerX + stepPerFrame > rightmostX))
            direction = -direction;
        fingerX += direction * stepPerFrame;
        input.pointerMoved({fingerX, 24});
    }

    void renderFrame()
    {
        ViewRenderer(context).render(*flexAd->containerView());
        cairo_surface_flush(surface.get());
    }
};

void BM_DragPagesAtScale2(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        // Moving the virtual clock on is the loop's work, not the frame's.
        state.PauseTiming();
        scene.loop->advanceBy(frameInterval);
        state.ResumeTiming();
        scene.moveFinger();
        scene.renderFrame();
    }
}

} // namespace

BENCHMARK(BM_DragPagesAtScale2)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
