#pragma once

#include "core/utils/JsonSchema.h"
#include "services/chat/models/ChatBridge.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {

//! The name of a chat by its id, none when it is not known.
using VarnelRoomNamer = std::function<std::optional<QString>(const QString& roomId)>;

//! The kinds of file \a policy reads inside: "voice notes", "photos", "documents", in this
//! order, joined by ", "; "" when none.
QString varnelFilesOf(const collection::MediaPolicy& policy);

//! The chats of \a watch in words: "every chat", "group chats", "one-to-one chats", "these
//! chats: " with at most six names and the count of the others, the count of picked chats
//! when a name is unknown, "every chat but " with the names, or "no chats".
QString varnelWatchChats(const extraction::ExtractionWatch& watch, const VarnelRoomNamer& names);

//! The lines that describe \a setup's \a parts to the model: one per covered collection,
//! then, with `keeping` and some collection kept updated, how often new messages are
//! checked.
QString varnelDescribeSetup(const VarnelSetup& setup, const std::vector<VarnelSetupPart>& parts);

//! What the user changed on \a plan's cards of what its collections read, against the design's
//! \a presets (by planned uid): "" when nothing, else a heading line and the reading and chats
//! lines of the collections changed. Only the files read and the chats count: the first-read
//! amount, keeping and how new records go in do not.
QString varnelCardEdits(const CollectionPlan& plan, const VarnelSetup& setup,
                        const std::map<QString, VarnelSetupPreset>& presets);

//! The cadence in words: "every hour", "every 3 hours".
QString varnelEveryHours(extraction::ExtractionCadence cadence);

//! How one existing collection is set up, with the user's agent (none without one).
QString varnelSetUpAs(const collection::Collection& collection, const std::optional<extraction::ExtractionAgent>& agent,
                      const VarnelRoomNamer& names);

//! A linked account as texts name it: the network's name (else its id), followed by the
//! account's phone, user name, e-mail or name in brackets when it has one.
QString varnelAccountName(const chat::ChatBridge& account);

//! The schema of the `setup` object of each planned collection.
utils::JsonSchema varnelSetupSchema();

} // namespace pellum::dorvik::varnel
