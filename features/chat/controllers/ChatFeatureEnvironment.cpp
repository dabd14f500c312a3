#include "features/chat/controllers/ChatFeatureEnvironment.h"

namespace pellum::chatui {

namespace {

ChatFeatureEnvironment& installed()
{
    static ChatFeatureEnvironment s_environment;
    return s_environment;
}

} // namespace

ChatFeatureEnvironment& ChatFeatureEnvironment::current()
{
    return installed();
}

void ChatFeatureEnvironment::install(ChatFeatureEnvironment environment)
{
    installed() = std::move(environment);
}

} // namespace pellum::chatui
