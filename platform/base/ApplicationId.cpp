#include "platform/base/ApplicationId.h"

#include <mutex>

namespace platform {

namespace {

struct ApplicationIdState {
    std::mutex mutex;
    std::string id {kDefaultApplicationId};
};

ApplicationIdState& state()
{
    // Leaked so that code running during exit can still ask for it.
    static auto* instance = new ApplicationIdState;
    return *instance;
}

} // namespace

void setApplicationId(std::string_view applicationId)
{
    std::lock_guard lock(state().mutex);
    state().id = applicationId.empty() ? std::string(kDefaultApplicationId) : std::string(applicationId);
}

std::string applicationId()
{
    std::lock_guard lock(state().mutex);
    return state().id;
}

} // namespace platform
