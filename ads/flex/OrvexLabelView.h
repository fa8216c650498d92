#pragma once

#include "ads/flex/OrvexFlexElementView.h"
#include "platform/ui/Label.h"

namespace orvex {

// A text of a flex ad. Text, font, colour, shrinking and line count are the platform label's own.
// Unlike a plain label it takes touches: it records them and passes them on to the root view.
class OrvexLabelView : public OrvexFlexElementView<platform::Label> {
public:
    using OrvexFlexElementView::OrvexFlexElementView;
};

} // namespace orvex
