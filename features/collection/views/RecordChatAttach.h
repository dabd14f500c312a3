#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatEvent;
class ChatMediaInfo;
} // namespace pellum::chat

namespace pellum::files {
class AppFile;
}

namespace pellum::collection {

class FileSchemaField;
class FileValue;

//! \brief What attaching a chat message to a record needs of storage, the chat media
//! cache, files, the signed-in member and the screen.
struct RecordChatAttachPorts
{
    //! The record as the signed-in user may see it (reviewed records and own drafts).
    std::function<Future<std::optional<Record>>(QString uid)> visible;
    //! Stores the record with only \a changedFields taking the edit.
    std::function<Future<Record>(Record record, QSet<QString> changedFields)> save;
    //! The local path of the message's attachment in the chat media cache, downloading it
    //! when it is not there; none when the download failed.
    std::function<Future<std::optional<QString>>(chat::ChatEvent event)> download;
    //! The local file at \a path named \a name, its kind read from its content.
    std::function<Future<std::shared_ptr<files::AppFile>>(QString path, QString name)> openFile;
    //! Copies \a file to \a target and answers the copy.
    std::function<Future<std::shared_ptr<files::AppFile>>(std::shared_ptr<files::AppFile> file, QString target)> copy;
    //! The program's temporary folder, set up on first use.
    std::function<Future<QString>()> temporaryFolder;
    //! The signed-in user's member id in the current workspace.
    std::function<std::optional<QString>()> teamMemberUid;
    std::function<utils::Instant()> now;
    //! A new version 4 UUID without braces; QUuid when unset.
    std::function<QString()> newUuid;
};

//! \brief What the calling view offers while an attach runs: whether it is still shown,
//! the replace confirmation and the failure message.
struct RecordChatAttachView
{
    std::function<bool()> shown;
    //! Asks to replace the file of a one-file field; true when confirmed.
    std::function<Future<bool>(QString title, QString message, QString confirmLabel)> confirm;
    std::function<void(QString text)> showError;
    //! A text of the table with its "{}" filled by \a args in order.
    std::function<QString(QString key, QStringList args)> text;
};

//! \brief Which file fields of a record a chat message fits, why none does, and the
//! attach itself: the chat attachment is downloaded, copied into the record's file value,
//! linked to the record as one more source chat and saved naming only that field and
//! "__chats", so other fields' waiting edits (an open record view) are kept.
class RecordChatAttach
{
public:
    RecordChatAttach(RecordChatAttachPorts ports, Collection collection, QString recordUid);

    const QString& recordUid() const { return m_recordUid; }

    //! The file kind of a message with a media address, none for any other.
    static std::optional<files::FileType> typeOf(const chat::ChatEvent& event);
    //! The kind of a file message by its MIME type: a vCard has none, image/, video/ and
    //! audio/ theirs, anything else (no type included) is a document.
    static std::optional<files::FileType> typeOfFile(const chat::ChatMediaInfo* info);
    //! The collection's file fields, in schema order, of the message's kind or of any kind.
    std::vector<std::shared_ptr<const FileSchemaField>> fieldsFor(const chat::ChatEvent& event) const;
    //! "This collection doesn't take <kind>".
    static QString unsupportedReason(const RecordChatAttachView& view, const chat::ChatEvent& event);
    //! The record's value of \a field, none without one.
    static std::shared_ptr<const FileValue> valueOf(const Record& record, const FileSchemaField& field);
    //! A copy of \a record with \a value in place of its value of the same field (appended
    //! without one) and \a chats as its chats; everything else unchanged.
    static Record withAttached(const Record& record, std::shared_ptr<const FileValue> value,
                               std::vector<RecordChat> chats);
    //! The name of the temporary copy: \a uuid, "-" and the last segment of \a name without
    //! control characters, at most 120 characters; "attachment" for an empty name, "." or
    //! "..".
    static QString copyName(const QString& uuid, const QString& name);

    //! Attaches \a event to \a field. Never fails: a failure is logged and, while the view
    //! is shown, "collections.record_chats.attach_failed" is shown. True when saved.
    Future<bool> attach(RecordChatAttachView view, chat::ChatEvent event,
                        std::shared_ptr<const FileSchemaField> field) const;

private:
    static Future<bool> run(RecordChatAttachPorts ports, QString recordUid, RecordChatAttachView view,
                            chat::ChatEvent event, std::shared_ptr<const FileSchemaField> field);

    RecordChatAttachPorts m_ports;
    Collection m_collection;
    QString m_recordUid;
};

} // namespace pellum::collection
