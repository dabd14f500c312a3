#include "ResolverFixtures.h"

#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/Record.h"

namespace pellum::dorvik::test {

chat::ChatEventPtr chatEvent(const EventSpec& spec)
{
    chat::ChatEvent::Fields fields;
    fields.id = QString::fromStdString(spec.id);
    fields.roomId = QString::fromStdString(spec.room);
    fields.senderId = QString::fromStdString(spec.sender);
    if (spec.senderName)
        fields.senderName = QString::fromStdString(*spec.senderName);
    fields.content = QString::fromStdString(spec.content);
    fields.contentType = spec.type;
    fields.serverTs = QDateTime::fromMSecsSinceEpoch(1767603600000);
    fields.sendStatus = chat::ChatSendStatus::sent;
    if (spec.mediaUrl)
        fields.mediaUrl = QString::fromStdString(*spec.mediaUrl);
    if (!spec.info.isEmpty() || spec.type == chat::ChatContentType::location)
        fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(spec.type, spec.info);
    return std::make_shared<const chat::ChatEvent>(std::move(fields));
}

RoomMessagePtr roomMessage(const EventSpec& spec)
{
    return std::make_shared<const DorvikRoomMessageExtended>(chatEvent(spec), spec.content);
}

DraftMessages draftMessages(const std::vector<EventSpec>& specs)
{
    DraftMessages messages;
    for (const EventSpec& spec : specs)
        messages.add(spec.id, roomMessage(spec));
    return messages;
}

DownloadedFile fileNamed(const std::string& name, files::FileType type, const std::string& mime)
{
    DownloadedFile file;
    file.name = QString::fromStdString(name);
    file.fileType = type;
    file.mimeType = QString::fromStdString(mime);
    file.toRemote = [file](const collection::Record& record) {
        files::RemoteFile remote;
        remote.name = file.name;
        remote.path = record.uid() + QLatin1Char('/') + file.name;
        remote.fileType = file.fileType;
        return remote;
    };
    return file;
}

} // namespace pellum::dorvik::test
