/*
 * Reads screen texts through one lookup function shared by the whole process, which install()
 * replaces.
 */
#include "features/collection/state/CollectionTexts.h"

namespace pellum::collection {

namespace collection_texts_local {
CollectionTexts::Lookup& lookup()
{
    // A function-local static is built on first use, so a caller that runs during static
    // initialisation still finds a constructed, empty lookup.
    static CollectionTexts::Lookup installed;
    return installed;
}
} // namespace collection_texts_local

QString CollectionTexts::t(const QString& key)
{
    const auto& lookup = collection_texts_local::lookup();
    return lookup ? lookup(key) : key;
}

QString CollectionTexts::tArg(const QString& key, const QString& argument)
{
    QString text = t(key);
    const qsizetype at = text.indexOf(QStringLiteral("{}"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

void CollectionTexts::install(Lookup lookup)
{
    collection_texts_local::lookup() = std::move(lookup);
}

} // namespace pellum::collection
