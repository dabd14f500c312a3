#pragma once

#include "core/async/Future.h"
#include "features/collection/state/CollectionFeatureHost.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::collection {

//! \brief The fill offer banner's view state: whether it shows (for the whole offer, or
//! only an offer that covers `collectionUid`), its lines, and accept and reject.
//! It keeps nothing of its own and follows the shared offer.
class FillOfferBannerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString collectionUid READ collectionUid WRITE setCollectionUid NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString freshLine READ freshLine NOTIFY changed)
    Q_PROPERTY(QString updatedLine READ updatedLine NOTIFY changed)
    Q_PROPERTY(bool accepting READ accepting NOTIFY changed)

public:
    explicit FillOfferBannerState(QObject* parent = nullptr);
    //! ArgumentError when a required port is unset.
    explicit FillOfferBannerState(FillOfferBannerPorts ports, QObject* parent = nullptr);
    ~FillOfferBannerState() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    const QString& collectionUid() const { return m_collectionUid; }
    void setCollectionUid(const QString& uid);

    bool shown() const;
    //! "collections.fill_offer.fresh" with the fresh collections' names, empty without any.
    QString freshLine() const;
    QString updatedLine() const;
    bool accepting() const { return m_accepting; }

    //! Whether the buttons stand beside the message at \a width (360 or more, or unbounded).
    Q_INVOKABLE static bool buttonsBeside(qreal width);

    //! Starts the fills of the offer: "collections.fill_offer.started" on success,
    //! "collections.fill_offer.failed" (offer kept) when a start cannot be made, and any
    //! other failure logged and shown as "common.error_occurred". Never fails; nothing is
    //! shown once the banner is gone.
    Future<void> accept();
    Q_INVOKABLE void acceptOffer();
    Q_INVOKABLE void reject();

signals:
    void hostChanged();
    void changed();

private:
    void start();
    QString namesOf(const QStringList& uids) const;

    CollectionFeatureHost* m_host = nullptr;
    FillOfferBannerPorts m_ports;
    QString m_collectionUid;
    bool m_accepting = false;
    int m_listening = -1;
};

} // namespace pellum::collection
