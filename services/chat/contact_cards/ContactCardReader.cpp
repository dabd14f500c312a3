#include "services/chat/contact_cards/ContactCardReader.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/contact_cards/ChatMediaSource.h"
#include "services/chat/contact_cards/VCardParser.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/MxcUri.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

namespace pellum::chat {

namespace {

QStringList trimmedNonEmpty(const QStringList& values)
{
    QStringList out;
    for (const auto& value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            out.push_back(trimmed);
    }
    return out;
}

//! The cards \a read answers; none when its reader was destroyed first, since a read never
//! fails.
Future<ContactCards> noneOnceGone(Future<ContactCards> read)
{
    try {
        co_return co_await read;
    } catch (const async::OwnerGoneError&) {
        co_return std::nullopt;
    }
}

} // namespace

ContactCardReader::ContactCardReader(Dependencies dependencies)
    : lifecycle::Wipe("ContactCardReader"), m_deps(std::move(dependencies))
{
}

ContactCardReader::~ContactCardReader() = default;

void ContactCardReader::reset()
{
    if (m_deps.retire)
        m_deps.retire(this);
}

Future<void> ContactCardReader::onInitialize()
{
    co_return;
}

Future<void> ContactCardReader::onWipe()
{
    // Cards hold other people's names, numbers and addresses: they go with the user.
    ++m_generation;
    m_cache.clear();
    m_order.clear();
    m_reading.clear();
    co_return;
}

bool ContactCardReader::isCardMime(const std::optional<QString>& mimeType)
{
    return mimeType && (*mimeType == QLatin1String("text/vcard") || *mimeType == QLatin1String("text/x-vcard"));
}

bool ContactCardReader::isCard(const ChatEvent& event)
{
    if (event.contentType() != ChatContentType::file)
        return false;
    const auto& info = event.mediaInfo();
    if (!info)
        return false;
    if (isCardMime(info->mimetype()))
        return true;
    return info->fileName() && info->fileName()->toLower().endsWith(QLatin1String(".vcf"));
}

ContactCards ContactCardReader::parse(const QString& text)
{
    std::vector<ContactCard> cards;
    for (const auto& contact : parseVCards(text)) {
        ContactCard card;
        const QString name = contact.displayName.trimmed();
        if (!name.isEmpty())
            card.name = name;
        card.phones = trimmedNonEmpty(contact.phones);
        card.emails = trimmedNonEmpty(contact.emails);
        if (card.name || !card.phones.isEmpty() || !card.emails.isEmpty())
            cards.push_back(std::move(card));
    }
    if (cards.empty())
        return std::nullopt;
    return cards;
}

Future<ContactCards> ContactCardReader::read(const ChatEvent& event)
{
    const auto cached = m_cache.constFind(event.id());
    if (cached != m_cache.cend())
        return Future<ContactCards>::ready(*cached);
    const auto reading = m_reading.constFind(event.id());
    if (reading != m_reading.cend())
        return *reading;
    Future<ContactCards> started = noneOnceGone(readAndStore(event, m_generation));
    if (!started.isReady())
        m_reading.insert(event.id(), started);
    return started;
}

Future<void> ContactCardReader::readIn(const std::vector<ChatEvent>& events)
{
    std::vector<Future<ContactCards>> reads;
    QSet<QString> asked;
    for (const auto& event : events) {
        if (!isCard(event) || m_cache.contains(event.id()) || asked.contains(event.id()))
            continue;
        asked.insert(event.id());
        reads.push_back(read(event));
    }
    Future<std::vector<ContactCards>> all = async::whenAll(std::move(reads));
    co_await all;
}

ContactCards ContactCardReader::cached(const ChatEvent& event) const
{
    return m_cache.value(event.id());
}

Future<ContactCards> ContactCardReader::readAndStore(ChatEvent event, std::uint64_t generation)
{
    ContactCards cards;
    try {
        Future<ContactCards> downloaded =
            async::withTimeout(download(event), kReadLimit, "the contact card did not download in time");
        cards = co_await guarded(this, downloaded);
    } catch (...) {
        qCCritical(lcChatContactCards).noquote() << logging::text(
            "CONTACT CARDS: Could not read the card of " + event.id().toStdString(), std::current_exception());
    }
    if (generation != m_generation)
        co_return std::nullopt;
    store(event.id(), cards);
    m_reading.remove(event.id());
    co_return cards;
}

Future<ContactCards> ContactCardReader::download(ChatEvent event)
{
    ChatMediaSource* media = m_deps.media ? m_deps.media() : nullptr;
    if (!media || !event.mediaUrl() || !MxcUri::parse(*event.mediaUrl()))
        co_return std::nullopt;
    Future<std::optional<QString>> resolved = media->resolveChatMedia(event);
    const std::optional<QString> path = co_await resolved;
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        co_return std::nullopt;
    co_return parse(text);
}

void ContactCardReader::store(const QString& eventId, ContactCards cards)
{
    if (!m_cache.contains(eventId))
        m_order.push_back(eventId);
    m_cache.insert(eventId, std::move(cards));
    while (m_cache.size() > kCacheSize) {
        m_cache.remove(m_order.front());
        m_order.pop_front();
    }
}

} // namespace pellum::chat
