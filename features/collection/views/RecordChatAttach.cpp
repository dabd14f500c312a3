/*
 * Puts the attachment of a chat message into a file field of a record. `fieldsFor` and
 * `unsupportedReason` answer what the message fits, both by way of `typeOf`; `attach` then hands
 * copies of the members to the coroutine `run`. That one confirms a replacement, downloads, opens
 * and copies the file, builds the new record and saves it, in this order. The record is read
 * twice: the first reading serves the confirmation, the second, taken after the slow steps, is
 * what the edit is built on. A step that fails throws, and a single handler logs it and answers
 * false.
 */
#include "features/collection/views/RecordChatAttach.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <algorithm>
#include <utility>

namespace pellum::collection {

namespace record_chat_attach {

// Counts UTF-16 units of the name part alone. With a UUID of 36 characters and the dash in front,
// a copy's full name can reach 157.
constexpr qsizetype kMaxNameLength = 120;

QString describe(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

// Without a text function the key itself is shown, so callers need not check whether `view.text`
// is set.
QString textOf(const RecordChatAttachView& view, const QString& key, const QStringList& args = {})
{
    return view.text ? view.text(key, args) : key;
}

} // namespace record_chat_attach

RecordChatAttach::RecordChatAttach(RecordChatAttachPorts ports, Collection collection, QString recordUid)
    : m_ports(std::move(ports)), m_collection(std::move(collection)), m_recordUid(std::move(recordUid))
{
}

std::optional<files::FileType> RecordChatAttach::typeOfFile(const chat::ChatMediaInfo* info)
{
    // Parameters are cut off and case is dropped: "Image/PNG; name=x" is compared as "image/png".
    // A missing info or type becomes an empty string, which matches none of the prefixes below.
    const QString mime = info && info->mimetype() ? info->mimetype()->section(QLatin1Char(';'), 0, 0).trimmed().toLower()
                                                  : QString();
    // Has to come before the fallback at the end, which would otherwise take a contact card for a
    // document.
    if (chat::ContactCardReader::isCardMime(std::optional<QString>(mime)))
        return std::nullopt;
    if (mime.startsWith(QLatin1String("image/")))
        return files::FileType::image;
    if (mime.startsWith(QLatin1String("video/")))
        return files::FileType::video;
    if (mime.startsWith(QLatin1String("audio/")))
        return files::FileType::audio;
    return files::FileType::document;
}

std::optional<files::FileType> RecordChatAttach::typeOf(const chat::ChatEvent& event)
{
    // Without a media address there is nothing to download, so the content type is not even looked
    // at.
    if (!event.mediaUrl() || event.mediaUrl()->isEmpty())
        return std::nullopt;
    switch (event.contentType()) {
    case chat::ChatContentType::image: return files::FileType::image;
    case chat::ChatContentType::video: return files::FileType::video;
    case chat::ChatContentType::audio: return files::FileType::audio;
    // A file message can carry any kind of content, so its MIME type decides, and the answer may
    // still be none.
    case chat::ChatContentType::file: return typeOfFile(event.mediaInfo().get());
    default: return std::nullopt;
    }
}

std::vector<std::shared_ptr<const FileSchemaField>> RecordChatAttach::fieldsFor(const chat::ChatEvent& event) const
{
    std::vector<std::shared_ptr<const FileSchemaField>> fields;
    const std::optional<files::FileType> kind = typeOf(event);
    if (!kind)
        return fields;
    // The cast drops fields that hold no files, and a field of type `other` takes every kind: a
    // video message yields the video fields and the `other` fields, not the image ones. The
    // returned pointers share ownership with the collection's fields.
    for (const SchemaFieldPtr& field : m_collection.fields())
        if (auto file = std::dynamic_pointer_cast<const FileSchemaField>(field))
            if (file->fileType() == files::FileType::other || file->fileType() == *kind)
                fields.push_back(std::move(file));
    return fields;
}

QString RecordChatAttach::unsupportedReason(const RecordChatAttachView& view, const chat::ChatEvent& event)
{
    QString kind;
    // A message without a kind, a contact card for example, is worded as a document.
    switch (typeOf(event).value_or(files::FileType::document)) {
    case files::FileType::image: kind = QStringLiteral("collections.record_chats.attach_kind.image"); break;
    case files::FileType::video: kind = QStringLiteral("collections.record_chats.attach_kind.video"); break;
    case files::FileType::audio: kind = QStringLiteral("collections.record_chats.attach_kind.audio"); break;
    default: kind = QStringLiteral("collections.record_chats.attach_kind.document"); break;
    }
    // The kind is translated first and then fills the placeholder of the outer sentence.
    return record_chat_attach::textOf(view, QStringLiteral("collections.record_chats.attach_unsupported"),
                                      {record_chat_attach::textOf(view, kind)});
}

std::shared_ptr<const FileValue> RecordChatAttach::valueOf(const Record& record, const FileSchemaField& field)
{
    // Both the field uid and the value's type must match; a value of another type under the same
    // uid is passed over and the search goes on.
    for (const FieldValuePtr& value : record.values())
        if (value->fieldUid() == field.uid())
            if (auto file = std::dynamic_pointer_cast<const FileValue>(value))
                return file;
    return nullptr;
}

Record RecordChatAttach::withAttached(const Record& record, std::shared_ptr<const FileValue> value,
                                      std::vector<RecordChat> chats)
{
    Record::Make make = record.data();
    // Matches by field uid alone, unlike `valueOf`, so a value of another type under that uid is
    // replaced instead of leaving two values for one field. `value` must not be null.
    const auto same = std::find_if(make.values.begin(), make.values.end(),
                                   [&value](const FieldValuePtr& held) { return held->fieldUid() == value->fieldUid(); });
    if (same != make.values.end())
        *same = std::move(value);
    else
        make.values.push_back(std::move(value));
    make.chats = std::move(chats);
    return Record::make(std::move(make));
}

QString RecordChatAttach::copyName(const QString& uuid, const QString& name)
{
    // The name comes from the chat message, which its sender wrote: only its last segment
    // is used, so the copy stays in the temporary folder.
    QString base = name;
    // Both separators count on every platform. A missing one gives -1, so the larger index is the
    // last separator of either sort. A name that ends in a separator becomes empty here and ends
    // up as "attachment".
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        base = base.mid(slash + 1);
    // Format characters include the marks that reverse text direction, which can make a name read
    // differently from what it is.
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    base = base.trimmed();
    if (base.size() > record_chat_attach::kMaxNameLength) {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        // An extension of up to 10 characters, dot included, survives the cut: a name of 200
        // characters ending in ".jpeg" keeps its first 115 and the extension, 120 in all. A dot at
        // the very start does not begin an extension.
        const QString extension = dot > 0 && base.size() - dot <= 10 ? base.mid(dot) : QString();
        base = base.left(record_chat_attach::kMaxNameLength - extension.size()) + extension;
    }
    // Checked after trimming, so a name of blanks or of dots with blanks around them is caught
    // too.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("attachment");
    return uuid + QLatin1Char('-') + base;
}

Future<bool> RecordChatAttach::attach(RecordChatAttachView view, chat::ChatEvent event,
                                      std::shared_ptr<const FileSchemaField> field) const
{
    // `run` is static and takes its arguments by value, so the coroutine owns them in its frame
    // and does not touch this object once it is waiting.
    return run(m_ports, m_recordUid, std::move(view), std::move(event), std::move(field));
}

Future<bool> RecordChatAttach::run(RecordChatAttachPorts ports, QString recordUid, RecordChatAttachView view,
                                   chat::ChatEvent event, std::shared_ptr<const FileSchemaField> field)
{
    // Refers to `view` in the coroutine's own frame, which lives until the end of `run`. A view
    // without a `shown` function counts as shown.
    const auto shown = [&view] { return !view.shown || view.shown(); };
    try {
        if (!field)
            throw StateError("no field to attach to");
        Future<std::optional<Record>> first = ports.visible(recordUid);
        const std::optional<Record> before = co_await first;
        if (!before)
            throw StateError(("record " + recordUid + " is not visible").toStdString());

        // Asked before the download, so a refusal costs no transfer. Fields that take several
        // files, and empty ones, have nothing to replace and skip this.
        if (!field->multiple()) {
            const std::shared_ptr<const FileValue> held = valueOf(*before, *field);
            if (held && !held->files().empty()) {
                // With the view gone nobody can answer, so the attach ends quietly and the held
                // file stays.
                if (!shown())
                    co_return false;
                const QString title = record_chat_attach::textOf(
                    view, QStringLiteral("collections.record_chats.attach_replace_title"), {field->name()});
                const QString message = record_chat_attach::textOf(
                    view, QStringLiteral("collections.record_chats.attach_replace_message"), {field->name()});
                const QString confirmLabel =
                    record_chat_attach::textOf(view, QStringLiteral("collections.record_chats.attach_replace"));
                // A view that offers no confirmation counts as a refusal.
                Future<bool> asked = view.confirm ? view.confirm(title, message, confirmLabel) : Future<bool>::ready(false);
                const bool confirmed = co_await asked;
                // A refusal is no failure: nothing is logged or shown.
                if (!confirmed)
                    co_return false;
            }
        }

        Future<std::optional<QString>> downloading = ports.download(event);
        const std::optional<QString> path = co_await downloading;
        if (!path)
            throw StateError(("download of " + event.id() + " failed").toStdString());
        // A path alone does not prove a download. An empty path, something other than a regular
        // file and a file of zero bytes are all treated as failed.
        if (path->isEmpty() || !QFileInfo(*path).isFile() || QFileInfo(*path).size() == 0)
            throw StateError(("download of " + event.id() + " left no file").toStdString());
        const QString name = files::MatrixFile::fromChatEvent(event).name();
        Future<std::shared_ptr<files::AppFile>> opening = ports.openFile(*path, name);
        const std::shared_ptr<files::AppFile> local = co_await opening;
        if (!local)
            throw StateError(("download of " + event.id() + " left no file").toStdString());
        // The field was offered by what the message claims to be; this compares the kind of the
        // file as opened. A message sent as an image whose file turns out to be a document is
        // refused by an image field.
        if (field->fileType() != files::FileType::other && local->kind() != field->fileType())
            throw StateError((event.id() + " is " + files::fileTypeName(local->kind()) + ", " + field->uid() + " takes " +
                              files::fileTypeName(field->fileType()))
                                 .toStdString());

        Future<QString> folder = ports.temporaryFolder();
        const QString temporary = co_await folder;
        const QString uuid = ports.newUuid ? ports.newUuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString target = QDir(temporary).filePath(copyName(uuid, local->name()));
        // Holds the result of `copyName` to its promise: the target's parent must be the temporary
        // folder itself.
        if (QFileInfo(target).absolutePath() != QDir(temporary).absolutePath())
            throw StateError("the copy would leave the temporary folder");
        Future<std::shared_ptr<files::AppFile>> copying = ports.copy(local, target);
        const std::shared_ptr<files::AppFile> copy = co_await copying;
        if (!copy)
            throw StateError("the copy of " + event.id().toStdString() + " failed");

        // The confirmation, download and copy may have taken long, and the record can have changed
        // or gone since. Building on `before` would write outdated content back.
        Future<std::optional<Record>> second = ports.visible(recordUid);
        const std::optional<Record> record = co_await second;
        if (!record)
            throw StateError(("record " + recordUid + " went away").toStdString());

        std::shared_ptr<const FileValue> value = valueOf(*record, *field);
        // The field has no value yet, so one without files is started for this record.
        if (!value)
            value = std::make_shared<FileValue>(FieldValue::fresh(field, record->uid()), std::vector<files::RemoteFile>{});
        // `remove` and `add` each answer a value that is assigned back, since the pointer is to
        // const. The old file goes first, so the one-file field has room for the new one.
        if (!field->multiple() && !value->files().empty())
            value = value->remove(value->files().front());
        value = value->add(*copy, *record);

        // Member and time are optional ports: without a member the uid stays empty, and without
        // `now` the system's clock helper is used.
        RecordChat link;
        link.roomId = event.roomId();
        link.eventId = event.id();
        link.teamMemberUid = ports.teamMemberUid ? ports.teamMemberUid().value_or(QString()) : QString();
        link.createdAt = ports.now ? ports.now() : utils::nowInstant();
        std::vector<RecordChat> chats = mergeRecordChats(record->chats(), {link});

        Record next = withAttached(*record, value, std::move(chats));
        // These names must cover exactly what `withAttached` changed: the value of this field and
        // the chats. A further change to the record would have to be named here as well.
        Future<Record> saving = ports.save(std::move(next), {field->uid(), QStringLiteral("__chats")});
        // Waiting here makes true mean that the save has finished; a failed save throws into the
        // handler below.
        co_await saving;
        co_return true;
    } catch (...) {
        // C++ allows no `co_await` inside a handler, so logging and showing the message are plain
        // calls. The log entry is written even when the view is gone.
        qCWarning(lcCollectionScreens).noquote() << "RecordChatAttach: attaching " + event.id() + " to " + recordUid +
                                                        " failed: " +
                                                        record_chat_attach::describe(std::current_exception());
        if (shown() && view.showError)
            view.showError(record_chat_attach::textOf(view, QStringLiteral("collections.record_chats.attach_failed")));
    }
    // Reached through the handler alone, as the other paths return inside the try block.
    co_return false;
}

} // namespace pellum::collection
