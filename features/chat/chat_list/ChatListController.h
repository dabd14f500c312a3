#pragma once

#include "core/async/Future.h"
#include "features/chat/chat_list/ChatListPorts.h"
#include "features/chat/chat_list/ChatListWindow.h"
#include "features/chat/chat_list/RoomLruCache.h"
#include "features/chat/presentation/RoomTileFormat.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief The state behind the chat list: the ordered ids of every visible room, with full
//! rooms read only for the rows around the part of the list on screen.
//!
//! The view reports its viewport height and the rows on screen; the controller reads those
//! rooms plus a margin that grows in the direction of scrolling, keeps them in a cache of
//! 300 (never evicting the current window), re-reads changed rooms when the chat service
//! reports them (merged over 80 ms), and applies at most one window change per 150 ms, the
//! newest one last. A changed room redraws only its own row.
//!
//! The start follows the once-only contract: concurrent starts share one run, a failed run
//! stores its error and lets the next start try again. Every asynchronous step checks after
//! each wait whether the controller was disposed (or destroyed) and then stops without
//! touching anything.
class ChatListController : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY initializedChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QVariantList networkCards READ networkCards NOTIFY networkCardsChanged)
    Q_PROPERTY(QString emptyTextKey READ emptyTextKey NOTIFY networkCardsChanged)
    Q_PROPERTY(double viewportHeight READ viewportHeight NOTIFY viewportHeightChanged)
    //! The list's scroll offset, kept here so that it survives the list being built again.
    Q_PROPERTY(double scrollOffset MEMBER m_scrollOffset NOTIFY scrollOffsetChanged)

public:
    enum Role {
        RoomIdRole = Qt::UserRole + 1,
        LoadedRole,
        TitleRole,
        AvatarKeyRole,
        AvatarUrlRole,
        AvatarHeadersRole,
        TimeTextRole,
        StatusMarkRole,
        PreviewLeadRole,
        PreviewIconRole,
        PreviewTextRole,
        PreviewTrailRole,
        UnreadTextRole,
    };
    Q_ENUM(Role)

    static constexpr int kFirstRows = 20;
    static constexpr std::chrono::milliseconds kThrottle{150};
    static constexpr std::chrono::milliseconds kDebounce{80};

    using Ports = ChatListPorts;

    //! For QML: at its first start it takes the ports its engine was given
    //! (`ui::QmlProgramObjects::providePorts`); a required one left unset (see ChatListPorts)
    //! fails that start with an ArgumentError naming it (hasError).
    explicit ChatListController(QObject* parent = nullptr);
    //! ArgumentError when a required port (see ChatListPorts) is unset.
    ChatListController(ChatListPorts ports, QObject* parent = nullptr);
    ~ChatListController() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int length() const { return static_cast<int>(m_roomIds.size()); }
    const std::vector<QString>& roomIds() const { return m_roomIds; }
    //! The room id of \a row; none outside the list.
    std::optional<QString> idAt(int row) const;
    //! The hydrated room of \a row, marked most recently used; null when the row is outside
    //! the list or its room is not read yet.
    const ChatRoom* roomAt(int row) const;
    bool hasError() const { return m_error != nullptr; }
    std::exception_ptr error() const { return m_error; }
    //! The accounts of the WhatsApp network; none until the first check.
    const std::optional<std::vector<ChatListAccount>>& bridges() const { return m_bridges; }
    //! The cards of the accounts that are busy or disconnected, as `ChatNetworkCard`s.
    QVariantList networkCards() const;
    //! The text key of the empty list: chats on the way while an import runs or the first
    //! rooms have not arrived, else no messages yet.
    QString emptyTextKey() const;
    double viewportHeight() const { return m_viewportHeight; }
    double lastHydratedHeight() const { return m_lastHydratedHeight; }
    std::optional<RowWindow> lastWindow() const { return m_lastWindow; }
    double velocity() const { return m_velocity.rowsPerSecond(); }
    const RoomLruCache& cache() const { return m_cache; }
    bool isDisposed() const { return m_disposed; }
    bool isInitialized() const;

    //! The once-only start; fails with the start's error.
    Future<void> initialize();

    //! Starts the controller without waiting; a second call does nothing unless the first
    //! start failed.
    Q_INVOKABLE void start();
    //! The view reports the rows now on screen.
    Q_INVOKABLE void onWindowChanged(int start, int end);
    //! The view reports its viewport height after a layout.
    Future<void> updateViewportHeight(double height);
    Q_INVOKABLE void reportViewportHeight(double height);
    //! The view reports its scroll offset and viewport height: the window of those rows.
    Q_INVOKABLE void reportScroll(double offset, double height);
    //! A row was tapped: remembered as a chat opened from the list, then the room opens.
    Q_INVOKABLE void openRoom(const QString& roomId);
    Q_INVOKABLE void openContactPicker();
    Q_INVOKABLE void openNetworkOnboarding();
    //! Opens the chat search; \a byPull when a pull on the list revealed it.
    Q_INVOKABLE void openSearch(bool byPull);
    Q_INVOKABLE void dispose();

signals:
    void lengthChanged();
    void initializedChanged();
    void errorChanged();
    void networkCardsChanged();
    void viewportHeightChanged();
    void scrollOffsetChanged();
    //! The row set or the hydrated rooms changed.
    void changed();

private:
    class Start;

    Future<void> onInitialize();
    void onInitializeError(std::exception_ptr error);
    Future<bool> hydrate(RowWindow window);
    Future<void> hydrateAndNotify(RowWindow window);
    Future<void> backgroundStart();
    void onRoomsUpdated(const QStringList& ids);
    Future<void> reload(QSet<QString> ids);
    void checkBridgeState();
    void applyRoomIds(std::vector<QString> ids);
    RowWindow resolvedWindow() const;
    std::shared_ptr<const ChatModelContext> modelContext() const;
    void onRoomChanged(const QString& id);
    void endThrottle();
    void notify();
    Future<void> runSearch(bool byPull);
    Future<void> runOnboarding();

    ChatListPorts m_ports;
    //! Made by QML: the ports come from its engine at the first start and are checked then.
    bool m_portsFromEngine = false;
    bool m_portsChecked = true;
    std::shared_ptr<Start> m_start;
    std::vector<QString> m_roomIds;
    QHash<QString, int> m_rows;
    mutable RoomLruCache m_cache;
    std::exception_ptr m_error;
    std::optional<std::vector<ChatListAccount>> m_bridges;
    std::optional<RowWindow> m_lastWindow;
    std::optional<RowWindow> m_pendingWindow;
    bool m_throttling = false;
    std::uint64_t m_debounceTicket = 0;
    //! The preview line of each hydrated room, built when its room value changes.
    QHash<QString, RoomPreview> m_previews;
    QSet<QString> m_changedRoomIds;
    QSet<QString> m_inFlight;
    double m_viewportHeight = 0;
    double m_scrollOffset = 0;
    double m_lastHydratedHeight = 0;
    ScrollVelocity m_velocity;
    bool m_disposed = false;
    //! Cleared on disposal and destruction; suspended steps and timers check it.
};

} // namespace pellum::chat
