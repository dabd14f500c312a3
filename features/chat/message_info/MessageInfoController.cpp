/*
 * Builds the list of members who have read one message by comparing the message's server time with
 * pages of room members. start() settles the ports, counts the opening and asks for the first
 * page, and scrolled() asks for later ones. Both go through loadNextPage(), which lets one
 * readPage() run at a time. readPage() filters the members it gets, appends those that pass to
 * m_members and decides whether paging goes on. m_isLoadingPage and m_hasMore are the gate these
 * methods share.
 */
#include "features/chat/message_info/MessageInfoController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/utils/TextFormat.h"
#include "features/chat/presentation/ChatUsage.h"
#include "features/chat/presentation/RoomTileFormat.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"

#include <QtCore/QLocale>
#include <QtCore/QVariantMap>
#include <QtQml/QQmlEngine>

namespace pellum::chat {

namespace {

// Throws ArgumentError when either is unset; the constructor that takes ports lets it through,
// start() catches it.
void requireInfoPorts(const MessageInfoPorts& ports)
{
    requirePorts("MessageInfoController",
                 {{"messageTime", bool(ports.messageTime)}, {"seenByPage", bool(ports.seenByPage)}});
}

} // namespace

MessageInfoController::MessageInfoController(QObject* parent) : QAbstractListModel(parent), m_portsFromEngine(true)
{
}

MessageInfoController::MessageInfoController(MessageInfoPorts ports, QObject* parent)
    : QAbstractListModel(parent), m_ports(std::move(ports))
{
    requireInfoPorts(m_ports);
}

MessageInfoController::~MessageInfoController() = default;

bool MessageInfoController::hasSeen(const ChatRoomMember& member, const QDateTime& messageTime)
{
    // A private read time does not count, nor does a missing one. The bound is inclusive: a read
    // at exactly 12:00:00 covers a message of 12:00:00.
    return !member.lastReadIsPrivate() && member.lastReadTs() && *member.lastReadTs() >= messageTime;
}

QString MessageInfoController::readTimeText(const QDateTime& time, const QLocale& locale)
{
    // The month's words are English like the rest of the screen; the time of day follows the
    // locale's 12- or 24-hour clock, as everywhere in the chat.
    const QDateTime local = time.toLocalTime();
    // Both parts come from the local time because the UTC date can be a day off: 23:30 UTC on Jan
    // 7 is 01:30 on Jan 8 at UTC+2.
    return utils::TextFormat::timeOfDay(local.time(), locale) + QStringLiteral(", ")
           + QLocale(QLocale::English, QLocale::UnitedStates).toString(local.date(), QStringLiteral("MMM d"));
}

void MessageInfoController::start()
{
    if (m_started)
        return;
    // Set before the ports are checked, so a start that fails on them is not tried again.
    m_started = true;
    if (m_portsFromEngine) {
        // One that QML made knows its engine by now.
        if (const MessageInfoPorts* given = ui::QmlProgramObjects::providedPorts<MessageInfoController>(qmlEngine(this)))
            m_ports = *given;
        try {
            requireInfoPorts(m_ports);
        } catch (const ArgumentError&) {
            // Logged naming the ports; the list stays empty.
            return;
        }
    }
    // Reached only with the required ports in place, so a failed start is not counted.
    if (ChatUsage* usage = ChatUsage::of(this, m_ports.usage))
        usage->count(ChatUsageCount::seenByOpened);
    async::detach(loadNextPage(), "CHAT: seen-by page");
}

void MessageInfoController::scrolled(double position, double maxExtent, double viewport)
{
    if (!m_started || m_isLoadingPage || !m_hasMore)
        return;
    // With an extent of 2000 and a viewport of 600 this holds from position 1400 on. An extent no
    // larger than the viewport passes at position 0 already.
    if (position >= maxExtent - viewport)
        async::detach(loadNextPage(), "CHAT: seen-by page");
}

Future<void> MessageInfoController::loadNextPage()
{
    // A skipped call gets a finished future, even while another call's page is still on its way.
    if (m_isLoadingPage || !m_hasMore)
        return Future<void>::ready();
    // Set before the signal, since a handler may call back in here and must find the gate closed.
    m_isLoadingPage = true;
    emit changed();
    return readPage();
}

Future<void> MessageInfoController::readPage()
{
    MemberPage page;
    try {
        // Read once and kept, so every page is compared with the same moment. The ports are tested
        // again because scrolling can lead here after a start() that found one unset; the list
        // then simply ends.
        if (!m_messageTime && m_ports.messageTime) {
            Future<std::optional<QDateTime>> reading = m_ports.messageTime(m_roomId, m_eventId);
            std::optional<QDateTime> time = co_await guarded(this, reading);
            m_messageTime = std::move(time);
        }
        if (!m_messageTime) {
            // A message that is not in the store has no readers to list.
            m_hasMore = false;
            m_isLoadingPage = false;
            emit changed();
            co_return;
        }
        if (m_ports.seenByPage) {
            Future<MemberPage> reading = m_ports.seenByPage(m_roomId, count());
            page = co_await guarded(this, reading);
        }
    } catch (...) {
        // The loading row stays and no further page is read.
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT: a seen-by page could not be read", std::current_exception());
        // m_isLoadingPage is left true on purpose here: loadNextPage() and scrolled() both turn
        // back on it.
        co_return;
    }
    QList<ChatRoomMemberPtr> kept;
    // Null members are dropped here, which lets data() dereference its row unchecked.
    for (const auto& member : page.members)
        if (member && hasSeen(*member, *m_messageTime))
            kept.append(member);
    if (!kept.isEmpty()) {
        // The last row is inclusive: with 12 rows shown and 5 kept, rows 12 to 16 are announced.
        // An empty batch would put the last row before the first, hence the check above.
        beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(kept.size()) - 1);
        m_members.append(kept);
        endInsertRows();
    }
    // If 30 members come and 12 pass, the next page is asked at offset 12. A page that keeps none
    // ends the paging even when page.hasMore is true.
    m_hasMore = !kept.isEmpty() && page.hasMore;
    m_isLoadingPage = false;
    emit changed();
}

int MessageInfoController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MessageInfoController::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatRoomMember& member = *m_members.at(index.row());
    const auto name = member.displayName();
    switch (role) {
    case UserIdRole: return member.userId();
    case TitleRole: return name.value_or(member.userId());
    // Only a display name gives initials, although the title and the avatar key fall back to the
    // user ID.
    case InitialsNameRole: return name ? name->toUpper() : QStringLiteral("?");
    case AvatarKeyRole: return name.value_or(member.userId());
    case AvatarUrlRole:
    case AvatarHeadersRole: {
        const auto download = member.avatarUri(contextOrEmpty(m_ports.modelContext ? m_ports.modelContext() : nullptr));
        if (role == AvatarUrlRole)
            return RoomTileFormat::avatarUrl(download);
        return RoomTileFormat::avatarHeaders(download);
    }
    case TimeTextRole: return member.lastReadTs() ? readTimeText(*member.lastReadTs()) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> MessageInfoController::roleNames() const
{
    return {{UserIdRole, "userId"},         {TitleRole, "title"},
            {InitialsNameRole, "initialsName"}, {AvatarKeyRole, "avatarKey"},
            {AvatarUrlRole, "avatarUrl"},   {AvatarHeadersRole, "avatarHeaders"},
            {TimeTextRole, "timeText"}};
}

} // namespace pellum::chat
