#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/extraction/models/ContactStaging.h"

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace pellum::test {

//! What a test message is made of; the defaults make a plain text of Ann's.
struct Msg
{
    QString id{};
    std::int64_t ms = 0;
    chat::ChatContentType type = chat::ChatContentType::text;
    QString text{};
    QString sender = QStringLiteral("@ann:x.org");
    std::optional<QString> mime{};
    std::optional<QString> fileName{};
    QString room = QStringLiteral("!room");
};

chat::ChatEvent message(const Msg& m);
//! A text message whose estimate is exactly \a size (at least 120), \a ms after the epoch.
chat::ChatEvent sized(const QString& id, std::int64_t ms, std::int64_t size,
                      const QString& sender = QStringLiteral("@ann:x.org"));
//! A collection of org-1 with \a uid and \a media.
collection::Collection collectionOf(const QString& uid, collection::MediaPolicy media = {});
//! The ids of \a events, in order.
std::vector<QString> idsOf(std::span<const chat::ChatEvent> events);

//! The drafting tool as a scripted model calls it: `{"new": [{"uid", "ids"}]}` drafts an
//! unreviewed record of \a collection in \a organisation per item, made from those messages
//! of \a room, and spends the budget on them.
dorvik::DorvikLlmTool newRecordsTool(dorvik::DraftRecordsTool::Inputs inputs, collection::Collection collection,
                                     QString organisation, QString room);

//! A runner's contact staging that references no contacts.
struct NoStaging final : extraction::ContactStaging
{
    std::vector<extraction::AiCommitContact> referencedBy(const std::vector<collection::Record>&) const override
    {
        return {};
    }
};

//! Record lookups over an empty store.
struct NoLookups final : dorvik::RecordLookups
{
    async::Future<std::vector<dorvik::RankedRecord>> findRanked(collection::Collection, std::optional<utils::Instant>,
                                                                std::optional<double>, std::optional<QString>) override
    {
        return async::Future<std::vector<dorvik::RankedRecord>>::ready({});
    }
    async::Future<std::vector<collection::Record>> fetchRecords(collection::Collection,
                                                                std::vector<collection::FieldValuePtr>,
                                                                std::optional<QString>, int, int) override
    {
        return async::Future<std::vector<collection::Record>>::ready({});
    }
    async::Future<int> countRecords(collection::Collection, std::vector<collection::FieldValuePtr>,
                                    std::optional<QString>) override
    {
        return async::Future<int>::ready(0);
    }
    async::Future<std::map<QString, int>> countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        return async::Future<std::map<QString, int>>::ready({});
    }
};

} // namespace pellum::test
