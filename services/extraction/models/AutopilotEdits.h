#pragma once

#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace pellum::extraction {

//! \brief The one place where a user's autopilot settings change: pure edits of an
//! `ExtractionAgent` that the autopilot screens and the assistant's set-up share.
//!
//! Each edit takes an agent and the facts it needs and answers a new agent; it never saves
//! or reads a service. An edit with nothing to do answers the agent it was given, so the
//! caller's comparison finds no change. "Direct" and "groups" are the visible one-to-one
//! and group chats, each in the chat list's order. Times the edits set are `now()`.
struct AutopilotEdits
{
    using Rooms = std::vector<QString>;

    //! The collection's watch active and restarted (no past messages, no room starts, start
    //! and added time now, seen chats of its rule); a collection without a watch gets a new
    //! one on all chats after the others. The agent is enabled.
    static ExtractionAgent turnOn(const ExtractionAgent& agent, const QString& uid, const Rooms& direct,
                                  const Rooms& groups, const WallClock& now = systemWallClock());
    //! Every watch of the collection inactive, its settings kept; enabled exactly while some
    //! active watch belongs to one of \a existing (recomputed even without a watch).
    static ExtractionAgent turnOff(const ExtractionAgent& agent, const QString& uid, const QSet<QString>& existing);
    //! Without the collection's watches, enabled by the rule of turnOff.
    static ExtractionAgent forget(const ExtractionAgent& agent, const QString& uid, const QSet<QString>& existing);
    //! The watch with that approval flag; unchanged without a watch or with the same flag.
    static ExtractionAgent withAutoAccept(const ExtractionAgent& agent, const QString& uid, bool flag);
    //! The watch reads \a count past messages per chat from now; a raised count sets the room
    //! starts aside into the prior starts. Unchanged without a watch.
    static ExtractionAgent withCatchUp(const ExtractionAgent& agent, const QString& uid, const Rooms& direct,
                                       const Rooms& groups, int count, const WallClock& now = systemWallClock());
    //! Switches to `all`, `groups` or `individuals` without room ids, keeping the starts of
    //! chats it still reads. Unchanged for `selected`, `except`, the same rule or no watch.
    static ExtractionAgent withRule(const ExtractionAgent& agent, const QString& uid, ExtractionWatchRule rule,
                                    const Rooms& direct, const Rooms& groups, const WallClock& now = systemWallClock());
    //! The watch picks (`selected`) or excludes (`except`) \a picks; under the same rule the
    //! old room ids that are not visible chats stay in front. Unchanged for another rule or
    //! no watch.
    static ExtractionAgent withPicks(const ExtractionAgent& agent, const QString& uid, const Rooms& direct,
                                     const Rooms& groups, const Rooms& picks,
                                     ExtractionWatchRule rule = ExtractionWatchRule::selected,
                                     const WallClock& now = systemWallClock());
    //! The watch also covers \a roomId. Unchanged for `all`, no watch, or a chat covered
    //! already.
    static ExtractionAgent addChat(const ExtractionAgent& agent, const QString& uid, const QString& roomId,
                                   const Rooms& direct, const Rooms& groups, const WallClock& now = systemWallClock());
    //! The chats \a watch covers, in order.
    static Rooms chatsFor(const ExtractionWatch& watch, const Rooms& direct, const Rooms& groups);
    //! The chats a watch of \a rule knows when it is made or changed: group then direct
    //! chats for `all` and `except`, the group or direct chats for `groups` and
    //! `individuals`, none for `selected`.
    static Rooms seenRoomsFor(ExtractionWatchRule rule, const Rooms& direct, const Rooms& groups);
};

} // namespace pellum::extraction
