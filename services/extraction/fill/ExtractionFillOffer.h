#pragma once

#include "core/async/Future.h"
#include "core/async/SequentialLock.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/collection/models/Collection.h"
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
#include <vector>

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
    //! `fresh`, then `updated`, each once.
    QStringList collectionUids() const;
    bool isEmpty() const;
    //! The offer limited to the collections of \a collectionUids.
    ExtractionFillOffered within(const QSet<QString>& collectionUids) const;
    //! The offer limited to \a collections and the fields their schemas still have; a
    //! fresh collection keeps no field entries (it is read whole anyway).
    ExtractionFillOffered within(const std::vector<collection::Collection>& collections) const;
    //! Whether the offer covers the collection.
    bool offers(const QString& collectionUid) const;
    //! \a collectionUids added to `fresh` (each once), their field entries dropped.
    ExtractionFillOffered withNew(const QStringList& collectionUids) const;
    //! `fresh` without \a collectionUids.
    ExtractionFillOffered withoutNew(const QStringList& collectionUids) const;
    //! \a fieldUids merged into the collection's `fields` entry and \a optionFieldUids into
    //! its `options` entry; the same offer for a fresh collection or two empty lists.
    ExtractionFillOffered withFields(const QString& collectionUid, const QStringList& fieldUids,
                                     const QStringList& optionFieldUids) const;
    //! The collection's `fields` and `options` entries without \a fieldUids; an entry left
    //! empty goes.
    ExtractionFillOffered withoutFields(const QString& collectionUid, const QStringList& fieldUids) const;

    QJsonObject toJson() const;
    //! Entries of the wrong shape are skipped.
    static ExtractionFillOffered fromJson(const QJsonObject& json);
    bool operator==(const ExtractionFillOffered&) const = default;
};

//! \brief The shared fill offer of the current workspace and user, stored on this device
//! under "fill_offer:<workspace uid>": `offered` is what every banner shows; `load` reads
//! the stored offer when the workspace or user changed since the last load. Every change
//! is one function from the offer to a new one; changes run strictly one after another,
//! each on what the one before stored, and a failing change fails only its caller.
class ExtractionFillOffer
{
public:
    //! One change of the offer.
    using Change = std::function<Future<ExtractionFillOffered>(ExtractionFillOffered)>;

    struct Ports
    {
        //! The current workspace and signed-in user, or none.
        std::function<std::optional<std::pair<QString, QString>>()> scope;
        std::function<Future<std::optional<QJsonObject>>(QString organisation)> read;
        //! Stores the offer, or removes it for none.
        std::function<Future<void>(QString organisation, std::optional<QJsonObject> offer)> write;
        //! For `addFields`: the fields and option fields of a collection that existing
        //! records still need filled, none when no record needs them. Optional: the
        //! fields are offered as given.
        std::function<Future<std::optional<std::pair<QStringList, QStringList>>>(
            QString collectionUid, QStringList blank, QStringList optionsChanged)>
            fillable;
    };

    //! ArgumentError when a port is unset.
    explicit ExtractionFillOffer(Ports ports);

    collection::NotifiedValue<ExtractionFillOffered>& offered() { return m_offered; }
    Future<ExtractionFillOffered> load();
    //! Applies \a change after the changes before it, publishes and stores the result;
    //! StateError "No organisation is currently selected" without a workspace.
    Future<void> change(Change change);
    Future<void> addNew(QStringList collectionUids);
    Future<void> takeNew(QStringList collectionUids);
    //! Offers the fields of a collection that existing records still need; nothing for a
    //! fresh collection or when no record needs them.
    Future<void> addFields(QString collectionUid, QStringList blank, QStringList optionsChanged = {});
    Future<void> takeFields(QString collectionUid, QStringList fieldUids);
    Future<void> reject();

private:
    Future<void> loadNow();
    Future<void> changeNow(Change change);
    Future<ExtractionFillOffered> fieldsAdded(ExtractionFillOffered offer, QString collectionUid, QStringList blank,
                                              QStringList optionsChanged);

    Ports m_ports;
    collection::NotifiedValue<ExtractionFillOffered> m_offered;
    std::optional<std::pair<QString, QString>> m_loadedFor;
    SequentialLock<void> m_changes;
};

} // namespace pellum::extraction
