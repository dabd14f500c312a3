/*
 * Loads a shared vCard into memory, takes a name from it and writes the same bytes to a file the
 * user picks. setEvent() either calls load() or waits for a tap that does; load() runs fetch() and
 * stores the bytes and the name. save() hands those bytes to write(). fetch() and write() are
 * coroutines whose exceptions arrive as failed futures, which load() and save() turn into the
 * error flag or the saveFailed() signal.
 */
#include "features/chat/message_views/ContactCardState.h"

#include "core/errors/Errors.h"
#include "features/chat/message_views/MediaBubbleRules.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "features/chat/presentation/ChatTexts.h"
#include "services/chat/contact_cards/VCardParser.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/files/service/FileDialogs.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>

namespace pellum::chatui {

ContactCardState::ContactCardState(QObject* parent) : QObject(parent) {}

ContactCardState::ContactCardState(MessageMediaAccess media, const chat::ChatTexts& texts, QObject* parent)
    : QObject(parent), m_media(MessageMediaAccess::orWithoutStore(std::move(media))), m_texts(&texts)
{
}

const chat::ChatTexts& ContactCardState::texts() const
{
    return chat::ChatTexts::of(*this, m_texts);
}

ContactCardState::~ContactCardState() = default;

void ContactCardState::setMessage(const MessageItem& message)
{
    m_message = message;
    if (message.isValid())
        setEvent(message.item().events().front());
}

void ContactCardState::setEvent(const chat::ChatEvent& event)
{
    // A view fetches its card once; a new view of the same message fetches it again.
    if (m_event && m_event->id() == event.id()) {
        // The newer copy is kept for a later load(), but what was already fetched stays.
        m_event = event;
        return;
    }
    m_event = event;
    const auto& info = event.mediaInfo();
    // Stays empty when the event has no media info or the info has no size; cardFetch() decides
    // that case too.
    const auto size = info ? info->size() : std::nullopt;
    if (MediaBubbleRules::cardFetch(size) == MediaBubbleRules::CardFetch::automatic) {
        load();
    } else {
        m_needsTap = true;
        emit changed();
    }
}

QString ContactCardState::face() const
{
    // Loading comes first because a reload keeps the earlier name, which would otherwise still
    // show the card. "failed" also covers a file that was read but held no contact.
    if (m_loading)
        return QStringLiteral("loading");
    if (m_needsTap)
        return QStringLiteral("tap");
    if (!m_error && m_contactName)
        return QStringLiteral("card");
    return QStringLiteral("failed");
}

QString ContactCardState::displayName() const
{
    // A name of blanks only counts as none. save() builds the file name from this result as well.
    if (m_contactName && !m_contactName->trimmed().isEmpty())
        return m_contactName->trimmed();
    return texts().t(QStringLiteral("chat.contact_card"));
}

std::optional<QString> ContactCardState::firstContactName(const QByteArray& bytes)
{
    // fromUtf8 replaces malformed sequences with U+FFFD instead of failing.
    const auto contacts = chat::parseVCards(QString::fromUtf8(bytes));
    if (contacts.empty())
        return std::nullopt;
    return contacts.front().displayName;
}

void ContactCardState::load()
{
    // One fetch at a time: a second tap while loading does nothing.
    if (m_loading || !m_event)
        return;
    m_needsTap = false;
    m_loading = true;
    m_error = false;
    emit changed();
    const Future<QByteArray> read = fetch(*m_event);
    // The callback holds the future to read its result, and the QPointer tells whether the view
    // still exists when it arrives.
    read.onComplete([this, self = QPointer<ContactCardState>(this), read]() {
        if (!self)
            return;
        m_loading = false;
        if (read.hasError()) {
            m_error = true;
        } else {
            // The bytes are stored before the name is looked for, so they are kept even when no
            // contact is found in them.
            m_bytes = read.result();
            m_contactName = firstContactName(m_bytes);
        }
        emit changed();
    });
}

// Takes the event by value because the coroutine suspends, and setEvent() may replace m_event
// meanwhile.
Future<QByteArray> ContactCardState::fetch(chat::ChatEvent event)
{
    if (!event.mediaUrl() || event.mediaUrl()->isEmpty())
        throw RecoverableError("No media URI found");
    Future<std::optional<QString>> resolving = media().resolve(event);
    const std::optional<QString> path = co_await resolving;
    if (!path || path->isEmpty())
        throw RecoverableError("Failed to download vCard");
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw RecoverableError("Failed to download vCard");
    // Read one byte past the limit to tell a card of exactly the limit from a larger file.
    const QByteArray bytes = file.read(MediaBubbleRules::kCardAutoLimit + 1);
    // The reported size only decided whether to fetch unasked; this checks what was really read.
    if (bytes.size() > MediaBubbleRules::kCardAutoLimit)
        throw RecoverableError("vCard too large");
    if (bytes.isEmpty())
        throw RecoverableError("Empty vCard data");
    co_return bytes;
}

void ContactCardState::save()
{
    if (m_saving)
        return;
    m_saving = true;
    emit changed();
    // Bytes and name are copied into the coroutine, so a card that changes while the dialog is
    // open does not alter this save.
    const Future<bool> done = write(m_bytes, MediaBubbleRules::contactSaveName(displayName()));
    done.onComplete([this, self = QPointer<ContactCardState>(this), done]() {
        if (!self)
            return;
        // There are three outcomes: an error, a written file, and false when no target was chosen,
        // which emits neither signal.
        if (done.hasError())
            emit saveFailed();
        else if (done.result())
            emit saved();
        m_saving = false;
        emit changed();
    });
}

Future<bool> ContactCardState::write(QByteArray bytes, QString name)
{
    // Checked before the dialog opens, so the user is not asked for a place for nothing.
    if (bytes.isEmpty())
        throw RecoverableError("Empty vCard data");
    Future<std::optional<QString>> asking = media().saveDialogs().saveFile(name);
    const std::optional<QString> target = co_await asking;
    if (!target)
        co_return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
    // fails, an existing file at the target keeps its contents.
    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw RecoverableError("Could not write the contact card");
    co_return true;
}

} // namespace pellum::chatui
