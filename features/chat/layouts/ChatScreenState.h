#pragma once

#include "core/async/Future.h"
#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::chatui {

//! \brief The chat home's decisions: what the page shows while the chat list starts, the
//! list width on the wide shell, whether the open room is pushed as a page on the narrow
//! shell, and the open room as far as it has been read. One that QML makes reads the room
//! through the chat screens' environment its engine was given (`fetchRoom`).
class ChatScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(bool listInitialized READ listInitialized WRITE setListInitialized NOTIFY bodyChanged)
    Q_PROPERTY(bool listFailed READ listFailed WRITE setListFailed NOTIFY bodyChanged)
    //! The linked accounts; below 0 while they are not known.
    Q_PROPERTY(int accountCount READ accountCount WRITE setAccountCount NOTIFY bodyChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY listWidthChanged)
    Q_PROPERTY(bool narrow READ narrow WRITE setNarrow NOTIFY pageChanged)
    Q_PROPERTY(bool chatRouteVisible READ chatRouteVisible NOTIFY pageChanged)
    Q_PROPERTY(bool showsRoomPage READ showsRoomPage NOTIFY pageChanged)
    Q_PROPERTY(QString selectedRoomName READ selectedRoomName NOTIFY selectedRoomChanged)
    Q_PROPERTY(bool hasSelectedRoom READ hasSelectedRoom NOTIFY selectedRoomChanged)

public:
    enum Body { Skeleton, Layout, Welcome };
    Q_ENUM(Body)

    static constexpr double kListWidthStart = 250;
    static constexpr double kListWidthMin = 200;
    static constexpr double kListWidthMax = 500;

    using RoomReader = std::function<Future<std::optional<chat::ChatRoom>>(QString roomId)>;
    using Ports = ChatFeatureEnvironment;

    explicit ChatScreenState(QObject* parent = nullptr);
    ChatScreenState(RoomReader reader, QObject* parent = nullptr);
    ~ChatScreenState() override;

    QString roomId() const { return m_roomId; }
    //! A new route: a room passed along with the navigation is taken as it is; without one
    //! the room is read, and a read that ends after the route moved on is dropped.
    void setRoute(const QString& roomId, std::optional<chat::ChatRoom> room);
    void setRoomId(const QString& roomId) { setRoute(roomId, std::nullopt); }
    bool listInitialized() const { return m_listInitialized; }
    void setListInitialized(bool value);
    bool listFailed() const { return m_listFailed; }
    void setListFailed(bool value);
    int accountCount() const { return m_accountCount; }
    void setAccountCount(int value);
    Body body() const;
    double listWidth() const { return m_listWidth; }
    //! One drag step of the divider.
    Q_INVOKABLE void dragDivider(double dx);
    bool narrow() const { return m_narrow; }
    void setNarrow(bool value);
    bool chatRouteVisible() const { return m_chatRouteVisible; }
    //! The router's location changed.
    Q_INVOKABLE void onLocationChanged(const QString& location);
    bool showsRoomPage() const { return m_narrow && !m_roomId.isEmpty() && m_chatRouteVisible; }
    const std::optional<chat::ChatRoom>& selectedRoom() const { return m_selectedRoom; }
    bool hasSelectedRoom() const { return m_selectedRoom.has_value(); }
    QString selectedRoomName() const;
    //! Where popping the pushed room page goes.
    Q_INVOKABLE QString poppedLocation() const { return QStringLiteral("/home/chat"); }

signals:
    void roomIdChanged();
    void bodyChanged();
    void listWidthChanged();
    void pageChanged();
    void selectedRoomChanged();

private:
    Future<void> loadSelectedRoom(QString roomId);
    const RoomReader& reader();

    RoomReader m_reader;
    bool m_readerFromEngine = false;
    QString m_roomId;
    bool m_listInitialized = false;
    bool m_listFailed = false;
    int m_accountCount = -1;
    double m_listWidth = kListWidthStart;
    bool m_narrow = false;
    bool m_chatRouteVisible = true;
    std::optional<chat::ChatRoom> m_selectedRoom;
};

} // namespace pellum::chatui
