#pragma once

#include "features/collection/list/CollectionListPorts.h"

#include "features/collection/state/CollectionFeatureHost.h"

#include <QtCore/QObject>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

//! \brief One card of the collection list as QML draws it.
class CollectionCard
{
    Q_GADGET
    QML_VALUE_TYPE(collectionCard)
    Q_PROPERTY(QString uid MEMBER uid CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)

public:
    QString uid;
    QString name;
    QString description;
    bool operator==(const CollectionCard&) const = default;
};

//! \brief The collection list's state: the workspace's collections as cards (sorted by
//! their unreviewed counts when asked), their record counts in one shared map, which
//! body shows (grid, network error, empty view or skeleton), and the card actions
//! (open, review, settings, delete) and the pull to refresh.
//!
//! It stores nothing: collections come from the collection service, the unreviewed
//! counts from the review service. It registers the listener "collection_list_screen"
//! while it lives. QML makes it with a host (`CollectionFeatureHost`) that carries the
//! program's ports; tests construct it with their own.
class CollectionListState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool sortByUnreviewed READ sortByUnreviewed WRITE setSortByUnreviewed NOTIFY cardsChanged)
    Q_PROPERTY(int body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QVariantList cards READ cardsForQml NOTIFY cardsChanged)
    Q_PROPERTY(int count READ count NOTIFY cardsChanged)
    Q_PROPERTY(int countsVersion READ countsVersion NOTIFY countsChanged)
    Q_PROPERTY(int unreviewedVersion READ unreviewedVersion NOTIFY unreviewedChanged)
    Q_PROPERTY(int autopilotVersion READ autopilotVersion NOTIFY autopilotChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    static constexpr const char* kListenerName = "collection_list_screen";

    enum Body { Grid, NetworkError, Empty, Skeleton };
    Q_ENUM(Body)

    explicit CollectionListState(QObject* parent = nullptr);
    //! Starts at once with \a ports. ArgumentError when a required port is unset.
    explicit CollectionListState(CollectionListPorts ports, QObject* parent = nullptr);
    ~CollectionListState() override;

    CollectionFeatureHost* host() const { return m_host; }
    //! Takes the host's ports and starts; a second host is ignored.
    void setHost(CollectionFeatureHost* host);

    bool sortByUnreviewed() const { return m_sortByUnreviewed; }
    void setSortByUnreviewed(bool sort);
    int body() const;
    //! The cards in the order shown.
    std::vector<CollectionCard> cards() const;
    QVariantList cardsForQml() const;
    int count() const { return int(cards().size()); }
    int countsVersion() const { return m_countsVersion; }
    int unreviewedVersion() const { return m_unreviewedVersion; }
    //! Moves on whenever the autopilot settings (or the collections) change, so the cards'
    //! autopilot icons are asked again.
    int autopilotVersion() const { return m_autopilotVersion; }
    bool refreshing() const { return m_refreshing; }
    bool failed() const { return m_failed; }

    //! The grid's columns for its own available width: xs 1, sm 2, md 3, lg and xl 4.
    Q_INVOKABLE static int columnsFor(qreal width);
    //! The rows of \a count cards in \a columns, rounded up.
    Q_INVOKABLE static int rowsFor(int count, int columns);

    //! The collection's record count, 0 without an entry yet.
    Q_INVOKABLE int recordCount(const QString& uid) const;
    //! The collection's unreviewed count, 0 when missing.
    Q_INVOKABLE int unreviewedCount(const QString& uid) const;
    //! Whether the autopilot is on and watches the collection: its card shows the icon.
    Q_INVOKABLE bool autopilotOn(const QString& uid) const;

    //! Card actions: open the collection, open it on its unreviewed records, open its settings.
    Q_INVOKABLE void open(const QString& uid);
    Q_INVOKABLE void openUnreviewed(const QString& uid);
    Q_INVOKABLE void openSettings(const QString& uid);
    //! The answer of the delete confirmation for \a uid: true, false, or none when it was
    //! dismissed (which counts as not confirmed). Tracks the outcome; a confirmed delete
    //! first drops the autopilot's watch of the collection (ignoring a failure) and then
    //! deletes. A failed delete shows "common.error_occurred" and keeps the card.
    Future<void> answerDelete(QString uid, std::optional<bool> confirmed);
    Q_INVOKABLE void confirmDelete(const QString& uid, bool confirmed);
    //! The error view's retry: clears the failure and starts again.
    Q_INVOKABLE void retry();
    //! The pull: online, the collections and contacts sync together and then the
    //! extraction data; offline, a warning and no sync. `refreshing` holds meanwhile.
    Future<void> refresh();
    Q_INVOKABLE void pullToRefresh();
    //! A recount of every collection's records, all at once; the map is replaced only
    //! when every count answered.
    Future<void> fetchRecordCounts();

signals:
    void hostChanged();
    void bodyChanged();
    void cardsChanged();
    void countsChanged();
    void unreviewedChanged();
    void autopilotChanged();
    void refreshingChanged();
    //! A delete failed; the card stays.
    void deleteFailed(const QString& uid);

private:
    void start();
    Future<void> init();
    void syncCollections();
    Future<void> watchSync();
    void onDataChanged();
    void autopilotChangedNow();
    void setFailed(bool failed);
    QString detailsLocation(const QString& uid, const QString& query = {}) const;
    void openLocation(const QString& location);

    CollectionFeatureHost* m_host = nullptr;
    CollectionListPorts m_ports;
    bool m_started = false;
    bool m_sortByUnreviewed = false;
    bool m_failed = false;
    bool m_refreshing = false;
    QHash<QString, int> m_recordCounts;
    int m_countsVersion = 0;
    int m_unreviewedVersion = 0;
    int m_autopilotVersion = 0;
    std::function<void()> m_stopWatchingUnreviewed;
    std::function<void()> m_stopWatchingAutopilot;
};

} // namespace pellum::collection

Q_DECLARE_METATYPE(pellum::collection::CollectionCard)
