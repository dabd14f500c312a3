#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/models/KnownRecords.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::dorvik {

class RecordLookups;

//! \brief A search of one collection: its criteria, how many records match, and a sample
//! of the first matches, loaded once.
//!
//! Every record a search loads goes into the conversation's known records as a weak
//! reference: the sample is held by the search (and so by whatever holds the search), a
//! page of `items` by its caller.
class RecordSearch
{
public:
    using RecordPtr = std::shared_ptr<const collection::Record>;

    //! How many records the sample holds at most.
    static constexpr int kSampleSize = 20;
    //! How many records a preview shows at most.
    static constexpr int kPreviewSize = 5;

    //! A searched one: \a filters and \a textQuery applied, `count` the records matching.
    static Future<RecordSearch> create(std::shared_ptr<KnownRecords> known, std::shared_ptr<RecordLookups> lookups,
                                       collection::Collection collection, std::string instructions,
                                       std::vector<collection::FieldValuePtr> filters, std::vector<std::string> notes,
                                       std::string id, std::optional<QString> textQuery);
    //! One that was not searched: no filters, count 0.
    static RecordSearch notSearched(std::shared_ptr<KnownRecords> known, std::shared_ptr<RecordLookups> lookups,
                                    collection::Collection collection, std::string instructions,
                                    std::vector<std::string> notes, std::string id);

    const std::string& id() const { return m_d->id; }
    int count() const { return m_d->count; }
    bool searched() const { return m_d->searched; }
    const collection::Collection& collection() const { return m_d->collection; }
    const std::string& instructions() const { return m_d->instructions; }
    const std::vector<collection::FieldValuePtr>& filters() const { return m_d->filters; }
    const std::vector<std::string>& notes() const { return m_d->notes; }
    const std::optional<QString>& textQuery() const { return m_d->textQuery; }

    //! Each filter as its field's key and its value as the model writes it, then the text
    //! query as text "…", joined by "; "; empty for neither.
    QString appliedCriteria(const collection::CollectionEnvironment& environment) const;
    //! One line for the model: "3 matches in Orders for status \"paid\"" ("every record"
    //! without criteria), or "couldn't search Orders" with what could not be applied.
    QString summary(const collection::CollectionEnvironment& environment) const;
    //! "RecordSearch(id: …, collection: …, searched: …, criteria: …, count: …)".
    QString toString(const collection::CollectionEnvironment& environment) const;
    //! The schema field uid of each filter, in filter order and each once: the columns the
    //! matches show first.
    std::vector<QString> filteredFieldIds() const;

    //! Up to \a limit matches from \a offset, nearest first, each remembered in the known
    //! records. Out of range (a negative offset, a limit below 1, an offset at or past
    //! `count`) answers none without asking: a search that did not run never asks.
    Future<std::vector<RecordPtr>> items(int offset, int limit);
    //! The first kSampleSize matches, loaded on the first call and kept (copies share
    //! them). A search that was not searched has none.
    Future<std::vector<collection::Record>> sample();
    //! The first kPreviewSize records of the sample.
    Future<std::vector<collection::Record>> preview();
    //! The first kPreviewSize records of the kept sample; none before the sample is loaded.
    std::optional<std::vector<collection::Record>> loadedPreview() const;

private:
    struct Data
    {
        std::shared_ptr<KnownRecords> known;
        std::shared_ptr<RecordLookups> lookups;
        collection::Collection collection;
        std::string instructions;
        std::vector<collection::FieldValuePtr> filters;
        std::vector<std::string> notes;
        std::string id;
        std::optional<QString> textQuery;
        int count = 0;
        bool searched = false;
        std::optional<std::vector<RecordPtr>> sample;
    };
    explicit RecordSearch(std::shared_ptr<Data> data) : m_d(std::move(data)) {}

    std::shared_ptr<Data> m_d;
};

} // namespace pellum::dorvik
