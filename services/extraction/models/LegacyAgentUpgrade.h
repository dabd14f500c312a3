#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace pellum::extraction {

//! \brief Brings settings written by older versions up to date: watch objects without
//! `active`, `auto_accept` or `catch_up` get them (true, the agent-level `auto_accept`
//! flag and 0), and an upgraded row is saved back once.
class LegacyAgentUpgrade
{
public:
    struct Result
    {
        bool changed = false;
        //! The upgraded settings, or the object as given when nothing changed.
        Json settings;
    };

    //! Upgrades the `collections` list of \a settings; a value that is not a list, objects
    //! that already hold all three keys and non-objects stay as they are. A value of the
    //! wrong kind is carried over, for the agent's reading to reject.
    static Result apply(const Json& settings);
    //! The upgraded watch objects of a local row's \a collections and agent-level flag.
    static Json watches(const Json& collections, bool autoAccept);

    using Save = std::function<Future<ExtractionAgent>(const ExtractionAgent&)>;
    //! Saves \a agent through \a save (the settings upsert with neither next run time nor
    //! saving user) and gives what the save returned; when the save fails, logs
    //! "LegacyAgentUpgrade: writing collection flags failed: " and the error, and gives
    //! \a agent as read.
    static Future<ExtractionAgent> writeBack(ExtractionAgent agent, Save save);
    //! The agent of a backend row: `apply`, ExtractionAgent::fromJson of the result and,
    //! when the upgrade changed anything, one `writeBack` through \a save. A row that
    //! cannot be read fails, and nothing is saved.
    static Future<ExtractionAgent> read(const Json& row, const WallClock& now, Save save);
};

} // namespace pellum::extraction
