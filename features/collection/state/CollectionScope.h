#pragma once

#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QObject>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

//! \brief Opens one collection for the views under it: it makes one `CollectionScopeState`
//! over the program's ports when QML has set its parameters, hands it on as `state`, passes
//! later parameter changes to it and tears it down when it goes.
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
    Q_PROPERTY(pellum::collection::CollectionScopeState* state READ state CONSTANT)

public:
    explicit CollectionScope(QObject* parent = nullptr);
    //! A scope over \a ports (tests, and hosts made in C++).
    CollectionScope(CollectionScopePorts ports, QObject* parent);
    ~CollectionScope() override;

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

    void classBegin() override {}
    void componentComplete() override;

signals:
    void configChanged();

private:
    void changed();

    CollectionScopeConfig m_config;
    CollectionScopeState* m_state = nullptr;
    bool m_complete = false;
};

} // namespace pellum::collection
