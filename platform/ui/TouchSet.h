#pragma once

#include <memory>
#include <vector>

namespace platform {

class Touch;
class View;

// The touches of one delivery, in no particular order.
class TouchSet {
public:
    TouchSet() = default;
    explicit TouchSet(std::vector<std::shared_ptr<Touch>> touches)
        : m_touches(std::move(touches))
    {
    }

    std::size_t count() const { return m_touches.size(); }
    bool isEmpty() const { return m_touches.empty(); }
    // Any one of the touches (null when empty).
    Touch* anyObject() const { return m_touches.empty() ? nullptr : m_touches.front().get(); }
    void add(std::shared_ptr<Touch> touch) { m_touches.push_back(std::move(touch)); }

    auto begin() const { return m_touches.begin(); }
    auto end() const { return m_touches.end(); }

private:
    std::vector<std::shared_ptr<Touch>> m_touches;
};

} // namespace platform
