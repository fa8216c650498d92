// Bytes to first frame of a flex ad: a generated markup of about 51 KB (labels in several fonts,
// plain views, gradients, each with a basic and a key-frame animation) read by the JSON reader,
// built into views by the flex ad and drawn once at scale 2, which starts every animation. The
// markup names no pictures: fetching them is network time, not the client's work.

#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ViewRenderer.h"
#include "json/CJSONDeserializer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kMarkupBytes = 51 * 1024;
constexpr double kScale = 2;
constexpr int kRepetitions = 10;

// Trims the six-decimal form of std::to_string: 60.5 gives "60.500000", then "60.5"; 16 gives
// "16.", then "16". For 300 the trimming stops at the dot, so its own zeros stay and the result is
// "300".
std::string number(double value)
{
    std::string text = std::to_string(value);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string list(std::initializer_list<double> values)
{
    std::string out = "[";
    for (double value : values) {
        // out holds only "[" until the first value is added, so a comma goes before every value
        // but the first: {1, 0.85, 0.35, 1} gives "[1,0.85,0.35,1]".
        if (out.size() > 1)
            out += ',';
        out += number(value);
    }
    return out + "]";
}

std::string markupText()
{
    static constexpr const char* kFonts[] = {"Helvetica-Bold", "DejaVu Serif-Italic", "Nimbus Sans", "NoSuchFont"};
    std::string out = R"({"ta":[0,0,320,48],"itid":0.5,"v":[)";
    // Appends elements until the text reaches kMarkupBytes (52,224 bytes), so the result ends a
    // little past that, plus the closing "]}". The kinds rotate through "l", "P" and "bg" by i %
    // 3, and label fonts through the four names by i % 4.
    for (int i = 0; out.size() < kMarkupBytes; ++i) {
        if (i)
            out += ',';
        // Spreads the elements over the banner: i = 9 gives x = 333 % 300 = 33 and y = 99 % 40 =
        // 19.
        const double x = (i * 37) % 300, y = (i * 11) % 40;
        const int kind = i % 3;
        out += R"({"t":")";
        out += kind == 0 ? "l" : kind == 1 ? "P" : "bg";
        out += R"(","f":)" + list({x, y, 60.5, 16}) + R"(,"ut":"element)" + std::to_string(i) + '"';
        if (kind == 0)
            out += R"(,"x":"Kiss better )" + std::to_string(i) + R"(","fn":")" + kFonts[i % 4] + R"(","fs":12,"fco":)"
                + list({1, 0.85, 0.35, 1});
        if (kind == 1)
            out += R"(,"bgc":)" + list({0.2 + (i % 4) * 0.2, 0.3, 0.6, 1});
        if (kind == 2)
            out += R"(,"ia":0.4,"bc":)" + list({0.6, 0.1, 0.3, 1});
        out += R"(,"a":[{"t":"B","kp":"opacity","vt":"F","fv":0,"tv":1,"d":0.8,"tf":"o"},)"
               R"({"t":"K","kp":"position","vt":"P","vs":[)"
            + list({x + 30, y + 8}) + ',' + list({x + 40, y + 12}) + ',' + list({x + 30, y + 8})
            + R"(],"kt":[0,0.5,1],"tfs":["i","o"],"d":2,"rc":3,"ar":true}],"ag":{"fm":"f","roc":false}})";
    }
    return out + "]}";
}

class Loaded final : public orvex::OrvexFlexAdDelegate {
public:
    void flexAdDidLoad(orvex::OrvexFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(orvex::OrvexFlexAd&, const platform::Error&) override { loaded = false; }
    bool loaded {false};
};

void BM_FlexBytesToFirstFrame(benchmark::State& state)
{
    platform::ScopedSimulatedRunLoop loop;
    const std::string text = markupText();
    std::size_t views = 0;
    for (auto _ : state) {
        // Parsing is inside the timed loop, so each iteration covers parsing, building and the
        // first draw.
        auto markup = json::CJSONDeserializer().deserializeAsDictionary(text);
        Loaded delegate;
        auto flexAd = orvex::OrvexFlexAd::initWithDictionary(*markup, &delegate, nullptr, {0, 0, 320, 48});
        // loaded is read right after initWithDictionary returns, so a load reported any later
        // counts as a failure and ends the benchmark.
        if (!delegate.loaded) {
            state.SkipWithError("the flex ad did not load");
            return;
        }
        // 320 x 48 points at scale 2 make a 640 x 96 image.
        platform::ImageContext frame({320 * kScale, 48 * kScale});
        frame.context().scale(kScale, kScale);
        platform::ViewRenderer(frame.context()).render(*flexAd->containerView());
        // Only the last iteration's count reaches the views counter.
        views = flexAd->containerView()->subviews().size();
        benchmark::DoNotOptimize(frame.image());
    }
    // Throughput is counted in markup bytes: the text size times the iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["markup_bytes"] = static_cast<double>(text.size());
    state.counters["views"] = static_cast<double>(views);
}
BENCHMARK(BM_FlexBytesToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

} // namespace
