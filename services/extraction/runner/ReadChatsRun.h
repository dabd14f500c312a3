#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace pellum::extraction {

//! \brief What the assistant's read_chats asks for.
struct ReadChatsRequest
{
    QStringList collectionNames{};
    //! None when `room_ids` was left out.
    std::optional<QStringList> roomIds{};
    //! The kind of visible chats to read when no `room_ids` were given: "all", "groups" or
    //! "one_to_one", as the which-chats question answers; none reads each collection's own.
    std::optional<QString> chats{};
    std::optional<utils::Instant> from{};
    bool again = false;
    std::optional<QString> instructions{};
    //! Extra instructions by collection name as the model wrote it.
    std::map<QString, QString> collectionInstructions{};
};

//! \brief The answer of a read: refused (nothing started), nothing new, or started (or
//! waiting); `toToolText` is what goes back to the model.
struct ReadChatsResult
{
    enum class Kind
    {
        refused,
        nothingNew,
        started,
    };

    Kind kind = Kind::refused;
    //! The refusal's text.
    QString message;
    //! For refusals of the collection names: the names not found, and every name known.
    QStringList unknownNames;
    QStringList knownNames;
    std::vector<collection::Collection> collections;
    std::map<QString, utils::Instant> lastRead;
    bool again = false;
    QStringList notes;
    ExtractionFillStart start;

    //! \a now decides what "today" is for the times written.
    QString toToolText(const QDateTime& now) const;
};

//! \brief One requested chat as seen from one collection, for the notes of a read.
struct ReadChatsFact
{
    collection::Collection collection;
    bool collectionHasChats = false;
    bool inCollectionsChats = false;
    QString roomId;
    QString roomName;
};

//! \brief The visible chats: direct chats and group chats, each in list order.
struct ReadChatsVisible
{
    std::vector<QString> direct;
    std::vector<QString> groups;
};

//! \brief The work behind the assistant's read_chats: which collections and chats a
//! request means, a refusal that says what to fix, or a fill of kind `read` or `again`.
struct ReadChatsRun
{
    struct Ports
    {
        std::function<Future<ReadChatsVisible>()> visibleChats;
        //! Names of the chats by id; chats not found are left out.
        std::function<Future<std::map<QString, QString>>(QStringList roomIds)> roomNames;
        std::function<Future<ExtractionFillStart>(ExtractionFillRequest request)> begin;
    };

    //! The request of read_chats arguments; ToolValidationException naming every bad
    //! argument at once. `how_far_back` counts back from \a now.
    static ReadChatsRequest requestOf(const Json& arguments, utils::Instant now);

    static Future<ReadChatsResult> run(Ports ports, ExtractionAgent agent, std::vector<collection::Collection> all,
                                       QString conversationId, std::function<void(const ExtractionFillPtr&)> onFinished,
                                       ReadChatsRequest request);

    //! The collections named (letter case and surrounding spaces aside), each once; a
    //! refusal when a name is unknown or none was given.
    static std::variant<std::vector<collection::Collection>, ReadChatsResult>
    resolveCollections(const QStringList& names, const std::vector<collection::Collection>& all);
    //! The visible chats \a watch covers, by its rule.
    static std::vector<QString> watchChats(const ExtractionWatch& watch, const ReadChatsVisible& visible);
    static Future<std::vector<ReadChatsFact>> chatFacts(Ports ports, ExtractionAgent agent,
                                                        std::vector<collection::Collection> collections,
                                                        QStringList roomIds, ReadChatsVisible visible);
    //! One note per collection that reads chats outside its own.
    static QStringList describeFacts(const std::vector<ReadChatsFact>& facts);
    //! "at 14:05" for a time of \a now's day, else "on 3 Mar at 14:05", in local time.
    static QString formatWhen(const QDateTime& time, const QDateTime& now);
    //! By collection name, the first non-blank entry whose key matches it, trimmed.
    static std::map<QString, QString> instructionsByName(const std::map<QString, QString>& given,
                                                         const std::vector<collection::Collection>& collections);
    //! The name followed by "'" when it ends in a lower-case s, else by "'s".
    static QString possessive(const QString& name);
};

} // namespace pellum::extraction
