#include "platform/host/gtk/GtkHost.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

using namespace platform;

namespace {

constexpr guint pollInterval = 20; // milliseconds
constexpr int pollLimit = 250; // five seconds

// Calls `check` on the main loop until it returns true or the limit passes, then `done`.
void pollUntil(std::function<bool()> check, std::function<void(bool)> done)
{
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
            bool ok = poll->check();
            if (!ok && ++poll->rounds < pollLimit)
                return G_SOURCE_CONTINUE;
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
    GtkWidget* widget = nullptr; // made once GTK runs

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
