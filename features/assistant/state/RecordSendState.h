#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/AssistantTexts.h"
#include "services/chat/models/ChatRoom.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/varnel/VarnelReactions.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::collection {
struct CollectionEnvironment;
} // namespace pellum::collection

namespace pellum::assistant {

//! \brief Sends a record of the assistant's search results straight into the chat open
//! beside the assistant: its collection's share text and the files of its file fields.
//!
//! Drafts are never sent. The outcome is told once through `finished`, also when the send
//! fails; a send that ends after this state went away tells nothing.
class RecordSendState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! The open chat's name ("chat.new_chat" when it has none); empty without an open chat.
    Q_PROPERTY(QString openChatName READ openChatName NOTIFY changed)

public:
    //! Every port is required except the environment's.
    struct Ports
    {
        //! The chat open beside the assistant, if any.
        std::function<std::optional<chat::ChatRoom>()> openRoom;
        //! Sends the record into the room.
        std::function<Future<void>(dorvik::varnel::VarnelShareRecord record, QString roomId)> share;
        //! A record's stored file as the send downloads it.
        std::function<dorvik::varnel::VarnelShareFile(files::RemoteFile file)> shareFile;
        //! What share texts are written with. Unset: the record's texts without members.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
        AssistantTexts texts;
    };

    //! Throws ArgumentError when a required port is unset.
    explicit RecordSendState(Ports ports, QObject* parent = nullptr);

    QString openChatName() const;
    //! The record as a send carries it: its uid, review flag, share text and files in the
    //! order of its file values.
    dorvik::varnel::VarnelShareRecord shareRecordOf(const collection::Record& record,
                                                    const collection::Collection& collection) const;

    //! Sends the record \a recordUid of \a card (a results card, RecordSearchCardState, or a
    //! matches page, RecordSearchMatchesState)
    //! into the open chat. Nothing happens without an open chat or for a record it
    //! does not show.
    Q_INVOKABLE void send(QObject* card, const QString& recordUid);
    //! The open chat may have changed: the menu's header follows it.
    void refresh() { emit changed(); }

signals:
    void changed();
    //! A send ended: \a message is "Sent to …" or the failure's text.
    void finished(const QString& message, bool ok);

private:
    Ports m_ports;
};

} // namespace pellum::assistant
