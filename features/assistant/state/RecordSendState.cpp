/*
 * Hands a reviewed record from a results card or matches page to a chat by one of three routes: a
 * direct send, the open chat's composer, or data for the share picker. Each route first looks the
 * record up on the card with reviewedRecord, then builds its text and files and an analytics
 * context naming the route. Everything outside the class is reached through the ports, and only
 * the direct send is asynchronous, ending in a report and the finished signal.
 */
#include "features/assistant/state/RecordSendState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/RecordSearchCardState.h"
#include "features/assistant/state/RecordSearchMatchesState.h"
#include "features/chat/share/ShareToChatReports.h"
#include "services/collection/extensions/ShareFormatExtension.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

namespace pellum::assistant {

namespace {

//! The files of the record's file values, value by value in the record's order.
std::vector<files::RemoteFile> filesOf(const collection::Record& record)
{
    std::vector<files::RemoteFile> out;
    for (const collection::FieldValuePtr& value : record.values()) {
        // Values of other kinds fail the cast and are skipped; a file value holding several files
        // adds them all in their own order.
        if (const auto* held = dynamic_cast<const collection::FileValue*>(value.get()))
            out.insert(out.end(), held->files().begin(), held->files().end());
    }
    return out;
}

//! \a files as stored-file maps, as the share sheet and the composer take them.
QVariantList fileMapsOf(const std::vector<files::RemoteFile>& files)
{
    QVariantList out;
    for (const files::RemoteFile& file : files) {
        QVariantMap plain = file.toLocalJson().toVariantMap();
        // The path is added only when the file has one, so a reader of the map must expect the key
        // to be missing. An entry already under that key is replaced.
        if (file.localFile)
            plain.insert(QStringLiteral("localFile"), *file.localFile);
        out << plain;
    }
    return out;
}

} // namespace

RecordSendState::RecordSendState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // Checked once here, so the methods below call these ports without testing them. The optional
    // ports are not listed and are tested where they are used, as with sessionId and traceOf.
    requirePorts("RecordSendState", {{"openRoom", bool(m_ports.openRoom)},
                                     {"share", bool(m_ports.share)},
                                     {"shareFile", bool(m_ports.shareFile)},
                                     {"reports", bool(m_ports.reports)},
                                     {"editInChat", bool(m_ports.editInChat)}});
}

QString RecordSendState::openChatName() const
{
    const std::optional<chat::ChatRoom> room = m_ports.openRoom();
    if (!room)
        return {};
    const QString name = room->displayName();
    // Trimming only decides whether the name counts as blank: a name of three spaces gives the new
    // chat text, while a name with outer spaces is returned as it is.
    return name.trimmed().isEmpty() ? m_ports.texts.t(QStringLiteral("chat.new_chat")) : name;
}

// Copies the reviewed flag without acting on it. The three routes keep drafts out by calling
// reviewedRecord first, and a new caller has to do the same.
dorvik::varnel::VarnelShareRecord RecordSendState::shareRecordOf(const collection::Record& record,
                                                                 const collection::Collection& collection) const
{
    // Must outlive the reference below, which binds to it when no environment was given.
    const collection::CollectionEnvironment fallback;
    const collection::CollectionEnvironment& environment = m_ports.environment ? *m_ports.environment : fallback;
    dorvik::varnel::VarnelShareRecord out;
    out.uid = record.uid();
    out.reviewed = record.data().reviewed;
    out.shareText = collection::shareContent(record, collection, environment).text;
    for (const files::RemoteFile& file : filesOf(record))
        out.files.push_back(m_ports.shareFile(file));
    return out;
}

VarnelChatChip RecordSendState::openChat() const
{
    const std::optional<chat::ChatRoom> room = m_ports.openRoom();
    if (!room)
        return {};
    // Held in a local so that the raw pointer passed on stays valid for the whole call.
    const std::shared_ptr<const chat::ChatModelContext> context = m_ports.modelContext ? m_ports.modelContext() : nullptr;
    return varnelChatChipOf(*room, false, m_ports.texts, context.get());
}

RecordSendState::Shown RecordSendState::reviewedRecord(QObject* card, const QString& recordUid) const
{
    // The record is one a results card or a matches page has loaded.
    const dorvik::RecordSearch* search = nullptr;
    const std::vector<collection::Record>* loaded = nullptr;
    // The cast gives null for a null card as well as for an object of another type, so both end in
    // the empty result below.
    if (const auto* results = qobject_cast<const RecordSearchCardState*>(card)) {
        search = &results->search();
        loaded = &results->records();
    } else if (const auto* matches = qobject_cast<const RecordSearchMatchesState*>(card)) {
        search = &matches->search();
        loaded = &matches->records();
    }
    if (!search)
        return {};
    for (const collection::Record& shown : *loaded) {
        // The first record with this uid decides: a draft returns nulls at once and the search
        // does not go on. The returned pointers lead into the card's own records, and a matches
        // page that appends another page may move them, so use them right away and do not store
        // them.
        if (shown.uid() == recordUid)
            return shown.data().reviewed ? Shown{&shown, search} : Shown{};
    }
    return {};
}

QVariantMap RecordSendState::sendContext(const collection::Record& record, const dorvik::RecordSearch& search,
                                         const std::string& method) const
{
    std::optional<std::string> session;
    // An unset port and a port that returns no id both leave the session empty.
    if (m_ports.sessionId) {
        if (const std::optional<QString> id = m_ports.sessionId())
            session = id->toStdString();
    }
    const std::optional<std::string> trace = m_ports.traceOf ? m_ports.traceOf(search) : std::nullopt;
    return analytics::variantMapOf(
        collection::CollectionAnalytics::sendContext(record, method, "ask_ai_results", m_ports.runs, session, trace));
}

void RecordSendState::send(QObject* card, const QString& recordUid)
{
    const std::optional<chat::ChatRoom> room = m_ports.openRoom();
    const Shown shown = reviewedRecord(card, recordUid);
    // Returns without emitting finished, so a caller must not wait for an outcome in this case.
    if (!shown.record || !room)
        return;
    // Name, file count, chat type and context are all taken before the send starts. The outcome
    // then describes the chat and record that were sent, even if the user opens another chat or
    // the card changes meanwhile.
    const QString name = openChatName();
    const dorvik::varnel::VarnelShareRecord shared = shareRecordOf(*shown.record, shown.search->collection());
    const int fileCount = int(shared.files.size());
    const bool direct = room->type() == QStringLiteral("direct");
    const QVariantMap context = sendContext(*shown.record, *shown.search, "direct");
    Future<void> sending = m_ports.share(shared, room->id());
    QPointer<RecordSendState> self(this);
    // Reports and texts are captured by themselves and not reached through self, because the
    // report below is made even when this state has been destroyed by then.
    sending.onComplete([self, sending, name, context, fileCount, direct, reports = m_ports.reports,
                        texts = m_ports.texts] {
        if (sending.hasError()) {
            qWarning().noquote() << "VARNEL: failed to send record to chat" << QString::fromStdString(errorText(sending.error()));
            reports->recordSendFailed(context, sending.error(), fileCount, direct);
        } else {
            reports->recordSent(context, fileCount, direct, false);
        }
        // Only the signal needs the living object, so this check comes after the reporting.
        if (!self)
            return;
        if (sending.hasError())
            emit self->finished(texts.t(QStringLiteral("varnel.search.send_failed")), false);
        else
            emit self->finished(texts.t(QStringLiteral("varnel.search.sent_to"), {name}), true);
    });
}

void RecordSendState::editAndSend(QObject* card, const QString& recordUid)
{
    const std::optional<chat::ChatRoom> room = m_ports.openRoom();
    const Shown shown = reviewedRecord(card, recordUid);
    if (!shown.record || !room)
        return;
    // Only the text of this is used here: the composer takes stored-file maps, made from the
    // record's files below, and not the converted files a direct send carries.
    const dorvik::varnel::VarnelShareRecord shared = shareRecordOf(*shown.record, shown.search->collection());
    const std::vector<files::RemoteFile> files = filesOf(*shown.record);
    m_ports.reports->recordSent(sendContext(*shown.record, *shown.search, "edit_and_send"), int(files.size()),
                                room->type() == QStringLiteral("direct"), false);
    m_ports.editInChat(room->id(), shared.shareText, fileMapsOf(files));
}

QVariantMap RecordSendState::pickerShare(QObject* card, const QString& recordUid) const
{
    // Unlike the other two routes this one needs no open chat.
    const Shown shown = reviewedRecord(card, recordUid);
    if (!shown.record)
        return {};
    // Nothing is reported here; the context travels with the text and files under "analytics",
    // marked "picker".
    return {{QStringLiteral("text"), shareRecordOf(*shown.record, shown.search->collection()).shareText},
            {QStringLiteral("files"), fileMapsOf(filesOf(*shown.record))},
            {QStringLiteral("analytics"), sendContext(*shown.record, *shown.search, "picker")}};
}

} // namespace pellum::assistant
