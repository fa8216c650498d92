/*
 * Turns the command line into Options and previews one flex ad offscreen in simulated time.
 * readMarkup loads the JSON, fills in {base} and unwraps an ad answer's markup. The ad is then
 * built with a LoadObserver as its delegate, and the loop runs until the ad loads, fails or times
 * out. After a first render starts the ad's clock, taps and swipes are ordered by start time and
 * fed through TouchInput as virtual time advances. Time then moves to --time, and the final
 * picture is rendered and optionally written. Clicks and page records go to standard output, and
 * the return value is the exit status.
 */
#include "tools/flexpreview/FlexPreview.h"

#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "ads/flex/OrvexPagingScrollView.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string_view>

namespace flexpreview {

namespace {

constexpr std::string_view kBasePlaceholder = "{base}";
constexpr std::string_view kMarkupKey = "markup";
// Assets come over real HTTP while virtual time stands still; a server that has not answered by
// then is taken as gone.
constexpr auto kLoadTimeout = std::chrono::seconds(30);
// Together with kMaximumSide this bounds the picture at 4096 × 8 = 32768 pixels a side.
constexpr double kMaximumScale = 8;
constexpr double kMaximumSide = 4096;
// A swiping finger reports where it is once a frame.
constexpr double kSwipeStepDuration = 1.0 / 60;

platform::Error usageError(std::string message)
{
    // Only the message is ever printed; the domain and code are fixed.
    return {"usage", 0, std::move(message)};
}

// A decimal number in C notation, whatever the process locale says.
std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and rejects an empty text or a leading '+'. stop != end
    // rejects trailing text such as "12px", and isfinite rejects "inf" and "nan".
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "A<separator>B[<separator>C...]" into exactly `count` numbers.
std::optional<std::vector<double>> parseNumbers(std::string_view text, char separator, std::size_t count)
{
    std::vector<double> numbers;
    while (numbers.size() < count) {
        const std::size_t cut = text.find(separator);
        const bool last = numbers.size() + 1 == count;
        // A separator must follow every number but the last and must not follow the last. Trace
        // "320x48" with count 2: cut=3, not last, parse "320", drop "320x"; then "48" has no cut
        // and is last. "1x2x3" fails at the second number.
        if (last != (cut == std::string_view::npos))
            return std::nullopt;
        // For the last number cut is npos, so substr takes the rest of the text.
        auto number = parseNumber(text.substr(0, cut));
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        if (!last)
            text.remove_prefix(cut + 1);
    }
    return numbers;
}

// Collects what the flex ad reports while it is being built.
class LoadObserver final : public orvex::OrvexFlexAdDelegate {
public:
    void flexAdDidLoad(orvex::OrvexFlexAd&) override { m_loaded = true; }
    void flexAdDidFailLoadWithError(orvex::OrvexFlexAd&, const platform::Error& error) override { m_error = error; }

    // True once either callback has run, whether the ad loaded or failed.
    bool finished() const { return m_loaded || m_error; }
    bool loaded() const { return m_loaded; }
    const std::optional<platform::Error>& error() const { return m_error; }

private:
    bool m_loaded {false};
    std::optional<platform::Error> m_error;
};

platform::ErrorOr<json::Value> readMarkup(const Options& options)
{
    auto bytes = platform::readFile(options.markupPath);
    if (!bytes)
        return usageError("cannot read " + options.markupPath);
    std::string text(bytes->begin(), bytes->end());
    if (options.base) {
        // The search resumes after the inserted base, so a base that itself contains "{base}" is
        // not replaced again and the loop ends.
        for (std::size_t at = text.find(kBasePlaceholder); at != std::string::npos;
             at = text.find(kBasePlaceholder, at + options.base->size()))
            text.replace(at, kBasePlaceholder.size(), *options.base);
    } else if (text.find(kBasePlaceholder) != std::string::npos) {
        // Without --base, a placeholder is reported here instead of being loaded as a literal
        // address.
        return usageError(options.markupPath + " uses {base}: give --base with the address of a running orvex-adnet");
    }
    platform::Error error;
    auto document = json::CJSONDeserializer().deserializeAsDictionary(text, &error);
    if (!document)
        return usageError(options.markupPath + " is not a JSON object: " + error.message);
    // An ad answer as the ad network sends it carries the markup under "markup".
    if (const json::Value* markup = document->find(kMarkupKey); markup && markup->isDictionary())
        return json::Value(*markup);
    return std::move(*document);
}

void render(platform::View& view, const Options& options, platform::GraphicsContext& context)
{
    // The context is scaled first, so the view draws in points while the image has scale pixels
    // per point.
    context.scale(options.scale, options.scale);
    platform::ViewRenderer(context).render(view);
}

// A tap or a swipe, in the order they start.
struct Gesture {
    double seconds {0};
    std::optional<Tap> tap;
    std::optional<Swipe> swipe;
};

} // namespace

platform::ErrorOr<Options> parseArguments(const std::vector<std::string>& arguments)
{
    Options options;
    bool havePath = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Taking the value advances i, so an option's value is never read as an argument of its
        // own; a value starting with '-', such as a negative coordinate, is accepted. A missing
        // value at the end yields nullopt.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return std::string_view(arguments[++i]);
        };
        if (argument == "--size") {
            auto text = value();
            auto numbers = text ? parseNumbers(*text, 'x', 2) : std::nullopt;
            if (!numbers || (*numbers)[0] <= 0 || (*numbers)[1] <= 0 || (*numbers)[0] > kMaximumSide
                || (*numbers)[1] > kMaximumSide)
                return usageError("--size wants WIDTHxHEIGHT in points, for example 320x48");
            options.size = {(*numbers)[0], (*numbers)[1]};
        } else if (argument == "--scale") {
            auto text = value();
            auto number = text ? parseNumber(*text) : std::nullopt;
            if (!number || *number <= 0 || *number > kMaximumScale)
                return usageError("--scale wants a number above 0 and at most 8");
            options.scale = *number;
        } else if (argument == "--time") {
            auto text = value();
            auto number = text ? parseNumber(*text) : std::nullopt;
            if (!number || *number < 0)
                return usageError("--time wants seconds after the first render (0 or more)");
            options.seconds = *number;
        } else if (argument == "--png") {
            auto text = value();
            if (!text || text->empty())
                return usageError("--png wants a file name");
            options.pngPath = std::string(*text);
        } else if (argument == "--tap") {
            auto text = value();
            auto numbers = text ? parseNumbers(*text, ',', 3) : std::nullopt;
            // Only the moment is checked; coordinates may be negative or lie outside the ad.
            if (!numbers || (*numbers)[2] < 0)
                return usageError("--tap wants X,Y,SECONDS (points of the ad, seconds after the first render)");
            options.taps.push_back({{(*numbers)[0], (*numbers)[1]}, (*numbers)[2]});
        } else if (argument == "--swipe") {
            auto text = value();
            // The six-number form is tried first. "0,0,100,0,1" fails it because the fifth number
            // has no separator after it, so the five-number form is tried next and keeps the
            // default duration.
            auto numbers = text ? parseNumbers(*text, ',', 6) : std::nullopt;
            if (!numbers && text)
                numbers = parseNumbers(*text, ',', 5);
            // A duration is checked only when it was given, and must be above 0.
            if (!numbers || (*numbers)[4] < 0 || (numbers->size() == 6 && (*numbers)[5] <= 0))
                return usageError("--swipe wants X1,Y1,X2,Y2,SECONDS[,DURATION] (points of the ad, seconds after "
                                  "the first render, a duration above 0)");
            Swipe swipe {{(*numbers)[0], (*numbers)[1]}, {(*numbers)[2], (*numbers)[3]}, (*numbers)[4]};
            if (numbers->size() == 6)
                swipe.duration = (*numbers)[5];
            options.swipes.push_back(swipe);
        } else if (argument == "--page-records") {
            options.pageRecords = true;
        } else if (argument == "--base") {
            auto text = value();
            if (!text || text->empty())
                return usageError("--base wants the address of the local ad network");
            options.base = std::string(*text);
        } else if (!argument.empty() && argument.front() == '-') {
            return usageError("unknown option " + argument);
        } else if (havePath) {
            return usageError("one markup file at a time");
        } else {
            options.markupPath = argument;
            havePath = true;
        }
    }
    if (!havePath)
        return usageError("no markup file given");
    return options;
}

int run(const Options& options)
{
    auto markup = readMarkup(options);
    if (markup.isError()) {
        std::cerr << "orvex-flex-preview: " << markup.error().message << '\n';
        return kExitUsage;
    }

    platform::ScopedSimulatedRunLoop loop;
    LoadObserver observer;
    const platform::Rect frame({0, 0}, options.size);
    auto flexAd = orvex::OrvexFlexAd::initWithDictionary(markup.value(), &observer, nullptr, frame);
    // The delegate may already have answered inside initWithDictionary, in which case there is no
    // waiting.
    if (!observer.finished())
        loop->runUntil([&] { return observer.finished(); }, kLoadTimeout);
    // Neither callback having run means the wait timed out.
    if (!observer.loaded()) {
        if (auto error = observer.error())
            std::cout << "error: " << error->domain << ' ' << error->code << '\n';
        else
            std::cout << "error: timed out waiting for the assets\n";
        return kExitFailedToLoad;
    }

    auto container = flexAd->containerView();
    // Serialising may throw for data it cannot write; catching it keeps one odd click from ending
    // the run.
    container->setClickObserver([](const json::Value& data) {
        try {
            std::cout << "click " << json::CJSONSerializer().serializeObject(data) << std::endl;
        } catch (const json::GenericException& exception) {
            std::cout << "click (unwritable: " << exception.what() << ")" << std::endl;
        }
    });

    // The ad stands in a window of its own at the top left, so that screen points are its points
    // and a tap reaches whatever the hit test finds there.
    auto window = std::make_shared<platform::Window>(frame);
    window->addSubview(container);
    window->makeKeyAndVisible();

    // The first render starts the ad's clock.
    {
        // Drawn into a throwaway image that is freed at the end of the scope; only its effect on
        // the ad's clock matters.
        platform::ImageContext first({options.size.width * options.scale, options.size.height * options.scale});
        render(*container, options, first.context());
    }

    std::vector<Gesture> gestures;
    for (const Tap& tap : options.taps)
        gestures.push_back({tap.seconds, tap, std::nullopt});
    for (const Swipe& swipe : options.swipes)
        gestures.push_back({swipe.seconds, std::nullopt, swipe});
    // stable_sort keeps each kind in command-line order and puts taps before swipes that start at
    // the same moment.
    std::stable_sort(gestures.begin(), gestures.end(),
                     [](const Gesture& a, const Gesture& b) { return a.seconds < b.seconds; });
    double now = 0;
    platform::TouchInput input;
    // Time never moves backward. A gesture due before now starts at now: a 0.5 s swipe at 1 s
    // followed by a tap at 1.2 s puts the tap at 1.5 s.
    auto advanceTo = [&](double seconds) {
        if (seconds > now)
            loop->advanceBy(seconds - now);
        now = std::max(now, seconds);
    };
    for (const Gesture& gesture : gestures) {
        // One finger at a time: a gesture that would start during the last one waits for its end.
        advanceTo(gesture.seconds);
        if (gesture.tap) {
            input.pointerDown(gesture.tap->point);
            input.pointerUp(gesture.tap->point);
        } else {
            const Swipe& swipe = *gesture.swipe;
            // Gives one step per 1/60 s. With the default 0.2 s, 0.2 × 60 may come out just above
            // 12, and the 1e-9 keeps ceil at 12. A very short duration still gets one step.
            const int steps = std::max(1, static_cast<int>(std::ceil(swipe.duration / kSwipeStepDuration - 1e-9)));
            const double start = now;
            input.pointerDown(swipe.from);
            for (int step = 1; step <= steps; ++step) {
                // The last step has a fraction of 1, so the pointer reaches exactly `to` before
                // lifting there.
                const double fraction = double(step) / steps;
                advanceTo(start + swipe.duration * fraction);
                input.pointerMoved({swipe.from.x + (swipe.to.x - swipe.from.x) * fraction,
                                    swipe.from.y + (swipe.to.y - swipe.from.y) * fraction});
            }
            input.pointerUp(swipe.to);
        }
        // Lets work queued by the gesture run before virtual time moves on to the next one.
        loop->runUntilIdle();
    }
    // A --time earlier than the end of the last gesture leaves time where the gestures left it.
    advanceTo(options.seconds);
    if (options.pageRecords) {
        std::cout << "pages "
                  << json::CJSONSerializer().serializeObject(
                         orvex::OrvexPagingScrollView::pageRecordsInTree(*container))
                  << std::endl;
    }

    platform::ImageContext picture({options.size.width * options.scale, options.size.height * options.scale});
    render(*container, options, picture.context());
    if (options.pngPath) {
        if (auto written = picture.image()->writePNG(*options.pngPath); written.isError()) {
            std::cerr << "orvex-flex-preview: cannot write " << *options.pngPath << ": " << written.error().message
                      << '\n';
            // A failed PNG write exits with 2 even though the ad loaded.
            return kExitUsage;
        }
    }
    return kExitLoaded;
}

} // namespace flexpreview
