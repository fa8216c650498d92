/*
 * Shared nesting count and start time of transactions; only the outermost begin sets the time, and
 * commit undoes one begin.
 */
#include "platform/animation/Transaction.h"

#include "platform/base/RunLoop.h"

namespace platform {

namespace {

struct TransactionState {
    int depth {0};
    double time {0};
};

TransactionState& state()
{
    static TransactionState transactions;
    return transactions;
}

} // namespace

void Transaction::begin()
{
    auto& s = state();
    // The time is read only when the depth goes from 0 to 1, so nested begins share the outer
    // one's time.
    if (s.depth++ == 0)
        s.time = RunLoop::main().monotonicNow();
}

void Transaction::commit()
{
    auto& s = state();
    // Clamping at zero keeps a stray commit from making the next begin look nested.
    if (s.depth > 0)
        --s.depth;
}

int Transaction::depth()
{
    return state().depth;
}

std::optional<double> Transaction::currentTime()
{
    auto& s = state();
    if (s.depth == 0)
        return std::nullopt;
    return s.time;
}

} // namespace platform
