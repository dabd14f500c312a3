#pragma once

#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

//! \brief Opens one collection for the views under it: it makes one `CollectionScopeState`
//! over the scope ports of its `host` (given once), opens it when QML has set its
//! parameters, hands it on as `state` (null until the host is given), passes later
//! parameter changes to it and tears it down when it goes.
//!
//! The views under it take that `state` as their `scope` property; a dialog, sheet or
//! popover shown outside its subtree (the settings panel, the filter popovers, the draft
//! chats sheet) is handed the same state the same way, so every view of one open
//! collection reads and changes one state.
class CollectionScope : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString collectionId READ collectionId WRITE setCollectionId NOTIFY configChanged)
    Q_PROPERTY(bool unreviewedOnly READ unreviewedOnly WRITE setUnreviewedOnly NOTIFY configChanged)
    Q_PROPERTY(bool ownPendingOnly READ ownPendingOnly WRITE setOwnPendingOnly NOTIFY configChanged)
    Q_PROPERTY(bool attachToAssistant READ attachToAssistant WRITE setAttachToAssistant NOTIFY configChanged)
    Q_PROPERTY(QString initialSearch READ initialSearch WRITE setInitialSearch NOTIFY configChanged)
    //! A list of record uids the scope is limited to; undefined for no limit.
    Q_PROPERTY(QVariant recordUids READ recordUids WRITE setRecordUids NOTIFY configChanged)
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* state READ state NOTIFY hostChanged)

public:
    explicit CollectionScope(QObject* parent = nullptr);
    //! A scope over \a ports (tests, and owners made in C++).
    CollectionScope(CollectionScopePorts ports, QObject* parent);
    ~CollectionScope() override;

    CollectionFeatureHost* host() const { return m_host; }
    //! Makes the state over the host's scope ports; a later host is ignored.
    void setHost(CollectionFeatureHost* host);

    CollectionScopeState* state() const { return m_state; }
    QString collectionId() const { return m_config.collectionId; }
    void setCollectionId(const QString& id);
    bool unreviewedOnly() const { return m_config.unreviewedOnly; }
    void setUnreviewedOnly(bool on);
    bool ownPendingOnly() const { return m_config.ownPendingOnly; }
    void setOwnPendingOnly(bool on);
    bool attachToAssistant() const { return m_config.attachToAssistant; }
    void setAttachToAssistant(bool on);
    QString initialSearch() const { return m_config.initialSearch.value_or(QString()); }
    void setInitialSearch(const QString& text);
    QVariant recordUids() const;
    void setRecordUids(const QVariant& uids);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void configChanged();
    void hostChanged();

private:
    void changed();

    CollectionScopeConfig m_config;
    //! Null once the host is gone: views made for it may outlive it at the end of the program.
    QPointer<CollectionFeatureHost> m_host;
    CollectionScopeState* m_state = nullptr;
    bool m_complete = false;
};

} // namespace pellum::collection
