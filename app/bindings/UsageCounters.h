#pragma once

#include "features/chat/composer/ComposerUsage.h"
#include "features/chat/controllers/ChatServiceWindowBackend.h"
#include "features/chat/presentation/ChatUsage.h"
#include "features/collection/state/CollectionUsage.h"
#include "features/collection/views/RecordViewPorts.h"

#include <functional>

namespace pellum::analytics {
class ChatUsageService;
} // namespace pellum::analytics

namespace pellum::app {

//! \brief What the chat and collection screens count, as the program's usage counters: one
//! object behind the screens' usage interfaces, each member counting the key of the same
//! name in the current usage service (a sign-out replaces it).
class UsageCounters final : public chat::ChatUsage,
                            public chatui::ComposerUsage,
                            public collection::CollectionUsage,
                            public collection::RecordViewUsage
{
public:
    //! \a usage reaches the current usage service; it outlives this.
    explicit UsageCounters(std::function<analytics::ChatUsageService&()> usage);

    // The chat list, the chat search and the message views.
    void count(chat::ChatUsageCount member, int by = 1) override;
    void openingChat(const QString& source) override;
    void searchOpened(bool fromPull) override;
    void searchClosed() override;
    void searchPulled(bool opened) override;
    void searchTyped() override;
    void searchResultOpened() override;

    // The composer.
    void count(chatui::ComposerUsageCount member, int by = 1) override;
    void messagesSent(const QString& roomId, bool directChat, const QString& kind, int count, bool isReply,
                      bool hasMention, bool hasLinkPreview) override;
    void voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok, const QString& errorType,
                   const QString& platform) override;

    // The collection screens.
    void countCollection(collection::CollectionUsageCount member) override;
    void countCollectionBy(collection::CollectionUsageCount member, int step) override;
    void filterChanged(const QString& fieldUid, bool added) override;
    void collectionSearched(int totalCount) override;
    void collectionOpened(const QString& collectionUid) override;
    void openingCollection(const QString& source) override;

    // The record view, by counter name ("recordOpen", "recordOpenedDistinct" with the record).
    void count(const QString& name, const QString& detail = {}) override;

    //! What the chat windows count: their counters by name, the open chat and forwards.
    chatui::ChatWindowUsage windowUsage();

private:
    std::function<analytics::ChatUsageService&()> m_usage;
};

} // namespace pellum::app
