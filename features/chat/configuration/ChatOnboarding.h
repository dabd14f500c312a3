#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <string>

namespace pellum::chat {

class Bridges;
class ChatEncryptionStep;

//! \brief The chat set-up opened from the chat screens: the encryption step when
//! encryption must be set up or recovered, then the network list in the set-up dialog,
//! with the analytics flow "chat_setup" around both. The flow counts as completed only
//! when an account of the WhatsApp network is connected or connecting at the end.
class ChatOnboarding
{
public:
    using Properties = analytics::AnalyticsProperties;

    struct Dependencies
    {
        ChatEncryptionStep* encryption = nullptr;
        //! Shows the networks in the set-up dialog; completes when it closed.
        std::function<Future<void>()> showNetworks;
        std::function<Bridges*()> bridges;
        analytics::AnalyticsTrack track;
    };

    explicit ChatOnboarding(Dependencies dependencies);

    //! Runs the set-up from \a entryPoint while \a stillShown says the calling screen is shown.
    Future<void> open(QString entryPoint, std::function<bool()> stillShown);

private:
    bool anyLinked() const;

    Dependencies m_deps;
};

} // namespace pellum::chat
