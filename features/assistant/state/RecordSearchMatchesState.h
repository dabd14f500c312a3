#pragma once

#include "services/collection/models/Record.h"
#include "services/dorvik/agents/RecordSearch.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace pellum::collection {
struct CollectionEnvironment;
} // namespace pellum::collection

namespace pellum::assistant {

//! \brief Every match of one record search, loaded page by page for the matches page.
//!
//! The first page of 25 loads at once; `loadMore` asks for the next one, one request at a
//! time, while fewer than the search's `count` have loaded. Paging stops for good on an
//! empty page (records deleted since the search counted them) or a failed query, which is
//! logged; the rows loaded before stay. The header shows the search's count, not the number
//! loaded. The rows' fields are worked out over every loaded record, so a field empty in the
//! first page joins once a later record holds a value for it. A page that arrives after the
//! state went away changes nothing.
class RecordSearchMatchesState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the detail panes")
    Q_PROPERTY(QString collectionName READ collectionName CONSTANT)
    Q_PROPERTY(QString collectionUid READ collectionUid CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    //! The loaded rows, each as a results card's row ("uid", "title", "reviewed", "values").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool stopped READ stopped NOTIFY changed)
    //! More can come: not stopped and fewer loaded than `count`; the end row then loads more.
    Q_PROPERTY(bool moreToCome READ moreToCome NOTIFY changed)

public:
    static constexpr int kPageSize = 25;

    //! Starts loading the first page. \a environment writes the values; without one the rows
    //! show titles only.
    explicit RecordSearchMatchesState(dorvik::RecordSearch search,
                                      std::shared_ptr<const collection::CollectionEnvironment> environment = nullptr,
                                      QObject* parent = nullptr);

    QString collectionName() const { return m_search.collection().name(); }
    QString collectionUid() const { return m_search.collection().uid(); }
    int count() const { return m_search.count(); }
    QVariantList rows() const;
    bool loading() const { return m_loading; }
    bool stopped() const { return m_stopped; }
    bool moreToCome() const;
    const dorvik::RecordSearch& search() const { return m_search; }
    const std::vector<collection::Record>& records() const { return m_records; }

    //! Asks for the next page; nothing while one loads, after paging stopped or once every
    //! match has loaded.
    Q_INVOKABLE void loadMore();

signals:
    void changed();

private:
    dorvik::RecordSearch m_search;
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
    std::vector<collection::Record> m_records;
    bool m_loading = false;
    bool m_stopped = false;
};

} // namespace pellum::assistant
