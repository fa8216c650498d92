#pragma once

#include "ads/core/OrvexVersion.h"
#include "platform/ui/View.h"

#include <memory>
#include <string_view>

namespace orvex {

class OrvexController;
class OrvexDelegate;

// The banner a host puts on its screen. It fetches its first ad by itself; the host asks it for a
// fresh ad now and then. Every banner is in fact an OrvexViewInternal.
class OrvexView : public platform::View {
public:
    static constexpr std::string_view kVersion = kOrvexBuildDate;
    static constexpr platform::Rect kInitialFrame {{0, 0}, {320, 48}};

    // A banner that has started loading its first ad. The delegate is not owned; it must outlive the
    // banner or be cleared by dropping the banner.
    static std::shared_ptr<OrvexView> requestAdWithDelegate(OrvexDelegate* delegate);
    static std::string_view version() { return kVersion; }

    virtual void requestFreshAd() = 0;

protected:
    using platform::View::View;
};

class OrvexViewInternal final : public OrvexView {
public:
    explicit OrvexViewInternal(const platform::Rect& frame);
    ~OrvexViewInternal() override;

    void requestFreshAd() override;
    const std::shared_ptr<OrvexController>& controller() const { return m_controller; }
    void setController(std::shared_ptr<OrvexController> controller) { m_controller = std::move(controller); }

private:
    std::shared_ptr<OrvexController> m_controller;
};

} // namespace orvex
