#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/AssistantTexts.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {
class CollectionFeatureHost;
} // namespace pellum::collection

namespace pellum::assistant {

//! \brief What one assistant conversation produced, for review, grouped by collection: the
//! records it drafted and the records with its pending AI changes still to decide, and the
//! records of it already added.
//!
//! Reads again on every notification of what it follows (the review, the collections, the
//! fills): one read at a time, and one more after it when asked meanwhile. A failed read
//! keeps the groups shown. Groups keep the place they first took, new collections going to
//! the end. When no group is left after some were shown, or at once for a list reopened on
//! the way back from one draft, it asks to close.
//!
//! As a list model it holds the tables of the groups one after another (a group's table of
//! rows to decide, then its table of added records), each row naming its group's collection
//! as its section, so the view pins one header per group over a flat list.
class VarnelDraftsState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the assistant host")
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY inputsChanged)
    Q_PROPERTY(QString focusCollection READ focusCollection WRITE setFocusCollection NOTIFY inputsChanged)
    //! Reopened on the way back from one draft: closes at once when nothing is left.
    Q_PROPERTY(bool openedAsList READ openedAsList WRITE setOpenedAsList NOTIFY inputsChanged)
    //! The first read has finished.
    Q_PROPERTY(bool read READ isRead NOTIFY changed)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY changed)
    //! A fill of this conversation runs: the nothing-yet line says it is looking.
    Q_PROPERTY(bool looking READ looking NOTIFY changed)
    //! Groups with rows to decide; the decide-all bar shows from two.
    Q_PROPERTY(int groupsToDecide READ groupsToDecide NOTIFY changed)
    //! The rows to decide of every group.
    Q_PROPERTY(int rowsToDecide READ rowsToDecide NOTIFY changed)
    Q_PROPERTY(QString rowsToDecideText READ rowsToDecideText NOTIFY changed)
    //! The first row of the focus collection's group; -1 without one.
    Q_PROPERTY(int focusRow READ focusRow NOTIFY changed)
    //! Raised by every build, for bindings over `group`.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    //! A record or change of the conversation as the review reads it.
    struct Entry
    {
        //! The change's uid for a pending change, else the record's.
        QString uid;
        QString collection;
        QString record;
        //! Creation time, in milliseconds since the epoch.
        qint64 at = 0;
    };
    //! One item of a read before grouping.
    struct Item
    {
        qint64 at = 0;
        std::optional<QString> change;
        QString collection;
        bool isAdded = false;
        QString record;
    };
    struct Group
    {
        QString collection;
        //! Records still to decide: drafts and records with a pending change.
        QStringList rows;
        //! The drafts among them (what the decisions take as record uids).
        QStringList records;
        QStringList changes;
        //! Records already added without a pending change in this read.
        QStringList added;
        //! The pending change of each record that has one.
        QHash<QString, QString> changeOf;
        bool operator==(const Group&) const = default;
    };
    //! Every port but `follow` is required.
    struct Ports
    {
        //! The conversation's unreviewed drafts, its reviewed records and its pending changes.
        std::function<Future<std::vector<Entry>>(QString conversation)> unreviewed;
        std::function<Future<std::vector<Entry>>(QString conversation)> reviewed;
        std::function<Future<std::vector<Entry>>(QString conversation)> pendingChanges;
        //! Calls the callback on every change of the review, the collections or the fills;
        //! gives what stops it. Unset: nothing is followed.
        std::function<std::function<void()>(std::function<void()> changed)> follow;
        //! The loaded collection \a uid; none when the store does not hold it.
        std::function<std::optional<collection::Collection>(const QString& uid)> collection;
        //! Whether a fill of \a conversation runs.
        std::function<bool(const QString& conversation)> looking;
        AssistantTexts texts;
    };
    enum Role
    {
        CollectionRole = Qt::UserRole + 1,
        //! "rows" or "added".
        KindRole,
        UidsRole,
        //! The group's rows to decide (the queue a draft opens in).
        RowsRole,
        //! The group also has rows to decide (the added table's heading shows).
        HasRowsRole,
        ShowAllRole,
    };

    explicit VarnelDraftsState(Ports ports, QObject* parent = nullptr);
    ~VarnelDraftsState() override;

    //! Items grouped by collection, newest first, as the grouping rules have them (before
    //! dropping unknown collections).
    static std::vector<Group> groupsOf(std::vector<Item> items);

    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString& id);
    QString focusCollection() const { return m_focusCollection; }
    void setFocusCollection(const QString& uid);
    bool openedAsList() const { return m_openedAsList; }
    void setOpenedAsList(bool list);
    bool isRead() const { return m_groups.has_value(); }
    const std::vector<Group>& groups() const;
    int groupCount() const { return int(groups().size()); }
    bool looking() const;
    int groupsToDecide() const;
    int rowsToDecide() const;
    QString rowsToDecideText() const;
    int focusRow() const;
    int revision() const { return m_revision; }
    //! How many reads were started.
    int reads() const { return m_reads; }

    //! The header of the group of \a collection: collection, name, counts (the line under the
    //! name), hasRows, records, changes; empty without such a group.
    Q_INVOKABLE QVariantMap group(const QString& collection) const;
    //! Every row of that group's table of \a kind shows, not only the first page.
    Q_INVOKABLE void showAll(const QString& collection, const QString& kind);
    //! For the decide-all bar: the first group with rows, and the records and changes of all.
    Q_INVOKABLE QVariantMap decideAll() const;
    //! The uids one row's menu decides: its pending change alone, else its record alone.
    Q_INVOKABLE QVariantMap rowItems(const QString& collection, const QString& record) const;
    //! Reads now (coalesced as any other read).
    Q_INVOKABLE void reread();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void changed();
    void inputsChanged();
    //! Nothing is left to show: the pane closes.
    void closeRequested();
    //! The focus group is shown for the first time for the present inputs.
    void scrollToFocus();

private:
    struct Table
    {
        QString collection;
        QString kind;
        QStringList uids;
        QStringList rows;
        bool hasRows = false;
        QString key() const { return collection + QLatin1Char('/') + kind; }
    };
    void inputsMoved();
    Future<void> readLoop();
    //! Whether the read ended in a result to show (not failed, not overtaken).
    Future<bool> readOnce();
    void apply(std::vector<Group> groups);
    void rebuildTables();
    std::vector<Table> tablesOf() const;
    const Group* find(const QString& collection) const;

    Ports m_ports;
    std::function<void()> m_unfollow;
    QString m_conversationId;
    QString m_focusCollection;
    bool m_openedAsList = false;
    std::optional<std::vector<Group>> m_groups;
    QStringList m_order;
    bool m_reading = false;
    bool m_again = false;
    bool m_hadGroups = false;
    bool m_scrolled = false;
    //! Raised when the inputs change: a read of other inputs is not applied.
    int m_inputs = 0;
    int m_reads = 0;
    int m_revision = 0;
    bool m_closed = false;
    QSet<QString> m_showAll;
    std::vector<Table> m_tables;
};

//! \brief Decides a conversation's drafts through the collections' review actions: all the
//! records and changes given, or one row's.
class VarnelDraftsActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host MEMBER m_host NOTIFY changed)

public:
    explicit VarnelDraftsActions(QObject* parent = nullptr);

    //! \a method "accept_all" asks first, "single" does not.
    Q_INVOKABLE void acceptAll(const QString& collection, const QString& method, const QStringList& records,
                               const QStringList& changes);
    //! \a anchor: the pressed control in the root view, for the reason picker.
    Q_INVOKABLE void decline(const QString& collection, const QString& method, const QStringList& records,
                             const QStringList& changes, const QRectF& anchor);

signals:
    void changed();

private:
    QPointer<collection::CollectionFeatureHost> m_host;
};

} // namespace pellum::assistant
