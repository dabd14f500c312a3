#pragma once

#include "core/async/Future.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqml.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatRoomMember;
struct MemberPage;
} // namespace pellum::chat

namespace pellum::chatui {

class ChatComposerController;

//! \brief The room members offered while a mention is typed: the chat service's member
//! search for the query, page by page, with a highlighted row the composer's keys move and
//! confirm.
//!
//! The signed-in user and service members are never offered, and a member that a later
//! page repeats is shown once. Every search has a number; an answer (first page or a
//! further one) that belongs to an older search, or that arrives after the list went
//! away, is dropped. While it lives the list registers its keys with its controller, so
//! Up, Down and Enter reach it even while it has no rows.
class ChatMentionAutocomplete : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("features/chat/composer/ChatComposerController.h")
    Q_PROPERTY(pellum::chatui::ChatComposerController* controller READ controller WRITE setController NOTIFY
                   controllerChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    //! The first page of the current query is being fetched.
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    //! The last page said more rows follow: the list ends with a progress row.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(int highlight READ highlight NOTIFY highlightChanged)

public:
    //! What the list reads of the chat service; unset: the controller's service.
    struct Ports
    {
        std::function<Future<chat::MemberPage>(QString query, QString roomId, int offset)> searchMembers;
        std::function<std::optional<QString>()> userId;
        //! What the rows read of the session (the avatars' downloads). Unset: the empty
        //! context (no avatars).
        std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
    };

    enum Role {
        UserIdRole = Qt::UserRole + 1,
        NameRole,
        InitialsNameRole,
        AvatarKeyRole,
        AvatarUrlRole,
        AvatarHeadersRole,
        HighlightedRole
    };
    //! The next page is fetched once the list is scrolled this close to its end.
    static constexpr double kLoadMoreDistance = 40;

    explicit ChatMentionAutocomplete(QObject* parent = nullptr);
    explicit ChatMentionAutocomplete(Ports ports, QObject* parent = nullptr);
    ~ChatMentionAutocomplete() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override;
    void componentComplete() override;

    ChatComposerController* controller() const { return m_controller; }
    //! Registers the list's keys with \a controller (unregistering them from the old one)
    //! and searches again.
    void setController(ChatComposerController* controller);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int count() const { return int(m_members.size()); }
    int highlight() const { return m_highlight; }
    const std::vector<std::shared_ptr<const chat::ChatRoomMember>>& members() const { return m_members; }

    //! Starts the search of the current query; its answer replaces the rows.
    Q_INVOKABLE void search();
    //! Fetches the page after the rows shown, unless a fetch runs or nothing more follows.
    Q_INVOKABLE void loadMore();
    //! The list scrolled: within 40 of its end the next page is fetched.
    Q_INVOKABLE void scrolled(double position, double maxExtent);
    //! Moves the highlight by \a step, kept on the rows (no wrap).
    Q_INVOKABLE void move(int step);
    //! Picks the highlighted member, when there is one.
    Q_INVOKABLE void confirm();
    //! Picks the member of \a row: the controller inserts the mention.
    Q_INVOKABLE void pick(int row);

signals:
    void controllerChanged();
    void queryChanged();
    void stateChanged();
    void highlightChanged();

private:
    Future<void> runSearch();
    Future<void> runLoadMore();
    Ports effectivePorts() const;
    //! The members of \a page worth offering: no service member, not the user, not shown yet.
    std::vector<std::shared_ptr<const chat::ChatRoomMember>> offered(const chat::MemberPage& page) const;
    void setHighlight(int highlight);
    void unregister();

    Ports m_ports;
    QPointer<ChatComposerController> m_controller;
    QString m_query;
    std::vector<std::shared_ptr<const chat::ChatRoomMember>> m_members;
    QSet<QString> m_shownIds;
    //! Rows the search returned so far, left-out members included: where the next page starts.
    int m_fetched = 0;
    bool m_hasMore = false;
    bool m_loading = true;
    bool m_loadingMore = false;
    int m_highlight = 0;
    int m_generation = 0;
    bool m_completed = true;
};

} // namespace pellum::chatui
