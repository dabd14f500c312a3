#pragma once

#include "features/collection/layouts/PanelGeometry.h"
#include "features/collection/models/CollectionRow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {
class CollectionFeatureHost;
class CollectionScopeState;
class PanelWidth;
} // namespace pellum::collection

namespace pellum::autopilot {

//! \brief The autopilot page's queue of one collection's drafts: which collection's queue
//! is open, the draft open in it, whether its chats are wanted, and where and how wide the
//! queue stands: a resizable side panel at the page's end edge on the desktop (the record
//! and its chats side by side from 800 wide), a page of its own in the narrow shell.
//!
//! The panel's width follows the collection screen's side panel rules; a drag to 95 % of
//! the page snaps it to full width. The toggles animate over 250 ms; drags follow the
//! pointer. The shared width is brought to the laid-out width once per change, after the
//! current frame.
class AutopilotQueueState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE("features/collection/views/CollectionSidePanelState.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(bool narrowShell READ narrowShell WRITE setNarrowShell NOTIFY changed)
    Q_PROPERTY(QString queueCollection READ queueCollection NOTIFY changed)
    //! A queue is open on a collection that exists.
    Q_PROPERTY(bool hasQueue READ hasQueue NOTIFY changed)
    //! The side panel shows (a queue, not the narrow shell).
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY changed)
    //! The narrow shell's queue page shows (even for a collection that went).
    Q_PROPERTY(bool pageShown READ pageShown NOTIFY changed)
    Q_PROPERTY(QString openDraftUid READ openDraftUid NOTIFY changed)
    //! The chats wanted: true, false, or undefined to follow the draft.
    Q_PROPERTY(QVariant chatsWanted READ chatsWantedValue NOTIFY changed)
    Q_PROPERTY(bool chatsShown READ chatsShown NOTIFY changed)
    Q_PROPERTY(bool dualPane READ dualPane NOTIFY changed)
    Q_PROPERTY(bool fullWidth READ fullWidth NOTIFY changed)
    Q_PROPERTY(bool resizable READ resizable NOTIFY changed)
    Q_PROPERTY(double minimumWidth READ minimumWidth NOTIFY changed)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY changed)
    //! What the panel covers of the page's end: 0 without a panel or in the narrow shell.
    Q_PROPERTY(double coveredWidth READ coveredWidth NOTIFY changed)
    Q_PROPERTY(int toggleDuration READ toggleDuration NOTIFY changed)
    //! The width shared with the side panel.
    Q_PROPERTY(pellum::collection::PanelWidth* sharedWidth READ sharedWidth CONSTANT)
    //! Whether the panel covers the page, shared with the record view's toggle.
    Q_PROPERTY(bool sharedFullWidth READ sharedFullWidth NOTIFY changed)

public:
    static constexpr int kToggleMs = 250;
    static constexpr double kInitialWidth = 420;

    struct Ports
    {
        //! Whether a collection with that uid exists.
        std::function<bool(const QString& uid)> collectionExists;
        //! Whether a draft's record opens beside its chats.
        std::function<bool(const collection::Record& record)> opensWithChats;
        //! Counts one use of the unreviewed items' list.
        std::function<void()> countFilterUsed;
    };

    explicit AutopilotQueueState(QObject* parent = nullptr);
    AutopilotQueueState(Ports ports, QObject* parent);
    ~AutopilotQueueState() override;

    collection::CollectionFeatureHost* host() const;
    //! Takes its ports from the collection screens' host.
    void setHost(collection::CollectionFeatureHost* host);
    double availableWidth() const { return m_available; }
    void setAvailableWidth(double width);
    bool narrowShell() const { return m_narrowShell; }
    void setNarrowShell(bool narrow);

    const QString& queueCollection() const { return m_queueCollection; }
    bool hasQueue() const;
    bool panelShown() const { return !m_narrowShell && hasQueue(); }
    bool pageShown() const { return m_narrowShell && !m_queueCollection.isEmpty(); }
    const QString& openDraftUid() const { return m_openDraftUid; }
    const std::optional<collection::CollectionRow>& openDraftRow() const { return m_openDraftRow; }
    const std::optional<bool>& chatsWanted() const { return m_chatsWanted; }
    QVariant chatsWantedValue() const { return m_chatsWanted ? QVariant(*m_chatsWanted) : QVariant(); }
    bool chatsShown() const;
    bool dualPane() const { return layout().dual; }
    bool fullWidth() const { return layout().full; }
    bool resizable() const { return layout().resizable; }
    double minimumWidth() const { return layout().minimum; }
    double panelWidth() const { return layout().width; }
    double coveredWidth() const;
    int toggleDuration() const { return m_toggleDuration; }
    collection::PanelWidth* sharedWidth() const { return m_sharedWidth; }
    bool sharedFullWidth() const { return m_sharedFullWidth; }
    collection::PanelGeometry::Layout layout() const;

    //! Opens the queue of \a collectionUid on its list; counts a use when another
    //! collection's queue (or none) was open.
    Q_INVOKABLE void openDrafts(const QString& collectionUid);
    //! Opens the queue of \a collectionUid on the draft of \a recordUid, taken from the rows
    //! of \a scope (the list alone when the row is not there).
    Q_INVOKABLE void openDraft(const QString& collectionUid, pellum::collection::CollectionScopeState* scope,
                               const QString& recordUid);
    void openDraftRowOf(const QString& collectionUid, std::optional<collection::CollectionRow> row);
    Q_INVOKABLE void closeQueue();
    //! Back to the list; \a withWidth also sets the shared width to the default.
    Q_INVOKABLE void closeDraft(bool withWidth = true);
    Q_INVOKABLE void toggleChats();
    Q_INVOKABLE void openChats();
    Q_INVOKABLE void closeChats(bool withWidth = false);
    Q_INVOKABLE void toggleExpand();
    //! The side panel's drag: a new width, or undefined once it reached full width.
    Q_INVOKABLE void dragTo(const QVariant& width);

signals:
    void changed();

private:
    void animateToggle();
    void syncGeometry();
    void bump();

    Ports m_ports;
    QPointer<collection::CollectionFeatureHost> m_host;
    double m_available = 0;
    bool m_narrowShell = false;

    QString m_queueCollection;
    QString m_openDraftUid;
    std::optional<collection::CollectionRow> m_openDraftRow;
    std::optional<bool> m_chatsWanted;
    std::optional<double> m_customWidth;
    bool m_expanded = false;
    collection::PanelWidth* m_sharedWidth = nullptr;
    bool m_sharedFullWidth = false;
    int m_toggleDuration = 0;
    quint64 m_toggleGeneration = 0;
    bool m_syncPending = false;
};

} // namespace pellum::autopilot
