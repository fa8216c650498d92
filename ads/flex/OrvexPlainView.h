#pragma once

#include "ads/flex/OrvexFlexElementView.h"
#include "platform/ui/View.h"

namespace orvex {

// A rectangle of a flex ad: it draws nothing itself and shows its background colour. It records
// the touches it receives and passes them on to the root view.
class OrvexPlainView : public OrvexFlexElementView<platform::View> {
public:
    using OrvexFlexElementView::OrvexFlexElementView;
};

} // namespace orvex
