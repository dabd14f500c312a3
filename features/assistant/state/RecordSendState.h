#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/AssistantTexts.h"
#include "features/assistant/state/VarnelContextRow.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/chat/models/ChatRoom.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/varnel/VarnelReactions.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::collection {
struct CollectionEnvironment;
} // namespace pellum::collection

namespace pellum::chatui {
class ShareToChatReports;
} // namespace pellum::chatui

namespace pellum::chat {
class ChatModelContext;
} // namespace pellum::chat

namespace pellum::dorvik {
class RecordSearch;
} // namespace pellum::dorvik

namespace pellum::assistant {

//! \brief Puts a record of the assistant's search results into a chat: straight into the
//! chat open beside the assistant, into that chat's composer to edit first, or through the
//! share picker (whose text, files and analytics context come from here). A record goes
//! with its collection's share text and the files of its file fields in value order.
//!
//! Drafts are never sent. A direct send tells its outcome once through `finished`, also
//! when it fails; a send that ends after this state went away tells nothing. Every path is
//! reported with the search it came from.
class RecordSendState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! The open chat's name ("chat.new_chat" when it has none); empty without an open chat.
    Q_PROPERTY(QString openChatName READ openChatName NOTIFY changed)
    //! The open chat's avatar and name as the menu's header shows them.
    Q_PROPERTY(pellum::assistant::VarnelChatChip openChat READ openChat NOTIFY changed)

public:
    //! Every port is required except those marked otherwise.
    struct Ports
    {
        //! The chat open beside the assistant, if any.
        std::function<std::optional<chat::ChatRoom>()> openRoom;
        //! Sends the record into the room.
        std::function<Future<void>(dorvik::varnel::VarnelShareRecord record, QString roomId)> share;
        //! A record's stored file as the send downloads it.
        std::function<dorvik::varnel::VarnelShareFile(files::RemoteFile file)> shareFile;
        //! Where sent records and failed sends are reported.
        std::shared_ptr<chatui::ShareToChatReports> reports;
        //! Opens the chat \a roomId with \a text and \a files (stored-file maps) in its composer.
        std::function<void(const QString& roomId, const QString& text, const QVariantList& files)>
            editInChat;
        //! The conversation's id while the assistant is active. Unset: none.
        std::function<std::optional<QString>()> sessionId;
        //! The trace of the answer whose call gave the search. Unset: none.
        std::function<std::optional<std::string>(const dorvik::RecordSearch& search)> traceOf;
        //! The runs the records' sources are told by. Unset: none is known.
        collection::AnalyticsRunLookup runs;
        //! What share texts are written with. Unset: the record's texts without members.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
        //! Where the open chat's avatar is fetched from. Unset: initials only.
        std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
        AssistantTexts texts;
    };

    //! Throws ArgumentError when a required port is unset.
    explicit RecordSendState(Ports ports, QObject* parent = nullptr);

    QString openChatName() const;
    VarnelChatChip openChat() const;
    //! The record as a send carries it: its uid, review flag, share text and files in the
    //! order of its file values.
    dorvik::varnel::VarnelShareRecord shareRecordOf(const collection::Record& record,
                                                    const collection::Collection& collection) const;

    //! Sends the record \a recordUid of \a card (a results card, RecordSearchCardState, or a
    //! matches page, RecordSearchMatchesState) into the open chat. Nothing happens without an
    //! open chat or for a record it does not show.
    Q_INVOKABLE void send(QObject* card, const QString& recordUid);
    //! Opens the open chat with the record in its composer; counted as sent once handed over.
    //! A control in the assistant's sheet hides the sheet first (SheetScrollScope).
    Q_INVOKABLE void editAndSend(QObject* card, const QString& recordUid);
    //! What the share picker sends of the record: its share text, its files as stored-file
    //! maps, and where the share started ("text", "files", "analytics"); empty for a record
    //! that cannot be shared.
    Q_INVOKABLE QVariantMap pickerShare(QObject* card, const QString& recordUid) const;
    //! The open chat may have changed: the menu's header follows it.
    void refresh() { emit changed(); }

signals:
    void changed();
    //! A send ended: \a message is "Sent to …" or the failure's text.
    void finished(const QString& message, bool ok);

private:
    //! A reviewed record a card shows and the search it came from.
    struct Shown
    {
        const collection::Record* record = nullptr;
        const dorvik::RecordSearch* search = nullptr;
    };
    //! The reviewed record \a recordUid of \a card; nulls for a draft or one it does not show.
    Shown reviewedRecord(QObject* card, const QString& recordUid) const;
    QVariantMap sendContext(const collection::Record& record, const dorvik::RecordSearch& search,
                            const std::string& method) const;

    Ports m_ports;
};

} // namespace pellum::assistant
