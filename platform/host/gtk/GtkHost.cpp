/*
 * Hosts the platform's screen in GTK, either in a window of its own (run) or as a widget the
 * program places itself (widget). buildScreenWidget stacks a below drawing plane, a GtkFixed layer
 * of native widgets and an above drawing plane in one overlay, and attaches the input controllers
 * that turn GTK events into TouchInput calls. The Callbacks struct is the only way GTK reaches
 * back into the host; each GLib source or tick it uses is kept in a field so teardown can remove
 * it. A frame flows through drawPlane: the backing store redraws changed areas and reports native
 * view placements, which are applied in an idle callback after the frame. run and widget both
 * install the redraw handler and URL opener, and those are restored when the application stops or
 * the embedded widget is released.
 */
#include "platform/host/gtk/GtkHost.h"

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/graphics/Image.h"
#include "platform/host/gtk/GtkWebView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenBackingStore.h"
#include "platform/ui/ScreenRenderer.h"

#include <gtk/gtk.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

// Set only by run() and cleared when run() returns or this host is destroyed; widget() never sets
// it.
GtkHost* currentHost = nullptr;

constexpr const char* errorDomain = "GtkHostErrorDomain";
// Both constants are used only by scheduleStatusBarClock.
constexpr double secondsPerMinute = 60;
constexpr double millisecondsPerSecond = 1000;

} // namespace

// The C callbacks GTK calls; each finds its host in the user data.
struct GtkHost::Callbacks {
    static void activate(GApplication*, gpointer self) { static_cast<GtkHost*>(self)->activate(); }

    static void drawBelow(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self)
    {
        static_cast<GtkHost*>(self)->drawPlane(cr, width, height, false);
    }
    static void drawAbove(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self)
    {
        static_cast<GtkHost*>(self)->drawPlane(cr, width, height, true);
    }

    // Asks for a frame on every frame-clock tick while the screen animates. Once it stops, the id
    // is cleared so updateFrameTicking can add a new callback when animation starts again.
    static gboolean tick(GtkWidget*, GdkFrameClock*, gpointer data)
    {
        auto* self = static_cast<GtkHost*>(data);
        self->requestFrame();
        if (Screen::main().isAnimating())
            return G_SOURCE_CONTINUE;
        self->m_tickCallback = 0;
        return G_SOURCE_REMOVE;
    }

    static void pressed(GtkGestureClick* gesture, int nPress, double, double, gpointer self)
    {
        static_cast<GtkHost*>(self)->pressed(nPress, currentEvent(gesture));
    }
    static void dragBegin(GtkGestureDrag* gesture, double x, double y, gpointer self)
    {
        static_cast<GtkHost*>(self)->dragBegan(x, y, currentEvent(gesture));
    }
    // Identifies the event a gesture handles now: its time stamp (two presses never share one).
    static std::uint32_t currentEvent(gpointer controller)
    {
        GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
        return event ? gdk_event_get_time(event) : 0;
    }
    // GTK reports drag positions as offsets from the drag's start, so adding m_dragStart gives
    // widget coordinates again.
    static void dragUpdate(GtkGestureDrag*, double dx, double dy, gpointer data)
    {
        auto* self = static_cast<GtkHost*>(data);
        self->m_input.pointerMoved(self->screenPoint(self->m_dragStart.x + dx, self->m_dragStart.y + dy));
    }
    static void dragEnd(GtkGestureDrag*, double dx, double dy, gpointer data)
    {
        auto* self = static_cast<GtkHost*>(data);
        self->m_input.pointerUp(self->screenPoint(self->m_dragStart.x + dx, self->m_dragStart.y + dy));
    }
    static void cancel(GtkGesture*, GdkEventSequence*, gpointer data)
    {
        static_cast<GtkHost*>(data)->m_input.pointerCancelled();
    }

    // Returning false leaves the scroll unhandled, so GTK passes it on to the widgets beneath.
    static gboolean scroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer self)
    {
        return static_cast<GtkHost*>(self)->scrolled(
            dx, dy, gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL);
    }
    static void scrollEnd(GtkEventControllerScroll*, gpointer self)
    {
        static_cast<GtkHost*>(self)->m_input.scrollEnded();
    }
    // Connected to both "enter" and "motion", which pass the same coordinates, so scrolling has a
    // position even before the pointer moves.
    static void pointerMotion(GtkEventControllerMotion*, double x, double y, gpointer self)
    {
        static_cast<GtkHost*>(self)->m_pointerPosition = {x, y};
    }

    // Backspace and Return are handled before the modifier check, so Ctrl+Backspace still deletes.
    // Any other key held with Control, Alt or Super is left for GTK's shortcuts.
    static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer)
    {
        auto& application = Application::shared();
        if (keyval == GDK_KEY_BackSpace)
            return application.sendDeleteBackward();
        if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter)
            return application.sendText("\n");
        if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK))
            return false;
        gunichar character = gdk_keyval_to_unicode(keyval);
        if (character == 0 || g_unichar_iscntrl(character))
            return false;
        // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed buffer supplies
        // the terminator.
        char text[8] = {};
        g_unichar_to_utf8(character, text);
        return application.sendText(text);
    }

    static gboolean applyPlacements(gpointer data)
    {
        auto* self = static_cast<GtkHost*>(data);
        // Cleared before applying, so a placement made during the call schedules a fresh source.
        self->m_placementSource = 0;
        self->applyNativePlacements();
        return G_SOURCE_REMOVE;
    }

    static gboolean firstFrame(gpointer data)
    {
        auto* self = static_cast<GtkHost*>(data);
        self->m_firstFrameSource = 0;
        // Moving the handler out empties the member, so it runs at most once even if a later frame
        // schedules this again.
        if (auto handler = std::move(self->m_firstFrameHandler))
            handler();
        return G_SOURCE_REMOVE;
    }

    static void uriShown(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Takes over the address string given as user data when the request was made.
        GPtr<char> uri(static_cast<char*>(data));
        GPtr<GError> error;
        if (!gtk_show_uri_full_finish(GTK_WINDOW(source), result, outPtr(error)))
            logf("Could not open %s: %s", uri.get(), error ? error->message : "no program for it");
    }

    // Runs on each minute and then reschedules itself; the frame is skipped while the status bar
    // is hidden.
    static gboolean statusBarClock(gpointer data)
    {
        auto* self = static_cast<GtkHost*>(data);
        self->m_clockSource = 0;
        if (!Application::shared().isStatusBarHidden())
            self->requestFrame();
        self->scheduleStatusBarClock();
        return G_SOURCE_REMOVE;
    }
};

GtkHost::GtkHost(Options options)
    : m_options(std::move(options))
    , m_backingStore(std::make_unique<ScreenBackingStore>())
{
    // Out-of-range scales are pulled in: 0 becomes 1 and 7 becomes maximumScale, 4.
    m_options.scale = std::clamp(m_options.scale, 1, maximumScale);
    // Whole points, on the screen; a part off the screen shows the whole screen instead.
    m_visibleRect = Screen::main().bounds();
    if (m_options.visibleRect) {
        Rect part = m_options.visibleRect->integral().intersection(m_visibleRect);
        if (!part.isEmpty())
            m_visibleRect = part;
    }
    // While this host exists, each new web view is a GtkWebView whose widget is attached here. The
    // previous factory is kept for the destructor to restore.
    m_previousWebViewFactory = WebView::setFactory([this](const Rect& frame) {
        auto webView = std::make_shared<GtkWebView>(frame, m_options.scale);
        attachNativeWidget(webView, webView->widget());
        return webView;
    });
}

// The factory is restored first, so nothing new gets attached during teardown. The GLib sources
// are then removed because each one carries this host as its data.
GtkHost::~GtkHost()
{
    WebView::setFactory(std::move(m_previousWebViewFactory));
    releaseEmbeddedWidget();
    destroyWindow();
    if (m_clockSource)
        g_source_remove(m_clockSource);
    if (m_placementSource)
        g_source_remove(m_placementSource);
    if (m_firstFrameSource)
        g_source_remove(m_firstFrameSource);
    if (currentHost == this)
        currentHost = nullptr;
}

void GtkHost::destroyWindow()
{
    if (m_window) {
        // Dropping the weak pointer first stops GLib from writing into m_window when the window is
        // finally freed, which may be after this host is gone.
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        gtk_window_destroy(std::exchange(m_window, nullptr));
    }
    // These widgets belong to the window and go with it, together with the tick callback on the
    // below plane.
    m_overlay = m_belowPlane = m_abovePlane = m_nativeLayer = nullptr;
    m_tickCallback = 0;
}

GtkHost* GtkHost::current()
{
    return currentHost;
}

// Accepts only the whole text as a number from 1 to maximumScale: "2" gives 2, while "2x", "0",
// "5" and "" give nullopt.
std::optional<int> GtkHost::parseScale(std::string_view text)
{
    int scale = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (error != std::errc() || end != text.data() + text.size() || scale < 1 || scale > maximumScale)
        return std::nullopt;
    return scale;
}

// The redraw handler and URL opener are set up before the application runs and restored after it
// returns, in reverse order.
int GtkHost::run(std::function<void()> launched)
{
    m_launched = std::move(launched);
    currentHost = this;
    // Not unique: a second instance runs on its own, and no session bus is needed.
    m_application.reset(gtk_application_new(m_options.applicationId.c_str(), G_APPLICATION_NON_UNIQUE));
    g_signal_connect(m_application.get(), "activate", G_CALLBACK(Callbacks::activate), this);
    m_previousRedrawHandler = Screen::main().setRedrawHandler([this] { requestFrame(); });
    installURLOpener();

    // Our own flags are the program's business; GApplication sees only the program name.
    char programName[] = "orvex";
    // GApplication gets a one-element argv, so it never parses or rejects the program's own flags.
    char* arguments[] = {programName, nullptr};
    int status = g_application_run(G_APPLICATION(m_application.get()), 1, arguments);

    Application::shared().terminate();
    Screen::main().setRedrawHandler(std::move(m_previousRedrawHandler));
    restoreURLOpener();
    destroyWindow();
    currentHost = nullptr;
    return status;
}

void GtkHost::quit()
{
    // Does nothing before run() has created the application.
    if (m_application)
        g_application_quit(G_APPLICATION(m_application.get()));
}

// A later activation only raises the existing window. The first one builds and shows it, starts
// the clock, tells the application it has launched, then runs the launch callback.
void GtkHost::activate()
{
    if (m_window) {
        gtk_window_present(m_window);
        return;
    }
    buildWindow();
    gtk_window_present(m_window);
    scheduleStatusBarClock();
    Application::shared().finishLaunching();
    if (m_launched)
        m_launched();
    requestFrame();
}

void GtkHost::buildWindow()
{
    m_window = GTK_WINDOW(gtk_application_window_new(m_application.get()));
    // Its widgets call back into this host (drawing, ticks, input): the host is told when the
    // window goes, and takes it down with itself.
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    gtk_window_set_title(m_window, m_options.title.c_str());
    // The window's size comes from the drawing area's fixed content size, so resizing is turned
    // off.
    gtk_window_set_resizable(m_window, false);
    buildScreenWidget();
    gtk_window_set_child(m_window, m_overlay);

    m_keyController = gtk_event_controller_key_new();
    g_signal_connect(m_keyController, "key-pressed", G_CALLBACK(Callbacks::keyPressed), this);
    gtk_widget_add_controller(GTK_WIDGET(m_window), m_keyController);
}

// Builds the screen widget once; later calls return the same widget. This path does the setup
// run() would do, except for the window and the application.
GtkWidget* GtkHost::widget()
{
    if (m_embeddedWidget)
        return m_embeddedWidget.get();
    buildScreenWidget();
    // Held, so that the planes stay valid whatever the program does with its windows.
    m_embeddedWidget.reset(GTK_WIDGET(g_object_ref_sink(m_overlay)));
    // Typed text reaches the screen while the widget has the keyboard focus.
    gtk_widget_set_focusable(m_overlay, true);
    gtk_widget_set_focus_on_click(m_overlay, true);
    m_keyController = gtk_event_controller_key_new();
    g_signal_connect(m_keyController, "key-pressed", G_CALLBACK(Callbacks::keyPressed), this);
    gtk_widget_add_controller(m_overlay, m_keyController);

    m_previousRedrawHandler = Screen::main().setRedrawHandler([this] { requestFrame(); });
    installURLOpener();
    scheduleStatusBarClock();
    requestFrame();
    return m_overlay;
}

// Does nothing unless widget() was called. Draw functions, the tick callback and every controller
// are detached, so the widget the program keeps never calls this host again.
void GtkHost::releaseEmbeddedWidget()
{
    if (!m_embeddedWidget)
        return;
    Screen::main().setRedrawHandler(std::move(m_previousRedrawHandler));
    restoreURLOpener();
    if (m_tickCallback)
        gtk_widget_remove_tick_callback(m_belowPlane, m_tickCallback);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_belowPlane), nullptr, nullptr, nullptr);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_abovePlane), nullptr, nullptr, nullptr);
    gtk_widget_remove_controller(m_overlay, GTK_EVENT_CONTROLLER(m_clickGesture));
    gtk_widget_remove_controller(m_overlay, GTK_EVENT_CONTROLLER(m_dragGesture));
    gtk_widget_remove_controller(m_overlay, m_scrollController);
    gtk_widget_remove_controller(m_overlay, m_motionController);
    gtk_widget_remove_controller(m_overlay, m_keyController);
    // The native widgets are taken out of the layer, which is left empty inside the program's
    // widget.
    for (auto it = m_nativeWidgets.begin(); it != m_nativeWidgets.end();)
        it = removeNativeWidget(it);
    // Releases the host's reference; the overlay lives on only as long as the program holds it.
    m_embeddedWidget = nullptr;
    m_overlay = m_belowPlane = m_abovePlane = m_nativeLayer = nullptr;
    m_clickGesture = m_dragGesture = nullptr;
    m_scrollController = m_motionController = nullptr;
    m_keyController = nullptr;
    m_tickCallback = 0;
}

void GtkHost::installURLOpener()
{
    // The previous opener is saved for restoreURLOpener.
    m_previousURLOpener = Application::shared().setURLOpener([this](const URL& url) {
        // GTK finds the program for the link, or asks the desktop portal inside a sandbox; the
        // outcome arrives later and is only logged.
        std::string uri = Application::addressToHandOver(url);
        GtkRoot* root = m_overlay ? gtk_widget_get_root(m_overlay) : nullptr;
        // The dialog parent is the window holding the screen widget, when its root is a window;
        // otherwise GTK opens the link with no parent.
        GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
        logDebugf("Handing %s to GTK", uri.c_str());
        gtk_show_uri_full(parent, uri.c_str(), GDK_CURRENT_TIME, nullptr, Callbacks::uriShown, g_strdup(uri.c_str()));
        // Reports success at once, since the real outcome only arrives later, in uriShown.
        return true;
    });
}

void GtkHost::restoreURLOpener()
{
    // Exchanging to nullopt makes a second restore do nothing.
    if (m_previousURLOpener)
        Application::shared().setURLOpener(std::move(*std::exchange(m_previousURLOpener, std::nullopt)));
}

void GtkHost::buildScreenWidget()
{
    // The content size is the visible part in pixels: for example, 320 points at scale 2 ask for
    // 640.
    int width = int(m_visibleRect.width()) * m_options.scale;
    int height = int(m_visibleRect.height()) * m_options.scale;

    m_overlay = gtk_overlay_new();
    m_belowPlane = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(m_belowPlane), width);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(m_belowPlane), height);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_belowPlane), Callbacks::drawBelow, this, nullptr);
    gtk_overlay_set_child(GTK_OVERLAY(m_overlay), m_belowPlane);

    // Native widgets sit in a GtkFixed between the two planes, placed by absolute pixel positions.
    m_nativeLayer = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_nativeLayer);

    // Our drawing above the native widgets; it never takes the pointer itself.
    m_abovePlane = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_abovePlane), Callbacks::drawAbove, this, nullptr);
    gtk_widget_set_can_target(m_abovePlane, false);
    // Stays hidden until applyNativePlacements shows a native widget; until then the below plane
    // draws everything.
    gtk_widget_set_visible(m_abovePlane, false);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_abovePlane);

    // Pointer input on the whole screen, seen before any native widget under it: a press that does
    // not reach a native view is ours.
    m_clickGesture = GTK_GESTURE(gtk_gesture_click_new());
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_clickGesture), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_clickGesture), GTK_PHASE_CAPTURE);
    g_signal_connect(m_clickGesture, "pressed", G_CALLBACK(Callbacks::pressed), this);
    m_dragGesture = GTK_GESTURE(gtk_gesture_drag_new());
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_dragGesture), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_dragGesture), GTK_PHASE_CAPTURE);
    g_signal_connect(m_dragGesture, "drag-begin", G_CALLBACK(Callbacks::dragBegin), this);
    g_signal_connect(m_dragGesture, "drag-update", G_CALLBACK(Callbacks::dragUpdate), this);
    g_signal_connect(m_dragGesture, "drag-end", G_CALLBACK(Callbacks::dragEnd), this);
    g_signal_connect(m_dragGesture, "cancel", G_CALLBACK(Callbacks::cancel), this);
    // Grouping lets both gestures take part in the same press, so deliverPressIfReady can join the
    // tap count with the start point.
    gtk_gesture_group(m_clickGesture, m_dragGesture);
    gtk_widget_add_controller(m_overlay, GTK_EVENT_CONTROLLER(m_clickGesture));
    gtk_widget_add_controller(m_overlay, GTK_EVENT_CONTROLLER(m_dragGesture));

    // Touchpad swipes and wheels scroll the scroll view under the pointer as a finger would. Our
    // scroll views coast by themselves, so the deltas come without GTK's own momentum.
    m_scrollController = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    gtk_event_controller_set_propagation_phase(m_scrollController, GTK_PHASE_CAPTURE);
    g_signal_connect(m_scrollController, "scroll", G_CALLBACK(Callbacks::scroll), this);
    g_signal_connect(m_scrollController, "scroll-end", G_CALLBACK(Callbacks::scrollEnd), this);
    gtk_widget_add_controller(m_overlay, m_scrollController);
    m_motionController = gtk_event_controller_motion_new();
    g_signal_connect(m_motionController, "enter", G_CALLBACK(Callbacks::pointerMotion), this);
    g_signal_connect(m_motionController, "motion", G_CALLBACK(Callbacks::pointerMotion), this);
    gtk_widget_add_controller(m_overlay, m_motionController);

    // Native widgets never stand outside the part shown.
    gtk_widget_set_overflow(m_overlay, GTK_OVERFLOW_HIDDEN);
}

// Widget pixels are divided by the scale and offset by the visible origin: at scale 2 with origin
// (0, 100), widget (40, 60) gives screen (20, 130).
Point GtkHost::screenPoint(double widgetX, double widgetY) const
{
    return {m_visibleRect.minX() + widgetX / m_options.scale, m_visibleRect.minY() + widgetY / m_options.scale};
}

// Runs screenPoint backwards, moves the point into the native widget's coordinates, then adds the
// native's surface transform to reach surface pixels. Gives nullopt when the overlay is not in a
// native or the translation fails.
std::optional<Point> GtkHost::surfacePoint(Point screenPoint) const
{
    GtkNative* native = m_overlay ? gtk_widget_get_native(m_overlay) : nullptr;
    if (!native)
        return std::nullopt;
    double x = 0;
    double y = 0;
    if (!gtk_widget_translate_coordinates(m_overlay, GTK_WIDGET(native),
                                          (screenPoint.x - m_visibleRect.minX()) * m_options.scale,
                                          (screenPoint.y - m_visibleRect.minY()) * m_options.scale, &x, &y))
        return std::nullopt;
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return Point {x + offsetX, y + offsetY};
}

void GtkHost::beginPressState(std::uint32_t event)
{
    // The second gesture to see the same event keeps what the first one recorded; a new time stamp
    // starts the state over.
    if (m_pressEvent && event == *m_pressEvent)
        return;
    m_pressEvent = event;
    m_pendingTapCount.reset();
    m_pendingPressPoint.reset();
    m_pressDenied = false;
}

void GtkHost::pressed(int tapCount, std::uint32_t event)
{
    beginPressState(event);
    m_pendingTapCount = tapCount;
    deliverPressIfReady();
}

void GtkHost::dragBegan(double x, double y, std::uint32_t event)
{
    beginPressState(event);
    m_dragStart = {x, y};
    // A press on a native view is the widget's: let the event go on to it.
    if (TouchInput::nativeViewAt(screenPoint(x, y))) {
        gtk_gesture_set_state(m_dragGesture, GTK_EVENT_SEQUENCE_DENIED);
        gtk_gesture_set_state(m_clickGesture, GTK_EVENT_SEQUENCE_DENIED);
        m_pressDenied = true;
        return;
    }
    m_pendingPressPoint = Point {x, y};
    deliverPressIfReady();
}

void GtkHost::deliverPressIfReady()
{
    // Both gestures see the same press, in an order of GTK's choosing: the click gesture knows the
    // tap count, the drag gesture follows the pointer afterwards.
    if (m_pressDenied || !m_pendingTapCount || !m_pendingPressPoint)
        return;
    // The pending values are cleared before delivery, so one press reaches TouchInput only once.
    int tapCount = *m_pendingTapCount;
    Point point = *m_pendingPressPoint;
    m_pendingTapCount.reset();
    m_pendingPressPoint.reset();
    // Claiming the drag keeps its updates, and the release, with us instead of any widget
    // underneath.
    gtk_gesture_set_state(m_dragGesture, GTK_EVENT_SEQUENCE_CLAIMED);
    m_input.pointerDown(screenPoint(point.x, point.y), tapCount);
}

bool GtkHost::scrolled(double dx, double dy, bool inWheelNotches)
{
    // One wheel notch scrolls 40 screen points.
    constexpr double wheelNotchPoints = 40;
    const double factor = inWheelNotches ? wheelNotchPoints : 1 / m_options.scale;
    Point point = screenPoint(m_pointerPosition.x, m_pointerPosition.y);
    // Over a native view the scroll is declined, so the widget under the pointer scrolls itself.
    if (TouchInput::nativeViewAt(point))
        return false;
    return m_input.scrollAt(point, {dx * factor, dy * factor});
}

void GtkHost::requestFrame()
{
    if (m_belowPlane)
        gtk_widget_queue_draw(m_belowPlane);
    // A hidden above plane would not draw, so no redraw is queued for it.
    if (m_abovePlane && gtk_widget_get_visible(m_abovePlane))
        gtk_widget_queue_draw(m_abovePlane);
}

void GtkHost::drawPlane(cairo_t* cr, int width, int height, bool above)
{
    if (above) {
        // The above plane draws straight into GTK's context in screen points, with the visible
        // origin at the widget's corner.
        cairo_scale(cr, m_options.scale, m_options.scale);
        cairo_translate(cr, -m_visibleRect.minX(), -m_visibleRect.minY());
        GraphicsContext context(cr);
        ScreenRenderer::render(context, ViewRenderer::Plane::AboveNativeViews);
        return;
    }

    // The plane below is copied whole from the backing store, which redraws only what changed since
    // the last frame; a new size or device scale starts it over. While native views are shown it
    // redraws everything (it cannot tell which plane a change falls in).
    m_backingStore->setScale(m_options.scale * gtk_widget_get_scale_factor(m_belowPlane));
    if (width != m_backingWidth || height != m_backingHeight) {
        m_backingWidth = width;
        m_backingHeight = height;
        m_backingStore->invalidate();
    }
    // Besides redrawing, the update reports where native views stand in this frame.
    auto placements = m_backingStore->update(ViewRenderer::Plane::BelowNativeViews);
    // A container may give the widget more room than it asked for; the surplus is painted black,
    // with the screen at the top left.
    if (width > int(m_visibleRect.width()) * m_options.scale
        || height > int(m_visibleRect.height()) * m_options.scale) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    cairo_scale(cr, m_options.scale, m_options.scale);
    cairo_translate(cr, -m_visibleRect.minX(), -m_visibleRect.minY());
    m_backingStore->present(cr);
    placeNativeViews(placements);
    updateFrameTicking();
    // The first-frame handler is run from an idle callback, after this draw has finished, and only
    // one such source is ever scheduled.
    if (m_firstFrameHandler && !m_firstFrameSource)
        m_firstFrameSource = g_idle_add(Callbacks::firstFrame, this);
}

void GtkHost::updateFrameTicking()
{
    // At most one tick callback exists at a time; it is only added while the screen animates.
    if (m_tickCallback || !Screen::main().isAnimating())
        return;
    m_tickCallback = gtk_widget_add_tick_callback(m_belowPlane, Callbacks::tick, this, nullptr);
}

ErrorOr<void> GtkHost::writeScreenshot(const std::string& path) const
{
    int scale = m_options.scale;
    // Covers the whole screen size, not just the visible part, and renders the screen anew instead
    // of copying the backing store.
    int width = int(Screen::size.width) * scale;
    int height = int(Screen::size.height) * scale;
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        // The inner scope ends the cairo context before the surface is flushed and handed to
        // Image.
        CairoPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        GraphicsContext context(cr.get());
        ScreenRenderer::render(context);
    }
    cairo_surface_flush(surface.get());
    auto image = Image::adoptSurface(std::move(surface));
    if (!image)
        return Error {errorDomain, -1, "the screen could not be rendered"};
    return image->writePNG(path);
}

// MARK: Native views

void GtkHost::attachNativeWidget(const std::shared_ptr<View>& view, GtkWidget* widget)
{
    // Attaching a view again replaces its earlier widget. The widget joins the native layer
    // hidden, and only if the screen widget exists; the next placement shows it.
    if (!view || !widget)
        return;
    detachNativeWidget(*view);
    m_nativeWidgets[view.get()] = {view, GPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(widget)))};
    if (m_nativeLayer) {
        gtk_widget_set_visible(widget, false);
        gtk_fixed_put(GTK_FIXED(m_nativeLayer), widget, 0, 0);
    }
    requestFrame();
}

void GtkHost::detachNativeWidget(const View& view)
{
    // Views that were never attached are ignored, and no frame is requested for them.
    auto it = m_nativeWidgets.find(&view);
    if (it == m_nativeWidgets.end())
        return;
    removeNativeWidget(it);
    requestFrame();
}

GtkHost::NativeWidgets::iterator GtkHost::removeNativeWidget(NativeWidgets::iterator it)
{
    // The widget is moved out before the map entry is erased, so the reference lasts until it is
    // taken out of its parent.
    GPtr<GtkWidget> widget = std::move(it->second.widget);
    auto next = m_nativeWidgets.erase(it);
    if (GtkWidget* parent = gtk_widget_get_parent(widget.get()))
        gtk_fixed_remove(GTK_FIXED(parent), widget.get());
    return next;
}

void GtkHost::placeNativeViews(const std::vector<NativeViewPlacement>& placements)
{
    // Moving widgets while GTK draws would upset its layout; do it right after the frame.
    m_placements = placements;
    if (!m_placementSource)
        m_placementSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, Callbacks::applyPlacements, this, nullptr);
}

void GtkHost::applyNativePlacements()
{
    // Forget widgets whose views are gone.
    for (auto it = m_nativeWidgets.begin(); it != m_nativeWidgets.end();) {
        if (it->second.view.expired()) {
            it = removeNativeWidget(it);
        } else {
            ++it;
        }
    }

    bool anyShown = false;
    for (auto& [view, native] : m_nativeWidgets) {
        auto placement = std::find_if(m_placements.begin(), m_placements.end(),
                                      [view = view](auto& p) { return static_cast<const View*>(p.view) == view; });
        // A widget whose view has no placement in this frame is hidden but stays attached.
        if (placement == m_placements.end()) {
            gtk_widget_set_visible(native.widget.get(), false);
            continue;
        }
        int scale = m_options.scale;
        // Screen points become layer pixels: with origin (0, 100) and scale 2, a rect at (10, 120)
        // sized 100 by 50 moves to (20, 40) and requests 200 by 100.
        Rect rect = placement->screenRect.integral().offsetBy(-m_visibleRect.minX(), -m_visibleRect.minY());
        gtk_fixed_move(GTK_FIXED(m_nativeLayer), native.widget.get(), rect.minX() * scale, rect.minY() * scale);
        gtk_widget_set_size_request(native.widget.get(), int(rect.width()) * scale, int(rect.height()) * scale);
        gtk_widget_set_opacity(native.widget.get(), placement->alpha);
        gtk_widget_set_visible(native.widget.get(), true);
        anyShown = true;
    }
    // The above plane is shown only while some native widget is. A redraw is queued when it
    // appears, since requestFrame skips it while hidden.
    if (gtk_widget_get_visible(m_abovePlane) != anyShown) {
        gtk_widget_set_visible(m_abovePlane, anyShown);
        if (anyShown)
            gtk_widget_queue_draw(m_abovePlane);
    }
}

void GtkHost::scheduleStatusBarClock()
{
    // Wake once a minute, on the minute, to turn the status bar's clock.
    double now = RunLoop::main().now();
    // At now = 125.3 seconds, fmod gives 5.3, so the wait is 54.7 seconds (54700 ms); exactly on
    // the minute it waits a full 60.
    double untilNextMinute = secondsPerMinute - std::fmod(now, secondsPerMinute);
    // Rounding up keeps the wake from falling just before the minute turns.
    m_clockSource = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::ceil(untilNextMinute * millisecondsPerSecond)),
                                       Callbacks::statusBarClock, this, nullptr);
}

} // namespace platform
