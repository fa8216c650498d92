/*
 * Checks the GTK host on a real display. Native GTK widgets attached to NativeViews must follow
 * their views' frames and visibility in device pixels. A host may show only part of the screen
 * inside a widget of another program's window. Destroying the host first must leave that widget
 * drawable and give URL opening back to the previous opener. pollUntil chains asynchronous checks
 * on the GLib main loop; each test starts its chain from the host's first-frame handler and ends
 * it by quitting the host or its own main loop.
 */
#include "platform/base/GLibPtr.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr guint pollInterval = 20; // milliseconds
constexpr int pollLimit = 250; // five seconds

// Calls `check` on the main loop until it returns true or the limit passes, then `done`.
void pollUntil(std::function<bool()> check, std::function<void(bool)> done)
{
    // Owned by the timer: allocated here and deleted by the callback after done runs, so each poll
    // frees itself whichever way it ends.
    struct Poll {
        std::function<bool()> check;
        std::function<void(bool)> done;
        int rounds {0};
    };
    auto* poll = new Poll {std::move(check), std::move(done)};
    g_timeout_add(
        pollInterval,
        [](gpointer data) -> gboolean {
            auto* poll = static_cast<Poll*>(data);
            // check is first called one interval after pollUntil, never synchronously; after 250
            // failed tries, about five seconds, done gets false.
            bool ok = poll->check();
            if (!ok && ++poll->rounds < pollLimit)
                return G_SOURCE_CONTINUE;
            // done runs before the delete, so it may start further polls, which is how the tests
            // chain their stages.
            poll->done(ok);
            delete poll;
            return G_SOURCE_REMOVE;
        },
        poll);
}

} // namespace

TEST(GtkHost, PlacesNativeWidgetsWhereTheirViewsAre)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs a display: scripts/test runs the GUI tests under Xvfb";

    // At scale 2 each point is two device pixels, so a view at screen (20, 100) should put the
    // widget at (40, 200) with a size request of 400 by 200.
    constexpr int scale = 2;
    GtkHost host({scale, "org.orvex.GtkHostTest", "GtkHost test"});
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(Color::whiteColor());
    auto container = std::make_shared<View>(Rect(10, 80, 300, 300));
    auto native = std::make_shared<NativeView>(Rect(10, 20, 200, 100)); // screen (20, 100)
    container->addSubview(native);
    window->addSubview(container);
    auto cover = std::make_shared<View>(Rect(50, 120, 20, 20)); // drawn above the widget
    cover->setBackgroundColor(Color::redColor());
    window->addSubview(cover);
    // placedAt reads this only from polls started in the first-frame handler, after run's callback
    // has created the label.
    GtkWidget* widget = nullptr; // made once GTK runs

    // True when the widget is visible in its GtkFixed parent at the given screen point times
    // scale, with the native view's 200 by 100 size times scale; without a parent the position
    // stays -1 and the answer is false.
    auto placedAt = [&](double x, double y) {
        GtkWidget* fixed = gtk_widget_get_parent(widget);
        double px = -1;
        double py = -1;
        if (fixed)
            gtk_fixed_get_child_position(GTK_FIXED(fixed), widget, &px, &py);
        int width = 0;
        int height = 0;
        gtk_widget_get_size_request(widget, &width, &height);
        return gtk_widget_get_visible(widget) && px == x * scale && py == y * scale && width == 200 * scale
            && height == 100 * scale;
    };

    // Each stage's outcome is stored and checked after run returns; a failed stage still hands
    // control to the next, so host.quit is reached either way.
    bool placed = false;
    bool moved = false;
    bool hidden = false;
    host.setFirstFrameHandler([&] {
        pollUntil([&] { return placedAt(20, 100); },
                  [&](bool ok) {
                      placed = ok;
                      // Presses over the widget are its own; presses on our views above it are ours.
                      EXPECT_EQ(TouchInput::nativeViewAt({100, 150}), native.get());
                      EXPECT_EQ(TouchInput::nativeViewAt({60, 130}), nullptr);
                      // Moving the container by (20, 10) should carry the widget to screen (40,
                      // 110), device (80, 220).
                      container->setFrame(Rect(30, 90, 300, 300));
                      pollUntil([&] { return placedAt(40, 110); },
                                [&](bool ok) {
                                    moved = ok;
                                    native->setHidden(true);
                                    pollUntil([&] { return !gtk_widget_get_visible(widget); },
                                              [&](bool ok) {
                                                  hidden = ok;
                                                  host.quit();
                                              });
                                });
                  });
    });
    int status = host.run([&] {
        window->makeKeyAndVisible();
        widget = gtk_label_new("native");
        host.attachNativeWidget(native, widget);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(placed);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(hidden);
    host.detachNativeWidget(*native);
}

namespace {

// Renders a widget as GTK would show it and reads one pixel (ARGB, premultiplied).
std::optional<std::uint32_t> pixelOf(GtkWidget* widget, int x, int y)
{
    // The renderer of the widget's native surface exists only once that surface is realized;
    // without it there is nothing to read.
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
    if (!renderer)
        return std::nullopt;
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GPtr<GdkPaintable> paintable(gtk_widget_paintable_new(widget));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
    std::unique_ptr<GskRenderNode, decltype(&gsk_render_node_unref)> node(gtk_snapshot_free_to_node(snapshot),
                                                                          gsk_render_node_unref);
    // A point outside the widget's size gives nullopt instead of indexing past the pixel buffer.
    if (!node || width <= x || height <= y)
        return std::nullopt;
    GPtr<GdkTexture> texture(gsk_renderer_render_texture(renderer, node.get(), nullptr));
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    // Rows are written width*4 bytes apart as premultiplied ARGB32 in native-endian words, so each
    // uint32 reads as 0xAARRGGBB.
    gdk_texture_download(texture.get(), reinterpret_cast<guchar*>(pixels.data()), std::size_t(width) * 4);
    // Row y starts at y*width words; for (2, 2) in a 640-wide widget that is index 1282.
    return pixels.at(std::size_t(y) * std::size_t(width) + std::size_t(x));
}

// Full alpha and full red; premultiplying leaves an opaque color unchanged.
constexpr std::uint32_t opaqueRed = 0xffff0000;

// A program's own window with a label above the host's widget, as a program that embeds a banner
// makes it.
struct ProgramWindow {
    // The label comes first in the vertical box, so the host's widget does not start at the
    // window's origin.
    explicit ProgramWindow(GtkWidget* screenWidget)
    {
        window = GTK_WINDOW(gtk_window_new());
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), gtk_label_new("The program's own label"));
        gtk_box_append(GTK_BOX(box), screenWidget);
        gtk_window_set_child(window, box);
        gtk_window_present(window);
    }
    ~ProgramWindow() { gtk_window_destroy(window); }

    GtkWindow* window;
};

} // namespace

TEST(GtkHost, ShowsPartOfTheScreenInAWidgetOfTheProgramsWindow)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs a display: scripts/test runs the GUI tests under Xvfb";
    // GTK is initialized here because this test puts the host's widget into its own window and
    // runs its own main loop instead of calling host.run.
    gtk_init();

    constexpr int scale = 2;
    const Rect part(0, 400, 320, 80);
    // Only the part from y 400, 320 by 80 points, is shown; at scale 2 the drawing area inside the
    // widget asks for 640 by 160 pixels.
    GtkHost host({.scale = scale, .visibleRect = part});
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(Color::whiteColor());
    auto banner = std::make_shared<View>(part);
    banner->setBackgroundColor(Color::redColor());
    window->addSubview(banner);
    auto native = std::make_shared<NativeView>(Rect(100, 10, 50, 20)); // screen (100, 410)
    banner->addSubview(native);
    window->makeKeyAndVisible();

    GtkWidget* screenWidget = host.widget();
    // A second call returns the same widget rather than making a new one.
    ASSERT_EQ(host.widget(), screenWidget);
    GtkDrawingArea* plane = GTK_DRAWING_AREA(gtk_widget_get_first_child(screenWidget));
    EXPECT_EQ(gtk_drawing_area_get_content_width(plane), 320 * scale);
    EXPECT_EQ(gtk_drawing_area_get_content_height(plane), 80 * scale);

    ProgramWindow program(screenWidget);
    GtkWidget* label = gtk_label_new("native");
    host.attachNativeWidget(native, label);

    GPtr<GMainLoop> loop(g_main_loop_new(nullptr, false));
    bool placed = false;
    std::optional<std::uint32_t> topLeft;
    host.setFirstFrameHandler([&] {
        pollUntil(
            [&] {
                double x = -1;
                double y = -1;
                if (gtk_widget_get_parent(label))
                    gtk_fixed_get_child_position(GTK_FIXED(gtk_widget_get_parent(label)), label, &x, &y);
                // Positions are relative to the shown part: the native view at banner (100, 10) is
                // screen (100, 410); less the part's origin (0, 400) and times scale 2 that gives
                // (200, 20).
                return gtk_widget_get_visible(label) && x == 100 * scale && y == 10 * scale;
            },
            [&](bool ok) {
                placed = ok;
                // The widget's corner shows the banner's corner, not the screen's.
                topLeft = pixelOf(screenWidget, 2, 2);
                g_main_loop_quit(loop.get());
            });
    });
    // This loop, not the host, runs GTK until the poll's done quits it.
    g_main_loop_run(loop.get());

    EXPECT_TRUE(placed);
    EXPECT_EQ(topLeft, opaqueRed);
    host.detachNativeWidget(*native);
}

TEST(GtkHost, LeavesItsWidgetInertWhenItGoesFirst)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs a display: scripts/test runs the GUI tests under Xvfb";
    gtk_init();

    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(Color::redColor());
    window->makeKeyAndVisible();
    std::vector<std::string> recorded;
    // setURLOpener returns the opener it replaces; the test keeps it and restores it at the end.
    auto previousOpener = Application::shared().setURLOpener([&](const URL& url) {
        recorded.push_back(url.absoluteString());
        return true;
    });
    // Held by unique_ptr so the first-frame handler can destroy the host while the program window
    // still shows its widget.
    auto host = std::make_unique<GtkHost>(GtkHost::Options {.scale = 1, .visibleRect = Rect(0, 0, 100, 100)});
    // An extra reference keeps the widget alive after the host is gone.
    GPtr<GtkWidget> screenWidget(GTK_WIDGET(g_object_ref(host->widget())));
    // While the host shows the screen, links go to GTK; afterwards to whoever took them before.
    const auto link = URL::fromString("mailto:nobody@orvex.invalid");
    ASSERT_TRUE(link);
    // While a host exists the link is reported opened without reaching the recording opener.
    EXPECT_TRUE(Application::shared().openURL(*link));
    EXPECT_TRUE(recorded.empty());
    ProgramWindow program(screenWidget.get());

    GPtr<GMainLoop> loop(g_main_loop_new(nullptr, false));
    bool drawnAfterwards = false;
    bool painted = false;
    // after-paint on the program window's frame clock sets painted each time that window draws a
    // frame.
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(program.window)), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &painted);
    host->setFirstFrameHandler([&] {
        // The host is destroyed from inside its own first-frame callback; nothing after this line
        // may touch host.
        host.reset();
        // The program's window goes on drawing, and the screen goes on asking for frames, with no
        // host behind the widget.
        gtk_widget_queue_draw(screenWidget.get());
        // The platform window changes with no host behind the widget; the test then needs only
        // that another frame gets painted.
        window->setBackgroundColor(Color::whiteColor());
        // Resetting the flag lets only a paint after the host's destruction count.
        painted = false;
        pollUntil([&] { return painted; },
                  [&](bool ok) {
                      drawnAfterwards = ok;
                      g_main_loop_quit(loop.get());
                  });
    });
    g_main_loop_run(loop.get());
    EXPECT_TRUE(drawnAfterwards);
    // Now the opener set before the host was created receives the link.
    EXPECT_TRUE(Application::shared().openURL(*link));
    EXPECT_EQ(recorded, std::vector<std::string> {"mailto:nobody@orvex.invalid"});
    // Restoring the earlier opener leaves the shared application as this test found it.
    Application::shared().setURLOpener(std::move(previousOpener));
}
