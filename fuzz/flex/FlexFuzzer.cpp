// Builds flex ads from arbitrary markup and renders them: no crash, no leak, no hang, whatever the
// server sends. The first byte picks how the markup is made:
//   even: the rest is JSON text, read as the ad answer's markup is read;
//   odd:  the rest drives a generator of markup-shaped values, including what JSON text cannot
//         hold (NaN, infinities, huge and negative sizes).
// Asset tables are pointed at a server inside this process that answers with a small picture, with
// bytes that are no picture, or with 404, so that downloads, decoding and failures are exercised
// without touching the network. The ad is drawn at first render, touched, and drawn again later.

#include "ads/flex/OrvexFlexAd.h"
#include "ads/flex/OrvexFlexAdContainerView.h"
#include "ads/flex/OrvexFlexAdDelegate.h"
#include "platform/base/GLibPtr.h"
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

#include <fuzzer/FuzzedDataProvider.h>
#include <libsoup/soup.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using json::Value;

// Values at this depth or deeper are picked only from the scalar choices, so nesting stops here.
constexpr int kMaximumDepth = 7;
// Each generated dictionary has at most 12 members, fewer if the input runs out first.
constexpr std::size_t kMaximumMembers = 12;
// How long the simulated run loop waits for a load callback before the input is given up.
constexpr auto kLoadTimeout = std::chrono::seconds(5);

// Keys and codes the builder looks for, so that generated values reach its rules.
constexpr std::array kKeys {"$",   "v",   "ta", "itid", "ucat", "t",      "f",   "bgc", "cav", "a",  "ag", "ut",
                            "x",   "fs",  "fn", "fco",  "fc",   "afstfw", "mfs", "nol", "b",   "bw", "br", "bcmp",
                            "bdc", "blc", "ia", "bc",   "ip",   "pr",     "p",   "u",   "bt",  "to", "rc", "d",
                            "ar",  "roc", "fm", "s",    "kp",   "vt",     "fv",  "tv",  "tf",  "vs", "kt", "tfs"};
// Picked whole, next to random strings, so that generated values include these exact texts.
constexpr std::array kStrings {"l",
                               "i",
                               "bg",
                               "p",
                               "P",
                               "B",
                               "K",
                               "F",
                               "R",
                               "P",
                               "S",
                               "AT",
                               "T3",
                               "io",
                               "o",
                               "r",
                               "f",
                               "b",
                               "fb",
                               "s",
                               "opacity",
                               "position",
                               "bounds",
                               "bounds.size",
                               "transform",
                               "transform.scale",
                               "transform.rotation.z",
                               "anchorPoint",
                               "backgroundColor",
                               "Helvetica-Bold",
                               "DejaVu Serif-Italic",
                               "NoSuchFont",
                               "12.5px",
                               "-7",
                               "yes",
                               "007",
                               "",
                               "pic",
                               "bad",
                               "gone"};
// Fixed numbers picked as they are, next to the computed ones from number().
constexpr std::array kNumbers {0.0, 1.0, -1.0, 0.5, 0.4375, 2.0, 44.0, 43.99, 48.0, 320.0, 1e6, -1e6, 1e300, -0.0};

// The assets this process serves: "pic" a picture, "bad" bytes that are no picture, anything else 404.
class AssetServer {
public:
    // Listens on localhost over IPv4 on a port chosen by the system (0), with one handler for
    // every path; the process aborts if it cannot listen, since no asset address could then be
    // formed.
    AssetServer()
    {
        m_server = platform::GPtr<SoupServer>(soup_server_new(nullptr, nullptr));
        soup_server_add_handler(m_server.get(), nullptr, handle, this, nullptr);
        platform::GPtr<GError> error;
        if (!soup_server_listen_local(m_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, platform::outPtr(error)))
            std::abort();
        // The first listening URI becomes the base; trailing slashes are stripped so that base +
        // "/pic" has exactly one slash.
        GSList* uris = soup_server_get_uris(m_server.get());
        platform::GPtr<char> text(g_uri_to_string(static_cast<GUri*>(uris->data)));
        m_base = text.get();
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        while (!m_base.empty() && m_base.back() == '/')
            m_base.pop_back();

        // Draws a 6 by 4 filled rectangle, then writes it to a temporary file and reads it back to
        // obtain PNG bytes to serve.
        platform::ImageContext picture({6, 4});
        picture.context().setFillColor(platform::Color::colorWithRGBA(0.9, 0.2, 0.4));
        picture.context().fillRect({0, 0, 6, 4});
        // The picture travels as PNG bytes, as the ad network sends its pictures.
        platform::GPtr<char> path(g_build_filename(g_get_tmp_dir(), "flex-fuzzer-picture.png", nullptr));
        platform::GPtr<char> contents;
        gsize length = 0;
        if (picture.image()->writePNG(path.get()).isError()
            || !g_file_get_contents(path.get(), platform::outPtr(contents), &length, nullptr))
            std::abort();
        m_picture.assign(contents.get(), contents.get() + length);
    }

    const std::string& base() const { return m_base; }

private:
    // Runs on the loop for each request. The leading slash is removed from the path, so "/pic" is
    // served by name, and a path without one gives an empty name and a 404.
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<AssetServer*>(data);
        const std::string name = path && *path == '/' ? path + 1 : "";
        if (name == "pic") {
            // SOUP_MEMORY_COPY lets the response keep its own copy of the stored picture bytes.
            soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY,
                                             reinterpret_cast<const char*>(self->m_picture.data()),
                                             self->m_picture.size());
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        } else if (name == "bad") {
            // Thirteen bytes labelled image/png, so the fetch succeeds and the decode fails.
            soup_server_message_set_response(message, "image/png", SOUP_MEMORY_STATIC, "not a picture", 13);
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        } else {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        }
    }

    platform::GPtr<SoupServer> m_server;
    std::string m_base;
    std::vector<std::uint8_t> m_picture;
};

class Generator {
public:
    // Keeps a reference to the provider, which must outlive the generator.
    explicit Generator(FuzzedDataProvider& input)
        : m_input(input)
    {
    }

    Value value(int depth)
    {
        // Once the input is exhausted, every call returns 0 without consuming anything, so the
        // recursion ends.
        if (m_input.remaining_bytes() == 0)
            return Value::number(0);
        // The range is 0 to 6 below kMaximumDepth and 0 to 4 from there on, so arrays (5) and
        // dictionaries (6) appear only below the limit.
        switch (m_input.ConsumeIntegralInRange<int>(0, depth >= kMaximumDepth ? 4 : 6)) {
        case 0: return Value();
        case 1: return Value::boolean(m_input.ConsumeBool());
        case 2: return Value::number(number());
        case 3: return Value::fromUTF8(string());
        case 4: return Value::number(m_input.PickValueInArray(kNumbers));
        case 5: return array(depth);
        default: return dictionary(depth);
        }
    }

    Value dictionary(int depth)
    {
        std::vector<Value::Member> members;
        const std::size_t count = m_input.ConsumeIntegralInRange<std::size_t>(0, kMaximumMembers);
        for (std::size_t i = 0; i < count && m_input.remaining_bytes() > 0; ++i) {
            // Keys come from kKeys or from string() with equal odds, so duplicate keys can appear.
            std::string key = m_input.ConsumeBool() ? std::string(m_input.PickValueInArray(kKeys)) : string();
            members.push_back({Value::fromUTF8(key), value(depth + 1)});
        }
        return Value::dictionaryFromMembers(members);
    }

private:
    Value array(int depth)
    {
        std::vector<Value> elements;
        // Arrays hold up to 18 elements, fewer if the input runs out.
        const std::size_t count = m_input.ConsumeIntegralInRange<std::size_t>(0, 18);
        for (std::size_t i = 0; i < count && m_input.remaining_bytes() > 0; ++i)
            elements.push_back(value(depth + 1));
        return Value::array(elements);
    }

    double number()
    {
        // Choices 0 to 2 give NaN, an infinity of either sign or an integer from -400 to 400; 3
        // and 4 both give an arbitrary double, so that case is twice as likely.
        switch (m_input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return m_input.ConsumeBool() ? HUGE_VAL : -HUGE_VAL;
        case 2: return m_input.ConsumeIntegralInRange<int>(-400, 400);
        default: return m_input.ConsumeFloatingPoint<double>();
        }
    }

    std::string string()
    {
        if (m_input.ConsumeBool())
            return m_input.PickValueInArray(kStrings);
        // Random text of at most 24 characters.
        return m_input.ConsumeRandomLengthString(24);
    }

    FuzzedDataProvider& m_input;
};

// Every asset address goes to the server in this process, by the asset's own name when it names
// one of its files, else by a name picked from the entry.
Value withLocalAssets(const Value& markup, const std::string& base)
{
    // Markup without a "$" dictionary is returned unchanged.
    const Value* assets = markup.find("$");
    if (!assets || !assets->isDictionary())
        return markup;
    std::vector<Value::Member> rewritten;
    // Rebuilds the top level in its original order; only the member keyed "$" is replaced.
    for (const auto& member : markup.members()) {
        if (member.key.toUTF8() != "$") {
            rewritten.push_back(member);
            continue;
        }
        std::vector<Value::Member> entries;
        std::size_t index = 0;
        // Each entry keeps its key, but its value is replaced by {"u": base/file}, with file
        // chosen by position: the first entry gets pic, the second bad, the third gone, and the
        // fourth pic again.
        for (const auto& entry : assets->members()) {
            static constexpr std::array kFiles {"pic", "bad", "gone"};
            const std::string file = kFiles[index++ % kFiles.size()];
            entries.push_back({entry.key, Value::dictionary({{"u", Value::fromUTF8(base + "/" + file)}})});
        }
        rewritten.push_back({member.key, Value::dictionaryFromMembers(entries)});
    }
    return Value::dictionaryFromMembers(rewritten);
}

// Records which load callback arrived, for the fuzz entry to wait on and check.
class LoadObserver final : public orvex::OrvexFlexAdDelegate {
public:
    void flexAdDidLoad(orvex::OrvexFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(orvex::OrvexFlexAd&, const platform::Error&) override { failed = true; }
    bool loaded {false};
    bool failed {false};
};

void render(platform::View& view)
{
    // A 160 by 24 picture scaled by 0.5 covers the 320 by 48 ad frame.
    platform::ImageContext picture({160, 24});
    picture.context().scale(0.5, 0.5);
    platform::ViewRenderer(picture.context()).render(view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Created on the first call and kept for every later input, so one loop and one server port
    // serve the whole run.
    static platform::ScopedSimulatedRunLoop* loop = new platform::ScopedSimulatedRunLoop;
    static AssetServer* server = new AssetServer;
    // Empty input returns before data[0] is read.
    if (size == 0)
        return 0;

    std::optional<Value> markup;
    // Covers the bytes after the selector; only the generator branch reads from it.
    FuzzedDataProvider input(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        // Non-dictionary or unreadable JSON gives nullopt and ends the input at the check below.
        markup = json::CJSONDeserializer().deserializeAsDictionary(std::span(data + 1, size - 1));
    } else {
        markup = Generator(input).dictionary(0);
    }
    if (!markup)
        return 0;
    const Value local = withLocalAssets(*markup, server->base());

    LoadObserver observer;
    auto flexAd = orvex::OrvexFlexAd::initWithDictionary(local, &observer, nullptr, {0, 0, 320, 48});
    // Loading may finish inside initWithDictionary, so the loop runs only if neither flag is set;
    // it stops at the first flag or after kLoadTimeout.
    if (!observer.loaded && !observer.failed)
        (*loop)->runUntil([&] { return observer.loaded || observer.failed; }, kLoadTimeout);
    // A timeout or a failure ends the input; only a loaded ad is shown and touched.
    if (!observer.loaded || observer.failed)
        return 0;

    auto container = flexAd->containerView();
    // The process aborts if the serializer throws on the click data, so click data that cannot be
    // serialized is reported as a crash.
    container->setClickObserver([](const Value& click) {
        try {
            (void)json::CJSONSerializer().serializeObject(click);
        } catch (const json::GenericException&) {
            std::abort(); // click data is made of strings, lists and dictionaries only
        }
    });
    auto window = std::make_shared<platform::Window>(platform::Rect {0, 0, 320, 48});
    window->addSubview(container);
    window->makeKeyAndVisible();

    render(*container);
    platform::TouchInput touches;
    // Bits 1 and 2 of the first byte choose 0 to 3 seconds before the tap: byte 5 gives (5 >> 1) %
    // 4 = 2, and byte 7 gives 3.
    const double tapAt = (data[0] >> 1) % 4;
    (*loop)->advanceBy(tapAt);
    // The press starts at the centre of the 320 by 48 frame, then moves 10 left and 4 up before
    // release.
    touches.pointerDown({160, 24});
    touches.pointerMoved({150, 20});
    touches.pointerUp({150, 20});
    (*loop)->advanceBy(1.5);
    render(*container);
    // Detaches the view, then drains queued loop work so that nothing from this input runs during
    // the next one.
    container->removeFromSuperview();
    (*loop)->runUntilIdle();
    return 0;
}
