#pragma once

#include "platform/animation/Animation.h"
#include "platform/animation/AnimationKeyPath.h"

#include <string>
#include <string_view>

namespace platform {

// An animation of one layer property, named by its key path. An unknown key path animates nothing.
class PropertyAnimation : public Animation {
public:
    const std::string& keyPath() const { return m_keyPathName; }
    void setKeyPath(std::string_view keyPath);
    const AnimationKeyPath& animatedProperty() const { return m_keyPath; }

protected:
    PropertyAnimation() = default;
    explicit PropertyAnimation(std::string_view keyPath) { setKeyPath(keyPath); }

private:
    std::string m_keyPathName;
    AnimationKeyPath m_keyPath;
};

} // namespace platform
