#pragma once

#include "core/async/Future.h"
#include "features/autopilot/state/AutopilotWatchPanelState.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::autopilot {

//! What the chat picker reads of the chat list.
struct ChatScopePickerPorts
{
    //! The visible chats in the chat list's order.
    std::function<Future<std::vector<QString>>()> roomIds;
    //! The chats among \a ids that the chat list knows, by id.
    std::function<Future<std::map<QString, PickedRoom>>(QSet<QString> ids)> fetchRooms;
    //! The confirm button's label for \a count chats picked.
    std::function<QString(int count)> confirmLabel;
};

//! \brief The chats a user picks from, paged 20 at a time as the list nears its end, each
//! tap ticking or unticking one; the ticks keep the order in which they were made.
//!
//! Its answer (`result`) is the chats picked, in pick order, once confirmed, or none when
//! it is dismissed or goes away unanswered. The chats picked at the start come first.
class ChatScopePicker : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the view that asks for chats")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY stateChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    //! A page could not be fetched: a row offers to try again.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)

public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, AvatarUrlRole, AvatarHeadersRole, PickedRole, OrderRole };
    static constexpr int kPageSize = 20;
    static constexpr double kLoadMoreDistance = 56;

    ChatScopePicker(ChatScopePickerPorts ports, QString title, std::vector<PickedRoom> initial,
                    QObject* parent = nullptr);
    ~ChatScopePicker() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString& title() const { return m_title; }
    QString confirmLabel() const;
    int pickedCount() const { return int(m_picked.size()); }
    bool loading() const { return m_loading; }
    bool hasMore() const { return !m_ids || m_offset < int(m_ids->size()); }
    bool loadFailed() const { return m_loadFailed; }
    const std::vector<PickedRoom>& picked() const { return m_picked; }
    const std::vector<PickedRoom>& rooms() const { return m_rooms; }
    //! The chats picked, or none when dismissed.
    Future<std::optional<std::vector<PickedRoom>>> result() const { return m_answer.future(); }

    //! Fetches the chat list's ids, then the first page.
    Q_INVOKABLE void start();
    Q_INVOKABLE void loadMore();
    //! The list scrolled: within 56 of its end the next page is fetched.
    Q_INVOKABLE void scrolled(double position, double maxExtent);
    Q_INVOKABLE void toggle(const QString& roomId);
    Q_INVOKABLE void retry();
    //! Answers the chats picked; nothing while none is.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void dismiss();

signals:
    void stateChanged();
    //! Answered, by confirm or dismissal.
    void finished();

private:
    Future<void> fetchIds();
    Future<void> fetchPage();
    int orderOf(const QString& roomId) const;
    void answer(std::optional<std::vector<PickedRoom>> picked);

    ChatScopePickerPorts m_ports;
    QString m_title;
    std::vector<PickedRoom> m_picked;
    std::optional<std::vector<QString>> m_ids;
    std::vector<PickedRoom> m_rooms;
    int m_offset = 0;
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_answered = false;
    Completer<std::optional<std::vector<PickedRoom>>> m_answer;
};

} // namespace pellum::autopilot
