#include "features/assistant/state/RecordSendState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/RecordSearchCardState.h"
#include "features/assistant/state/RecordSearchMatchesState.h"
#include "services/collection/extensions/ShareFormatExtension.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

namespace pellum::assistant {

RecordSendState::RecordSendState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("RecordSendState", {{"openRoom", bool(m_ports.openRoom)},
                                     {"share", bool(m_ports.share)},
                                     {"shareFile", bool(m_ports.shareFile)}});
}

QString RecordSendState::openChatName() const
{
    const std::optional<chat::ChatRoom> room = m_ports.openRoom();
    if (!room)
        return {};
    const QString name = room->displayName();
    return name.trimmed().isEmpty() ? m_ports.texts.t(QStringLiteral("chat.new_chat")) : name;
}

dorvik::varnel::VarnelShareRecord RecordSendState::shareRecordOf(const collection::Record& record,
                                                                 const collection::Collection& collection) const
{
    const collection::CollectionEnvironment fallback;
    const collection::CollectionEnvironment& environment = m_ports.environment ? *m_ports.environment : fallback;
    dorvik::varnel::VarnelShareRecord out;
    out.uid = record.uid();
    out.reviewed = record.data().reviewed;
    out.shareText = collection::shareContent(record, collection, environment).text;
    for (const collection::FieldValuePtr& value : record.values()) {
        if (const auto* files = dynamic_cast<const collection::FileValue*>(value.get())) {
            for (const files::RemoteFile& file : files->files())
                out.files.push_back(m_ports.shareFile(file));
        }
    }
    return out;
}

void RecordSendState::send(QObject* card, const QString& recordUid)
{
    // The record is one a results card or a matches page has loaded.
    const dorvik::RecordSearch* search = nullptr;
    const std::vector<collection::Record>* loaded = nullptr;
    if (const auto* results = qobject_cast<const RecordSearchCardState*>(card)) {
        search = &results->search();
        loaded = &results->records();
    } else if (const auto* matches = qobject_cast<const RecordSearchMatchesState*>(card)) {
        search = &matches->search();
        loaded = &matches->records();
    }
    const std::optional<chat::ChatRoom> room = m_ports.openRoom();
    if (!search || !room)
        return;
    const collection::Record* record = nullptr;
    for (const collection::Record& shown : *loaded) {
        if (shown.uid() == recordUid)
            record = &shown;
    }
    if (!record || !record->data().reviewed)
        return;
    const QString name = openChatName();
    Future<void> sending = m_ports.share(shareRecordOf(*record, search->collection()), room->id());
    QPointer<RecordSendState> self(this);
    sending.onComplete([self, sending, name] {
        if (sending.hasError())
            qWarning().noquote() << "VARNEL: failed to send record to chat" << QString::fromStdString(errorText(sending.error()));
        if (!self)
            return;
        if (sending.hasError())
            emit self->finished(self->m_ports.texts.t(QStringLiteral("varnel.search.send_failed")), false);
        else
            emit self->finished(self->m_ports.texts.t(QStringLiteral("varnel.search.sent_to"), {name}), true);
    });
}

} // namespace pellum::assistant
