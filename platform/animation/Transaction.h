#pragma once

#include <optional>

namespace platform {

// Groups the animations added between begin() and commit() so that they all start at the same
// moment: the time the outermost transaction began. Transactions nest; main thread only.
class Transaction {
public:
    static void begin();
    // Ends the innermost transaction; a commit without a begin is ignored.
    static void commit();
    static int depth();
    // The monotonic time the outermost open transaction began; nullopt outside transactions.
    static std::optional<double> currentTime();

    // A transaction for the lifetime of the object.
    class Scope {
    public:
        Scope() { begin(); }
        ~Scope() { commit(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

} // namespace platform
