#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/drafting/ContactResolver.h"
#include "services/dorvik/drafting/DraftLookups.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/drafting/DraftRecordBuilder.h"
#include "services/dorvik/drafting/DraftRequest.h"
#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pellum::contact {
class ContactStaging;
}

namespace pellum::dorvik {

class AttachmentResolver;
class LocationResolver;
class RecordLookups;

//! \brief One reason to stop a draft once: why, the existing records to show the model,
//! and what the model should do about it.
struct DraftHold
{
    std::string why;
    std::vector<collection::Record> shown;
    std::string answer;
};

//! \brief A run of files sent right next to one message of a room.
struct FileRun
{
    struct Part
    {
        //! The time of the part's first file, as shown to the model.
        std::string at;
        //! The message ids of its files, in order.
        std::vector<std::string> ids;
    };
    //! The run comes right before the message (else right after it).
    bool before = false;
    //! The sender's name as shown to the model.
    std::string from;
    //! The run cut at the gaps between its files.
    std::vector<Part> parts;
};

//! \brief The answer for one request of a batch: a drafted record, or the reason it was not
//! drafted. An outcome without a record has empty notes, problems and hints.
struct DraftOutcome
{
    explicit DraftOutcome(DraftRequest request) : request(std::move(request)) {}

    DraftRequest request;
    //! The new or changed record; the outcome owns it (the run's known records only point
    //! at it).
    std::shared_ptr<const collection::Record> record;
    //! Set exactly when there is no record.
    std::optional<std::string> reason;
    std::vector<std::string> notes;
    std::vector<std::string> problems;
    std::vector<std::string> hints;

    static DraftOutcome turnedAway(DraftRequest request, std::string reason);
};

//! \brief What a `draft_records` handler passes with each batch. The caller owns it all;
//! the resolver changes only the known records, the held keys and the records it keeps
//! for the run, which the handler shares between its batches.
struct DraftBatchContext
{
    //! Every chat message of the conversation the model reads.
    DraftMessages messages;
    std::shared_ptr<contact::ContactStaging> staging;
    QString organisationUid;
    //! The signed-in user: creator of new records and the user of the "mine" scope.
    std::optional<QString> me;
    //! The user's own chat user id.
    std::optional<QString> userId;
    std::shared_ptr<KnownRecords> knownRecords = std::make_shared<KnownRecords>();
    //! Owners of the existing records the resolver showed the model or found, so that
    //! their entries in knownRecords last for the run.
    std::shared_ptr<std::vector<std::shared_ptr<const collection::Record>>> keptRecords =
        std::make_shared<std::vector<std::shared_ptr<const collection::Record>>>();
    bool oneRoomPerRecord = false;
    //! True in background extraction: a record names messages of the chat, takes contacts
    //! and files only from them, may be held for a contact of another chat, and gets hints
    //! about unplaced files.
    bool strictSources = true;
    QHash<QString, QString> chatPhones;
    std::optional<QHash<QString, QString>> chatPartners;
    //! The holds the tool has given in its life.
    std::shared_ptr<std::set<std::string>> heldKeys = std::make_shared<std::set<std::string>>();
    std::function<void(const std::vector<collection::Record>&)> onFound;
};

//! \brief Decides for each drafted record or change of a `draft_records` call whether it
//! becomes a record, is held once, or is turned away, and writes the lines that tell the
//! model so. It checks each draft against the chat, resolves contacts (one draft at a
//! time, so a person staged by one is linked by the next), files, places and plain values
//! (all drafts side by side), builds the records and applies the holds.
//!
//! Batches of parallel calls may interleave at the waits of resolve over the shared known
//! records, held keys and staging: each change to those is one map or set operation
//! between two waits. The resolver must outlive every resolve it runs.
class DraftBatchResolver
{
public:
    //! Renders an existing record for the model as a known record, with \a marks.
    using RenderKnown = std::function<std::string(const collection::Record&, const collection::Collection&,
                                                  const std::vector<std::string>& marks)>;

    struct Deps
    {
        std::shared_ptr<LocationResolver> locations;
        std::shared_ptr<AttachmentResolver> attachments;
        ContactResolver::Neighbours contacts;
        std::shared_ptr<DraftLookups> lookups;
        //! The record queries of the unique-value check.
        std::shared_ptr<RecordLookups> records;
        RenderKnown render;
        //! The chat's phrase search: messages of other rooms than the second argument
        //! whose text holds the phrase, newest first.
        std::function<Future<std::vector<chat::PhraseHit>>(QString phrase, QString excludedRoomId)> phraseSearch;
        //! The runs of files next to \a eventId among a room's events in time order.
        std::function<std::vector<FileRun>(const std::vector<chat::ChatEventPtr>& roomEvents, const QString& eventId)>
            fileRunsBeside;
        //! An image, a video, an audio, or a file that is not a contact card.
        std::function<bool(const chat::ChatEvent&)> isFile;
        std::function<utils::Instant()> now = utils::nowInstant;
        //! What the drafted and stored values are read and shown with; required.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
    };

    //! A room's events in time order, by room id.
    using MessagesByRoom = std::map<QString, std::vector<chat::ChatEventPtr>>;

    //! A request that passed the check, with what the later steps add to it.
    struct Checked
    {
        //! The request's ids that are messages of the batch, in order, each once.
        std::vector<std::string> messageIds;
        //! Where contacts and files may come from.
        std::vector<std::string> sources;
        std::vector<std::pair<collection::SchemaFieldPtr, Json>> values;
        //! Values ready for the builder, by field key.
        Json resolved = Json::object();
        std::map<std::string, std::vector<DraftRecordBuilder::FileMaker>> files;
        std::vector<std::string> notes;
        std::vector<std::string> problems;
        //! Contacts chosen by name alone, with the key of the field holding each.
        std::vector<std::pair<QString, std::string>> nameOnly;
        std::vector<DraftHold> holds;
        //! What knownRecords held under the updated record's uid before the build, and
        //! whether it held anything.
        std::weak_ptr<const collection::Record> replacedEntry;
        bool hadEntry = false;
    };

    //! Throws ArgumentError without an environment.
    explicit DraftBatchResolver(Deps deps);
    DraftBatchResolver(const DraftBatchResolver&) = delete;
    DraftBatchResolver& operator=(const DraftBatchResolver&) = delete;

    //! Exactly one outcome per request, in their order. A bad draft is never an error; the
    //! errors of the resolvers and of the unique-value lookup are not caught.
    Future<std::vector<DraftOutcome>> resolve(std::vector<DraftRequest> requests, DraftBatchContext context);

    // The steps of resolve, open to tests.

    //! The reason that turns \a request away, or the checked draft.
    static std::variant<std::string, Checked> _check(const DraftRequest& request, const DraftBatchContext& context);
    //! The record that already holds the messages this new record's messages were all
    //! forwarded from word for word; none when there is none or a lookup failed.
    Future<std::optional<collection::Record>> _forwardedCopy(DraftRequest request, std::shared_ptr<Checked> checked,
                                                             DraftBatchContext context);
    //! The outcome of one checked draft built at \a now.
    DraftOutcome _build(const DraftRequest& request, Checked& checked, const DraftBatchContext& context,
                        utils::Instant now) const;
    //! \a outcome itself, or the held outcome.
    Future<DraftOutcome> _holdOnce(const DraftRequest& request, std::shared_ptr<Checked> checked,
                                   DraftOutcome outcome, DraftBatchContext context);
    //! True when the hold key of \a request and \a messageIds was not used yet; uses it.
    static bool _holdsOnce(const DraftRequest& request, const std::vector<std::string>& messageIds,
                           const DraftBatchContext& context);
    static void _showFound(const std::vector<collection::Record>& records, const DraftBatchContext& context);
    Future<std::optional<DraftHold>> _uniqueHold(DraftRequest request, std::shared_ptr<Checked> checked,
                                                 collection::Record record, DraftBatchContext context);
    Future<std::optional<DraftHold>> _sameContactHold(DraftRequest request, std::shared_ptr<Checked> checked,
                                                      collection::Record record, DraftBatchContext context);
    //! The outcomes of a strict batch with hints about the files no record holds.
    std::vector<DraftOutcome> _withUnplacedFiles(std::vector<DraftOutcome> outcomes,
                                                 const DraftBatchContext& context) const;
    //! The hints about runs of files next to the record's messages that no record holds.
    std::vector<std::string> _unplacedRuns(const collection::Record& record, const collection::Collection& collection,
                                           const MessagesByRoom& messagesByRoom,
                                           const std::set<QString>& placed) const;
    //! The hint about file messages the draft linked without putting them on a file field.
    std::optional<std::string> _linkedNotOnField(const DraftRequest& request, const collection::Record& record,
                                                 const DraftBatchContext& context) const;
    //! Present and not a blank text.
    static bool _hasValue(const Json& value);
    //! "<target>|<sorted ids>|held".
    static std::string holdKey(const DraftRequest& request, const std::vector<std::string>& messageIds);

private:
    Future<void> resolveContacts(std::shared_ptr<Checked> checked, ContactResolver& resolver,
                                 const DraftBatchContext& context);
    std::vector<Future<void>> startMedia(std::shared_ptr<Checked> checked, const DraftBatchContext& context);
    std::vector<collection::Record> present(const KnownRecords& known) const;

    Deps m_deps;
};

} // namespace pellum::dorvik
