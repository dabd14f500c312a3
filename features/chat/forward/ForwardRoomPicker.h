#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chatui {

//! What the room picker reads of the chat service.
struct ForwardRoomPorts
{
    //! The visible chats matching a text, in the chat list's order (all for a blank text).
    std::function<Future<std::vector<QString>>(const QString& query)> searchRoomIds;
    //! The visible chats among \a ids, by id.
    std::function<Future<std::map<QString, chat::ChatRoom>>(const QSet<QString>& ids)> fetchRoomsByIds;
};

//! \brief The searchable, paged list of chats that messages are forwarded to.
//!
//! Every change of the search text starts a search; each search and each page fetch
//! remembers the search it belongs to, so answers of older searches never reach the list.
//! Pages of 20 chats are fetched as the list nears its end; one chat at most is selected.
class ForwardRoomPicker : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool initialLoading READ initialLoading NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    //! Ids are left to fetch: the list ends with a spinner row.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool showsRecentHeading READ showsRecentHeading NOTIFY searchTextChanged)
    Q_PROPERTY(QString selectedRoomId READ selectedRoomId NOTIFY stateChanged)
    //! The page fetch failed: a row offers to try again.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)

public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, ColourSeedRole, SelectedRole };
    static constexpr int kPageSize = 20;
    static constexpr double kLoadMoreDistance = 56;

    explicit ForwardRoomPicker(ForwardRoomPorts ports, QObject* parent = nullptr);
    ~ForwardRoomPicker() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool initialLoading() const { return m_initialLoading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_offset < int(m_ids.size()); }
    bool showsRecentHeading() const { return m_searchText.trimmed().isEmpty(); }
    QString selectedRoomId() const { return m_selected.value_or(QString()); }
    bool loadFailed() const { return m_loadFailed; }
    const std::vector<chat::ChatRoom>& rooms() const { return m_rooms; }
    std::optional<chat::ChatRoom> selectedRoom() const;

    //! Starts the search of the current text.
    Q_INVOKABLE void search();
    Q_INVOKABLE void loadMore();
    //! The list scrolled: within 56 of its end the next page is fetched.
    Q_INVOKABLE void scrolled(double position, double maxExtent);
    //! Selects the chat, or clears the selection when it is the selected one.
    Q_INVOKABLE void toggle(const QString& roomId);
    Q_INVOKABLE void retry();

signals:
    void searchTextChanged();
    void stateChanged();

private:
    Future<void> runSearch();
    Future<void> runLoadMore();
    void changed();

    ForwardRoomPorts m_ports;
    QString m_searchText;
    std::vector<QString> m_ids;
    std::vector<chat::ChatRoom> m_rooms;
    int m_offset = 0;
    std::optional<QString> m_selected;
    bool m_initialLoading = true;
    bool m_loadingMore = false;
    bool m_loadFailed = false;
    int m_generation = 0;
};

} // namespace pellum::chatui
