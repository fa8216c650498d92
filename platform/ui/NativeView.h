#pragma once

#include "platform/ui/View.h"

namespace platform {

// A view whose content a host shows with a widget of its own toolkit (the web view in the GTK host)
// placed at the view's rectangle on screen. Our drawing of the views that come after it stands above
// the widget. A host without such widgets draws the view like any other (its drawRect stand-in).
class NativeView : public View {
public:
    using View::View;
};

} // namespace platform
