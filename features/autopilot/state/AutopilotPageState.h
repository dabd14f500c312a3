#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::autopilot {

class AutopilotHost;

//! \brief The state of one autopilot page, made for one (tab, entry point) of its route:
//! its load of the chats, the extraction service and the collections, the tab shown, the
//! body to show (the error view, the empty state or the pane), the drafts badge, the stop
//! under way and the collection to highlight.
//!
//! It starts once QML has set its inputs: it listens to the collections (under the name
//! "ai_autopilot_section"), the activity and the unreviewed counts, reports the view, loads
//! and follows the host's scroll requests; everything it listens to is let go when it goes.
//! Results of a load that arrive after it went are dropped.
class AutopilotPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host READ host WRITE setHost NOTIFY hostChanged)
    //! The route's inputs: the tab asked for, where the user came from and the collection.
    Q_PROPERTY(QString initialTab READ initialTab WRITE setInitialTab NOTIFY inputsChanged)
    Q_PROPERTY(QString entryPoint READ entryPoint WRITE setEntryPoint NOTIFY inputsChanged)
    Q_PROPERTY(QString collection READ collection WRITE setCollection NOTIFY inputsChanged)
    //! Whether the page is on screen; requests that come while it is not are left pending.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    //! "error", "empty" or "pane".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool hasCollections READ hasCollections NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool chatsLoaded READ chatsLoaded NOTIFY changed)
    Q_PROPERTY(QString draftsBadge READ draftsBadge NOTIFY changed)
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)
    //! The collection whose card the tab shown highlights; empty for none.
    Q_PROPERTY(QString highlightCollection READ highlightCollection NOTIFY changed)
    Q_PROPERTY(bool highlightConsumed READ highlightConsumed NOTIFY changed)
    //! Moves on every change of what the page shows, so views that derive texts re-read.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    //! The drafts tab's collections in their order, and the collections tab's.
    Q_PROPERTY(QStringList draftsOrder READ draftsOrder NOTIFY changed)
    Q_PROPERTY(QStringList collectionsOrder READ collectionsOrder NOTIFY changed)
    //! Some collection has items awaiting the user's review.
    Q_PROPERTY(bool anyUnreviewed READ anyUnreviewed NOTIFY changed)
    //! The runs of the history tab.
    Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
    //! The collection whose card flashes now: the highlighted one while it exists and its
    //! flash was not shown; empty for none.
    Q_PROPERTY(QString flashingCard READ flashingCard NOTIFY changed)

public:
    static constexpr const char* kListenerName = "ai_autopilot_section";

    explicit AutopilotPageState(QObject* parent = nullptr);
    ~AutopilotPageState() override;

    void classBegin() override {}
    void componentComplete() override;

    AutopilotHost* host() const { return m_host; }
    void setHost(AutopilotHost* host);
    const QString& initialTab() const { return m_initialTab; }
    void setInitialTab(const QString& tab);
    const QString& entryPoint() const { return m_entryPoint; }
    void setEntryPoint(const QString& entryPoint);
    const QString& collection() const { return m_collection; }
    void setCollection(const QString& collection);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    const QString& tab() const { return m_tab; }
    QString body() const;
    bool hasCollections() const;
    bool loadFailed() const { return m_loadFailed; }
    bool loading() const { return m_loads > 0; }
    bool chatsLoaded() const { return m_groupChats.has_value(); }
    const std::optional<QStringList>& groupChats() const { return m_groupChats; }
    const QStringList& directChats() const { return m_directChats; }
    QString draftsBadge() const;
    bool stopping() const { return m_stopping; }
    void setStopping(bool stopping);
    QString highlightCollection() const;
    bool highlightConsumed() const { return m_highlightConsumed; }
    int revision() const { return m_revision; }

    //! A tab by its name ("drafts", "collections", "history"); anything else is drafts.
    static QString tabOf(const QString& name);
    //! The entry point as analytics records it: "tab" for none, the known senders' values
    //! as they are, "other" for anything else a link may carry.
    static QString entryPointOf(const QString& entry);

    QStringList draftsOrder() const;
    QStringList collectionsOrder() const;
    bool anyUnreviewed() const;
    int historyCount() const;
    QString flashingCard() const;
    //! The collections tab's rows at \a width, each "uid" or "uid\u0001uid" (the second
    //! empty for an odd count's last row).
    Q_INVOKABLE QStringList collectionRows(double width) const;
    Q_INVOKABLE int unreviewedCount(const QString& collectionUid) const;
    Q_INVOKABLE bool isOn(const QString& collectionUid) const;
    //! The line of the history's run at \a index (newest first).
    Q_INVOKABLE QVariant historyRow(int index) const;

    //! The error view's retry: clears the failure and loads again.
    Q_INVOKABLE void retry();
    //! A tap on a tab chip; the history tab reports the view when it is newly chosen.
    Q_INVOKABLE void selectTab(const QString& name);
    //! The highlighted card was shown once.
    Q_INVOKABLE void consumeHighlight();
    //! The card to scroll to was found and scrolled to.
    Q_INVOKABLE void scrolledToHighlight();
    //! The empty state's create-collection action, when the program has one.
    Q_INVOKABLE bool canCreateCollection() const;
    Q_INVOKABLE void createCollection();

signals:
    void hostChanged();
    void inputsChanged();
    void shownChanged();
    void tabChanged();
    void changed();
    //! The view is to reveal the chip of the tab just chosen.
    void revealTab(const QString& tab);
    //! The view is to scroll the highlighted card into view after \a frames frames.
    void scrollToHighlight(int frames);

private:
    void start();
    void bump();
    void onActivity();
    void onScrollRequest();
    Future<void> load();
    Future<void> loadRooms();
    Future<void> syncExtraction();
    Future<void> syncCollections();

    QPointer<AutopilotHost> m_host;
    QString m_initialTab;
    QString m_entryPoint;
    QString m_collection;
    bool m_shown = true;
    bool m_complete = false;
    bool m_started = false;

    QString m_tab = QStringLiteral("drafts");
    bool m_loadFailed = false;
    int m_loads = 0;
    std::optional<QStringList> m_groupChats;
    QStringList m_directChats;
    bool m_stopping = false;
    bool m_highlightConsumed = false;
    int m_revision = 0;

    const std::vector<extraction::ExtractionRunPtr>& history() const;

    //! The history as of `m_historyRevision`.
    mutable std::vector<extraction::ExtractionRunPtr> m_history;
    mutable int m_historyRevision = -1;
    int m_activityListener = 0;
    std::function<void()> m_unwatchUnreviewed;
    QMetaObject::Connection m_scrollConnection;
};

} // namespace pellum::autopilot
