#include "platform/animation/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Well below what a frame can show, even for a long animation on a large screen.
constexpr double solveEpsilon = 1e-9;
constexpr int newtonIterations = 8;
constexpr int bisectionIterations = 64;

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// One coordinate of the curve with end points 0 and 1: 3(1-t)^2 t p1 + 3(1-t) t^2 p2 + t^3.
double bezier(double t, double p1, double p2)
{
    double a = 1 - 3 * p2 + 3 * p1;
    double b = 3 * p2 - 6 * p1;
    double c = 3 * p1;
    return ((a * t + b) * t + c) * t;
}

double bezierDerivative(double t, double p1, double p2)
{
    double a = 1 - 3 * p2 + 3 * p1;
    double b = 3 * p2 - 6 * p1;
    double c = 3 * p1;
    return (3 * a * t + 2 * b) * t + c;
}

} // namespace

TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : m_c1x(std::clamp(finiteOr(c1x, 0), 0.0, 1.0))
    , m_c1y(finiteOr(c1y, 0))
    , m_c2x(std::clamp(finiteOr(c2x, 1), 0.0, 1.0))
    , m_c2y(finiteOr(c2y, 1))
    , m_linear(m_c1x == m_c1y && m_c2x == m_c2y)
{
}

double TimingFunction::evaluate(double x) const
{
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    if (m_linear)
        return x;

    // Find the curve parameter whose x is the given time: Newton's method, which converges in a
    // few steps almost everywhere, and bisection where the slope is too flat for it.
    double t = x;
    bool solved = false;
    for (int i = 0; i < newtonIterations; ++i) {
        double error = bezier(t, m_c1x, m_c2x) - x;
        if (std::abs(error) < solveEpsilon) {
            solved = true;
            break;
        }
        double slope = bezierDerivative(t, m_c1x, m_c2x);
        if (std::abs(slope) < 1e-6)
            break;
        t -= error / slope;
        if (t < 0 || t > 1)
            break;
    }
    if (!solved) {
        double low = 0;
        double high = 1;
        t = x;
        for (int i = 0; i < bisectionIterations; ++i) {
            double value = bezier(t, m_c1x, m_c2x);
            if (std::abs(value - x) < solveEpsilon)
                break;
            if (value < x)
                low = t;
            else
                high = t;
            t = (low + high) / 2;
        }
    }
    return bezier(t, m_c1y, m_c2y);
}

} // namespace platform
