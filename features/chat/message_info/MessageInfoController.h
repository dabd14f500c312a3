#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoomMember.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::chat {

class ChatUsage;
struct MemberPage;

//! \brief What the seen-by list needs of the chat service. Tests give fakes. Both ports are
//! required: a list given ports without one fails at construction (ArgumentError), one that
//! QML made fails its start (see MessageInfoController).
struct MessageInfoPorts
{
    //! The server time of the message; none when it is not in the store.
    std::function<Future<std::optional<QDateTime>>(QString roomId, QString eventId)> messageTime;
    //! One page of the room's readers at \a offset (at most 30, readers first).
    std::function<Future<MemberPage>(QString roomId, int offset)> seenByPage;
    //! What the rows read of the session (the avatars' downloads). Unset: the empty context
    //! (no avatars).
    std::function<std::shared_ptr<const ChatModelContext>()> modelContext;
    //! Where the opening is counted; not owned. Unset: the counters the engine of a list that
    //! QML made was given (none: it is not counted).
    ChatUsage* usage = nullptr;
};

//! \brief Who has seen one message: the members whose public read receipt is at or after
//! the message's server time, latest reader first, read page by page. A list model.
//!
//! A page is asked at the offset of the members shown, not of the rows read: the store
//! lists the readers first, so paging ends at the first page that yields no reader. One
//! page at a time; a failed read leaves the loading row and reads no further page. Once
//! `hasMore` is false it stays false.
class MessageInfoController : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId MEMBER m_roomId NOTIFY roomIdChanged)
    Q_PROPERTY(QString eventId MEMBER m_eventId NOTIFY eventIdChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool isLoadingPage READ isLoadingPage NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        TitleRole,
        InitialsNameRole,
        AvatarKeyRole,
        AvatarUrlRole,
        AvatarHeadersRole,
        TimeTextRole,
    };
    Q_ENUM(Role)

    using Ports = MessageInfoPorts;

    //! For QML: at its start it takes the ports its engine was given
    //! (`ui::QmlProgramObjects::providePorts`); with a required one unset the start logs an
    //! error naming it and reads nothing.
    explicit MessageInfoController(QObject* parent = nullptr);
    //! ArgumentError when a required port is unset.
    MessageInfoController(MessageInfoPorts ports, QObject* parent = nullptr);
    ~MessageInfoController() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool hasMore() const { return m_hasMore; }
    bool isLoadingPage() const { return m_isLoadingPage; }
    int count() const { return static_cast<int>(m_members.size()); }
    const QList<ChatRoomMemberPtr>& members() const { return m_members; }

    //! Counts the opening and reads the first page; once only.
    Q_INVOKABLE void start();
    //! Reads the next page unless one is loading or none is left; completes when it is in.
    Future<void> loadNextPage();
    //! The list moved: reads the next page once \a position reaches \a maxExtent less one
    //! \a viewport.
    Q_INVOKABLE void scrolled(double position, double maxExtent, double viewport);

    //! A member's public read at or after \a messageTime.
    static bool hasSeen(const ChatRoomMember& member, const QDateTime& messageTime);
    //! \a time in local time: the time of day as \a locale writes it, ", " and "MMM d" in
    //! English ("3:05 PM, Jan 7", or "15:05, Jan 7" in a 24-hour locale).
    static QString readTimeText(const QDateTime& time, const QLocale& locale = QLocale());

signals:
    void changed();
    void roomIdChanged();
    void eventIdChanged();

private:
    Future<void> readPage();

    MessageInfoPorts m_ports;
    //! Made by QML: the ports come from its engine at the start.
    bool m_portsFromEngine = false;
    QString m_roomId;
    QString m_eventId;
    std::optional<QDateTime> m_messageTime;
    QList<ChatRoomMemberPtr> m_members;
    bool m_hasMore = true;
    bool m_isLoadingPage = false;
    bool m_started = false;
};

} // namespace pellum::chat
