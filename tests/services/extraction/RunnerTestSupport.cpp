/*
 * Builds the chat events, collections and drafting tool that the extraction tests run on, all from
 * plain values in memory. Sized texts go through the same message builder as the others, so they
 * share its sender, room and status handling. The drafting tool turns scripted JSON arguments
 * straight into records, charges the shared budget and answers with a future that is already
 * complete.
 */
#include "tests/services/extraction/RunnerTestSupport.h"

#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

namespace pellum::test {

chat::ChatEvent message(const Msg& m)
{
    chat::ChatEvent::Fields f;
    f.id = m.id;
    f.senderId = m.sender;
    f.roomId = m.room;
    f.content = m.text;
    f.contentType = m.type;
    f.serverTs = QDateTime::fromMSecsSinceEpoch(m.ms, Qt::UTC);
    f.sendStatus = chat::ChatSendStatus::sent;
    // Shared by the image, audio and file cases below; a location takes neither the mime type nor
    // the file name.
    chat::ChatMediaInfo::Base base{m.mime, std::nullopt, m.fileName, std::nullopt, std::nullopt};
    using chat::ChatContentType;
    switch (m.type) {
    case ChatContentType::image:
        f.mediaInfo = std::make_shared<chat::ChatImageInfo>(chat::ChatImageInfo::Fields{base, {}, {}, {}, {}});
        break;
    case ChatContentType::audio:
        f.mediaInfo = std::make_shared<chat::ChatAudioInfo>(chat::ChatAudioInfo::Fields{base, {}, {}});
        break;
    case ChatContentType::file:
        f.mediaInfo = std::make_shared<chat::ChatFileInfo>(base);
        break;
    case ChatContentType::location:
        f.mediaInfo = std::make_shared<chat::ChatLocationInfo>(chat::ChatLocationInfo::Fields{});
        break;
    // Text and the remaining types leave mediaInfo unset, so a mime or fileName given for them is
    // dropped.
    default:
        break;
    }
    return chat::ChatEvent(std::move(f));
}

chat::ChatEvent sized(const QString& id, std::int64_t ms, std::int64_t size, const QString& sender)
{
    // The estimate counts 120 on top of the text, so a size of 500 gives 380 characters. A size
    // under 120 would ask for a negative length.
    return message({.id = id, .ms = ms, .text = QString(int(size - 120), QLatin1Char('x')), .sender = sender});
}

collection::Collection collectionOf(const QString& uid, collection::MediaPolicy media)
{
    collection::Collection::Make make;
    make.name = QStringLiteral("Collection ") + uid;
    make.prefix = QStringLiteral("OR");
    make.uid = uid;
    make.organisation = QStringLiteral("org-1");
    make.media = media;
    return collection::Collection::make(std::move(make));
}

std::vector<QString> idsOf(std::span<const chat::ChatEvent> events)
{
    std::vector<QString> ids;
    for (const auto& e : events)
        ids.push_back(e.id());
    return ids;
}

dorvik::DorvikLlmTool newRecordsTool(dorvik::DraftRecordsTool::Inputs inputs, collection::Collection collection,
                                     QString organisation, QString room)
{
    using collection::Record;
    // Taken out of the inputs so that the handler keeps just the budget, which it shares with the
    // caller, and copies of the other values.
    auto budget = inputs.budget;
    return dorvik::DorvikLlmTool(
        "draft_records", "Draft records.",
        [budget, collection, organisation, room](const std::string&, const std::optional<dorvik::Json>& arguments,
                                                 const dorvik::ToolPreviewCallback&, const dorvik::ConversationPtr&) {
            dorvik::DraftRecordsResult result;
            int index = 0;
            // Absent arguments or a missing "new" key give an empty array: nothing is drafted and
            // the budget is charged 0.
            for (const dorvik::Json& item : arguments ? arguments->value("new", dorvik::Json::array()) : dorvik::Json::array()) {
                Record::Make make;
                make.collection = collection.uid();
                // Each item must hold "uid" as a string, while "ids" may be left out and then
                // yields a record without chats.
                make.uid = QString::fromStdString(item["uid"].get<std::string>());
                make.organisationId = organisation;
                make.reviewed = false;
                for (const dorvik::Json& id : item.value("ids", dorvik::Json::array()))
                    make.chats.push_back(collection::RecordChat{room, QString::fromStdString(id.get<std::string>()),
                                                                QStringLiteral("@ann:x.org"), {}, std::nullopt});
                // Requests are numbered from 1 in the order of the items.
                dorvik::DraftOutcome outcome(
                    dorvik::DraftRequest{++index, collection, std::nullopt, {}, dorvik::Json::object(), std::nullopt, {}, 0});
                outcome.record = std::make_shared<const Record>(Record::make(std::move(make)));
                result.outcomes.push_back(std::move(outcome));
            }
            // Charged once for the whole call, after the loop: three items spend 3. A tool without
            // a budget skips this.
            if (budget)
                budget->spend(static_cast<int>(result.outcomes.size()));
            return Future<dorvik::ToolAnswer>::ready(dorvik::ToolAnswer{"Drafted.", result});
        });
}

} // namespace pellum::test
