#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/GLibPtr.h"
#include "platform/base/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/NativeViewHost.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/WebView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkEventController GtkEventController;
typedef struct _GtkGesture GtkGesture;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace platform {

class ScreenBackingStore;
class View;

// Shows the screen in a GTK 4 window at a whole-number scale and feeds it input: pointer presses,
// drags and releases become touches (GTK's click count is the tap count) and typed keys go to the
// key window's first responder as text.
//
// Frames are drawn only when the screen asks for one or while something animates (then on GTK's
// frame clock); an idle screen costs no CPU. Native views get GTK widgets placed between two
// drawing planes, so that our own drawing after them stands above them.
//
// The host either runs a GTK application with a window of its own (run()), or gives a program that
// runs its own GTK application a widget to put in its windows (widget()), showing part of the
// screen: a banner beside the program's own widgets.
//
// While the host exists, web views are WebKitGTK views shown as native widgets.
//
// The run loop is GLib's default main context, which GTK runs.
class GtkHost : public NativeViewHost {
public:
    static constexpr int maximumScale = 4;

    struct Options {
        int scale {1};
        std::string applicationId {"org.orvex.Host"};
        std::string title {"Orvex"};
        // The part of the screen shown, in screen points; the whole screen when none.
        std::optional<Rect> visibleRect {};
    };

    explicit GtkHost(Options options);
    ~GtkHost() override;
    GtkHost(const GtkHost&) = delete;
    GtkHost& operator=(const GtkHost&) = delete;

    // The host whose run() is running, if any.
    static GtkHost* current();
    // A scale flag's value: a whole number from 1 to maximumScale.
    static std::optional<int> parseScale(std::string_view text);

    // Runs the GTK application until its window is closed or quit() is called. Once the window
    // exists the application delegate hears applicationDidFinishLaunching, then `launched` runs.
    // Returns the process exit status.
    int run(std::function<void()> launched = {});
    void quit();

    // Runs once, right after the window's first frame (when its geometry is known).
    void setFirstFrameHandler(std::function<void()> handler) { m_firstFrameHandler = std::move(handler); }

    // The screen's widget, made on first call, for a program that owns its GTK application and
    // windows: put it in any container (it asks for the visible part's size at the host's scale).
    // Use it instead of run(). The host keeps a reference; once the host is gone the widget stays
    // where it is but draws nothing and takes no input.
    GtkWidget* widget();

    int scale() const { return m_options.scale; }
    Rect visibleRect() const { return m_visibleRect; }
    GtkWindow* gtkWindow() const { return m_window; }
    // Where a screen point lies in the window's own (X11 or Wayland surface) pixel coordinates, for
    // tools that drive the window from outside.
    std::optional<Point> surfacePoint(Point screenPoint) const;

    // Renders the screen as shown now, at the host's scale, and writes it as a PNG file.
    ErrorOr<void> writeScreenshot(const std::string& path) const;

    // Shows `widget` at the native view's place while the view is on screen (the host keeps a
    // reference); detaching removes it.
    void attachNativeWidget(const std::shared_ptr<View>& view, GtkWidget* widget);
    void detachNativeWidget(const View& view);
    void placeNativeViews(const std::vector<NativeViewPlacement>& placements) override;

private:
    struct Callbacks;
    friend struct Callbacks;
    struct NativeWidget {
        std::weak_ptr<View> view;
        GPtr<GtkWidget> widget;
    };
    using NativeWidgets = std::map<const View*, NativeWidget>;

    void activate();
    void buildWindow();
    // The overlay of drawing planes and native widgets, with its input controllers.
    void buildScreenWidget();
    // Leaves a widget the program owns inert: nothing in it calls back into this host any more.
    void releaseEmbeddedWidget();
    // Links go to GTK, beside the widget they were clicked in, while this host shows the screen.
    void installURLOpener();
    void restoreURLOpener();
    // Destroys the window and with it every widget and callback that points at this host.
    void destroyWindow();
    void requestFrame();
    void drawPlane(cairo_t* cr, int width, int height, bool above);
    void updateFrameTicking();
    void applyNativePlacements();
    // Takes the widget out of the native layer and forgets it; the next entry.
    NativeWidgets::iterator removeNativeWidget(NativeWidgets::iterator it);
    void scheduleStatusBarClock();
    Point screenPoint(double widgetX, double widgetY) const;

    void beginPressState(std::uint32_t event);
    void pressed(int tapCount, std::uint32_t event);
    void dragBegan(double x, double y, std::uint32_t event);
    void deliverPressIfReady();
    // A wheel reports notches; a touchpad reports how far the fingers went, in surface pixels.
    bool scrolled(double dx, double dy, bool inWheelNotches);

    Options m_options;
    Rect m_visibleRect;
    GPtr<GtkApplication> m_application;
    GPtr<GtkWidget> m_embeddedWidget;
    GtkEventController* m_keyController {nullptr};
    GtkWindow* m_window {nullptr};
    GtkWidget* m_overlay {nullptr};
    GtkWidget* m_belowPlane {nullptr};
    GtkWidget* m_nativeLayer {nullptr};
    GtkWidget* m_abovePlane {nullptr};
    GtkGesture* m_clickGesture {nullptr};
    GtkGesture* m_dragGesture {nullptr};
    GtkEventController* m_scrollController {nullptr};
    GtkEventController* m_motionController {nullptr};
    unsigned m_tickCallback {0};
    unsigned m_placementSource {0};
    unsigned m_clockSource {0};
    std::function<void()> m_launched;
    std::function<void()> m_firstFrameHandler;
    unsigned m_firstFrameSource {0};
    std::function<void()> m_previousRedrawHandler;
    std::optional<std::function<bool(const URL&)>> m_previousURLOpener;
    WebView::Factory m_previousWebViewFactory;

    TouchInput m_input;
    // A press is delivered once both the click gesture (tap count) and the drag gesture (start)
    // have seen the same event (told by its time stamp).
    std::optional<std::uint32_t> m_pressEvent;
    std::optional<int> m_pendingTapCount;
    std::optional<Point> m_pendingPressPoint;
    bool m_pressDenied {false};
    Point m_dragStart;
    // Where the pointer stands over the screen widget (widget coordinates); scrolling goes there.
    Point m_pointerPosition;

    NativeWidgets m_nativeWidgets;
    std::vector<NativeViewPlacement> m_placements;

    // GTK repaints the whole widget every frame; the screen is kept here, at device scale, and
    // redrawn only where it changed.
    // The screen at device scale; only what changed is redrawn into it each frame.
    std::unique_ptr<ScreenBackingStore> m_backingStore;
    int m_backingWidth {0};
    int m_backingHeight {0};
};

} // namespace platform
