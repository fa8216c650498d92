#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsHandles.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

class View;

// Works out which device pixels of the screen changed since the last frame: views that appeared,
// went, moved, changed size, opacity, colour or clipping, changed place among their siblings, asked
// to be redrawn or draw differently with time, and every view whose presentation values an
// animation moves, with its subviews (the area before and after the change). It errs on the side of
// more damage: a pixel it misses keeps a stale picture.
//
// A view's own drawing stays within its bounds (the renderer clips it there); its subviews may reach
// further.
class DamageTracker {
public:
    // Records the screen as it is shown now, at `scale` device pixels per point, and returns the
    // device pixels that differ from the last recording: the whole screen on the first call, after
    // invalidate() and when the scale changes. Lays out what needs layout first.
    CairoRegionPtr collectDamage(double scale);
    // The next collectDamage() gives the whole screen.
    void invalidate() { m_hasRecording = false; }
    // Whether the last recording saw a native view on screen.
    bool sawNativeViews() const { return m_sawNativeViews; }

private:
    struct Entry {
        std::uint64_t view {0};
        // The view's own look and place, and those of every view above it; a change anywhere up the
        // tree changes what the view's pixels become.
        std::uint64_t state {0};
        std::uint64_t displayVersion {0};
        bool drawsWithTime {false};
        cairo_rectangle_int_t area {};
    };
    struct WindowEntry {
        std::uint64_t view {0};
        double level {0};
        bool operator==(const WindowEntry&) const = default;
    };

    void record(View& view, const AffineTransform& superlayerToScreen, const Rect& clip, std::uint64_t superState);
    cairo_rectangle_int_t deviceArea(const Rect& screenRect) const;
    cairo_rectangle_int_t deviceScreen() const;
    // The previous frame's entry of the view, or nullptr.
    const Entry* previousEntry(std::uint64_t view);

    double m_scale {1};
    bool m_hasRecording {false};
    bool m_sawNativeViews {false};
    std::vector<Entry> m_entries;
    std::vector<Entry> m_previousEntries;
    // The previous entries' views in order, with their index, to find them by view.
    std::vector<std::pair<std::uint64_t, std::size_t>> m_previousIndex;
    std::vector<bool> m_previousSeen;
    std::vector<WindowEntry> m_windows;
    std::vector<WindowEntry> m_previousWindows;
    Rect m_statusBarFrame;
    std::int64_t m_statusBarMinute {0};
};

} // namespace platform
