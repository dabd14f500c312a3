#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionWatch.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <vector>

namespace pellum::extraction {

//! \brief What one background cycle reads: the rooms, which collections read each of them
//! and from when, the rooms that still need a catch-up start, the rooms new to a watch and
//! the picked chats that are not visible now.
struct ExtractionAgentTargets
{
    //! In chat-list order; rooms missing from that list follow, sorted by id.
    std::vector<QString> rooms;
    //! The collections of each room, in watch order.
    std::map<QString, std::vector<collection::Collection>> collectionsByRoom;
    //! Room id to (collection uid to start).
    std::map<QString, std::map<QString, utils::Instant>> startsByRoom;
    //! Room id to (collection uid to the watch's catch-up request), for rooms without a start.
    std::map<QString, std::map<QString, ExtractionCatchUpRequest>> catchUp;
    //! Collection uid to (room id to the start given to it), for rooms new to the watch.
    std::map<QString, std::map<QString, utils::Instant>> arrivals;
    //! Collection uid to its picked chats that are not visible, for collections missing any.
    std::map<QString, std::vector<QString>> missingChats;
    //! The collections of active watches whose collection exists, in watch order.
    std::vector<collection::Collection> collections;

    bool isEmpty() const { return rooms.empty(); }
};

//! \brief Turns the user's autopilot settings and the chats visible now into the targets of
//! one background cycle. Pure: no storage, no backend, no clock.
struct ExtractionAgentPlanner
{
    //! \a orderedRooms: every visible room in chat-list order (pinned rooms not first);
    //! \a direct and \a group: the visible direct and group rooms, each in its list order.
    static ExtractionAgentTargets targets(const std::vector<QString>& orderedRooms, const ExtractionAgent& agent,
                                          const std::vector<collection::Collection>& collections,
                                          const std::vector<QString>& direct, const std::vector<QString>& group);
    //! \a agent with every arrival written into its watch's room starts (an arrival
    //! replaces an older start of the same room); \a agent itself without arrivals.
    static ExtractionAgent withArrivals(const ExtractionAgent& agent,
                                        const std::map<QString, std::map<QString, utils::Instant>>& arrivals);
    //! The uids of \a collections, in order, whose first watch exists, is active and
    //! accepts automatically.
    static std::vector<QString> autoAcceptCollections(const ExtractionAgent& agent,
                                                      const std::vector<collection::Collection>& collections);
    //! The rooms a watch of \a rule knows when it is made or changed: group then direct
    //! rooms for `all` and `except`, the group or direct rooms for `groups` and
    //! `individuals`, none for `selected`.
    static std::vector<QString> seenRoomsFor(ExtractionWatchRule rule, const std::vector<QString>& direct,
                                             const std::vector<QString>& group);
};

} // namespace pellum::extraction
