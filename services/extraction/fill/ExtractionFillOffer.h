#pragma once

#include "core/async/Future.h"
#include "core/async/SequentialLock.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/extraction/models/ExtractionStartException.h"

#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pellum::extraction {

//! \brief The workspace's pending fill offer: new collections not filled yet (`fresh`),
//! and per collection the new fields and the fields whose options changed.
//! JSON {"fresh": [uid], "fields": {uid: [field uid]}, "options": {uid: [field uid]}}.
struct ExtractionFillOffered
{
    QStringList fresh;
    std::map<QString, QStringList> fields;
    std::map<QString, QStringList> options;

    //! The collections with new fields or changed options, fields' first.
    QStringList updated() const;
    bool isEmpty() const;
    //! The offer limited to the collections of \a collectionUids.
    ExtractionFillOffered within(const QSet<QString>& collectionUids) const;
    //! Whether the offer covers the collection.
    bool offers(const QString& collectionUid) const;
    //! The offer with \a collectionUids added to `fresh` (each once).
    ExtractionFillOffered withFresh(const QStringList& collectionUids) const;

    QJsonObject toJson() const;
    //! Entries of the wrong shape are skipped.
    static ExtractionFillOffered fromJson(const QJsonObject& json);
    bool operator==(const ExtractionFillOffered&) const = default;
};

//! \brief The shared fill offer of the current workspace and user: `offered` is what
//! every banner shows; `load` reads the stored offer when the workspace or user changed
//! since the last load; `addNew` and `reject` change the stored offer. Changes run one
//! after another.
//!
//! A small stand-in over the collection service's stored offer until the extraction
//! runner keeps the offer itself.
class ExtractionFillOffer
{
public:
    struct Ports
    {
        //! The current workspace and signed-in user, or none.
        std::function<std::optional<std::pair<QString, QString>>()> scope;
        std::function<Future<std::optional<QJsonObject>>(QString organisation)> read;
        //! Stores the offer, or removes it for none.
        std::function<Future<void>(QString organisation, std::optional<QJsonObject> offer)> write;
    };

    //! ArgumentError when a port is unset.
    explicit ExtractionFillOffer(Ports ports);

    collection::NotifiedValue<ExtractionFillOffered>& offered() { return m_offered; }
    Future<ExtractionFillOffered> load();
    Future<void> addNew(QStringList collectionUids);
    Future<void> reject();

private:
    Future<void> loadNow();
    Future<void> addNow(QStringList collectionUids);
    Future<void> rejectNow();

    Ports m_ports;
    collection::NotifiedValue<ExtractionFillOffered> m_offered;
    std::optional<std::pair<QString, QString>> m_loadedFor;
    SequentialLock<void> m_changes;
};

} // namespace pellum::extraction
