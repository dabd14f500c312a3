#pragma once

#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/VarnelController.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel::test {

//! The English text table's text of \a key ("{}" left as written); the key when absent.
QString tableText(const QString& key);
//! The plural form for \a count with "{}" filled.
QString tablePlural(const QString& key, qint64 count);

//! A field of \a type made by the collection model from its stored parts.
collection::SchemaFieldPtr makeField(collection::FieldType type, const QString& uid, const QString& collection, int index,
                                     const QString& name, const std::string& config = "{}",
                                     const QString& description = QStringLiteral("What it holds."));

//! The seeded Orders collection: Name (text, primary), Colour (select Red, Blue, Green),
//! Amount (price AED), Stage (status New, Done), Weight (number kg), Photos (several
//! images), Tags (multi_select Urgent).
collection::Collection ordersCollection();

//! \brief The collection service as the edits reach it: collections in memory, the counts
//! a test sets, and a write that can fail on the server or only on this device.
class FakeCollections
{
public:
    enum class Failure { none, server, localAfterServer };

    VarnelCollectionPorts ports();
    //! The collection stored here with \a uid.
    const collection::Collection& stored(const QString& uid) const;
    void replace(collection::Collection collection);

    //! This device's copy.
    std::vector<collection::Collection> local;
    //! The backend's copy (the `collections` rows).
    std::vector<collection::Collection> remote;
    std::map<QString, int> holding;
    std::map<QString, int> optionHolding;
    int total = 0;
    std::map<QString, QSet<QString>> misfitsByField;
    int refill = 0;
    bool countFails = false;
    //! Why trimFiles fails; it succeeds when none.
    std::optional<std::string> trimFailure;
    Failure failure = Failure::none;
    int writes = 0;
    int refreshes = 0;
    std::vector<std::pair<QString, QSet<QString>>> trimmed;
    std::vector<std::string> filled;
    std::vector<std::pair<QString, QStringList>> offered;
};

} // namespace pellum::dorvik::varnel::test
