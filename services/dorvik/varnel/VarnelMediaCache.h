#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::dorvik {
class DorvikMediaReadingDataAccess;
}

namespace pellum::dorvik::varnel {

//! \brief The media readings of one session (an assistant conversation, or one extraction
//! cycle, fill or refill), by media key (the file's address, else the event id), so that a
//! file is read once: the session's readings in memory, every reading the model made in the
//! AI layer's table of media readings, which outlives sessions, and at most one reading of a
//! file running at a time.
//!
//! A cheap value: copies share the same readings. UI thread only.
class VarnelMediaCache
{
public:
    //! The table of media readings; answers null while the AI layer's store is not open.
    using Table = std::function<DorvikMediaReadingDataAccess*()>;
    //! A reading of a file: the text for the model.
    using Reading = std::function<Future<QString>()>;

    //! Unset \a table: the readings are kept for the session only.
    explicit VarnelMediaCache(Table table = {});

    //! The key a reading of \a event's media is kept under.
    static QString keyOf(const chat::ChatEvent& event);

    //! The reading of \a event's media: this session's, else the stored one (which this
    //! session then keeps); none when it was never read. A failing lookup is logged and
    //! counts as none.
    Future<std::optional<QString>> get(chat::ChatEvent event);
    //! Keeps \a text as the reading of \a event's media for the session (a reading the
    //! session holds already stays) and, with \a persist, in the table (a stored reading
    //! stays); a failing table write is logged.
    Future<void> put(chat::ChatEvent event, MediaModality kind, QString text, bool persist = true);
    //! Runs \a reading unless a reading of the same file is running, whose outcome is then
    //! the answer; the running reading is forgotten when it ends, whichever way.
    Future<QString> singleFlight(const chat::ChatEvent& event, Reading reading);
    //! Forgets this session's readings and the readings in flight; a reading still running
    //! completes and stores its result. Stored readings stay.
    void clearSession();

    //! The reading this session holds under \a key, none when it holds none.
    std::optional<QString> reading(const QString& key) const;
    std::size_t size() const { return m_state->readings.size(); }

private:
    struct Flight
    {
        std::uint64_t id = 0;
        Future<QString> reading;
    };
    struct State
    {
        std::map<QString, QString> readings;
        std::map<QString, Flight> inFlight;
        std::uint64_t flights = 0;
    };
    static Future<QString> fly(std::shared_ptr<State> state, QString key, std::uint64_t id, Reading reading);

    Table m_table;
    //! Shared with the copies and with the reads and writes under way, which may end after
    //! the cache.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace pellum::dorvik::varnel
