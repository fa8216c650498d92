/*
 * Keeps the key path's text and its parsed form in step.
 */
#include "platform/animation/PropertyAnimation.h"

namespace platform {

void PropertyAnimation::setKeyPath(std::string_view keyPath)
{
    m_keyPathName = keyPath;
    m_keyPath = AnimationKeyPath(keyPath);
}

} // namespace platform
