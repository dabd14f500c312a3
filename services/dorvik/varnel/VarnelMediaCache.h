#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::dorvik {
class DorvikMediaReadingDataAccess;
}

namespace pellum::dorvik::varnel {

//! \brief The media readings of the assistant, by media key (the file's address, else the
//! event id), so that a file the model already looked at is not read again: those of the
//! current conversation in memory, and every successful reading in the AI layer's table
//! of media readings, which outlives conversations. A new conversation forgets only the
//! ones in memory. UI thread only.
class VarnelMediaCache
{
public:
    //! The table of media readings; answers null while the AI layer's store is not open.
    using Table = std::function<DorvikMediaReadingDataAccess*()>;

    //! Unset \a table: the readings are kept for the conversation only.
    explicit VarnelMediaCache(Table table = {});

    //! The key a reading of \a event's media is kept under.
    static QString keyOf(const chat::ChatEvent& event);

    //! The reading of \a event's media: this conversation's, else the stored one (which this
    //! conversation then keeps); none when it was never read. An unreadable table counts as
    //! holding none.
    Future<std::optional<QString>> get(chat::ChatEvent event);
    //! Keeps a successful reading of \a event's media for the conversation and in the table
    //! (a reading already stored stays); a failing table write is logged.
    Future<void> remember(chat::ChatEvent event, MediaModality kind, QString reading);

    //! The reading this conversation holds under \a key, none when it holds none.
    std::optional<std::string> reading(const std::string& key) const;
    std::size_t size() const { return m_readings->size(); }
    //! Forgets the readings held for the conversation that ends.
    void clearConversation() { m_readings->clear(); }

private:
    using Readings = std::map<std::string, std::string>;

    Table m_table;
    //! Shared with the reads and writes under way, which may end after the cache.
    std::shared_ptr<Readings> m_readings = std::make_shared<Readings>();
};

} // namespace pellum::dorvik::varnel
