/*
 * Finds texts by key in a JSON object and fills their placeholders. tr() and plural() both go
 * through find() and then fill(), but expect different things under the key: tr() a string,
 * plural() an object of forms. load() supplies the table from the program's resources.
 */
#include "app/localization/TextTable.h"

#include "core/logging/LogCategories.h"
#include "core/utils/TextFormat.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

namespace pellum::app {

std::optional<TextTable> TextTable::load(const QString& locale)
{
    if (locale != QLatin1String("en"))
        return std::nullopt;
    // Read and parsed once, on the first call for "en". If the resource does not open, the empty
    // data parses to an empty object, so load() still returns a table and lookups give back their
    // keys.
    static const QJsonObject table = [] {
        QFile file(QStringLiteral(":/pellum/translations/en.json"));
        if (!file.open(QIODevice::ReadOnly))
            qCWarning(lcL10n) << "The English text table is missing from this build";
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return TextTable(table);
}

std::optional<QJsonValue> TextTable::find(const QString& key) const
{
    // A key stored with its dots as one name wins over the nested path: "a.b" is tried whole, then
    // as b inside a.
    if (m_table.contains(key))
        return m_table.value(key);
    if (!key.contains(QLatin1Char('.')))
        return std::nullopt;
    QJsonValue node(m_table);
    for (const QString& name : key.split(QLatin1Char('.'))) {
        // Each step needs an object that holds the name, so a path leading through a string ends
        // in nullopt.
        if (!node.isObject() || !node.toObject().contains(name))
            return std::nullopt;
        node = node.toObject().value(name);
    }
    return node;
}

bool TextTable::contains(const QString& key) const
{
    return find(key).has_value();
}

QString TextTable::fill(const QString& text, const QStringList& args, const QVariantMap& named)
{
    return utils::TextFormat::fillPlaceholders(text, args, named);
}

QString TextTable::tr(const QString& key, const QStringList& args, const QVariantMap& named) const
{
    auto cached = m_cache.constFind(key);
    QString text;
    if (cached != m_cache.constEnd()) {
        text = *cached;
    } else {
        const auto found = find(key);
        if (!found || !found->isString()) {
            qCWarning(lcL10n).noquote() << "Localization key [" + key + "] not found";
            return key;
        }
        text = found->toString();
        // The text is cached unfilled, since arguments differ between calls. Misses are not
        // cached, so each one is logged again.
        m_cache.insert(key, text);
    }
    return fill(text, args, named);
}

QString TextTable::plural(const QString& key, qint64 count, const QStringList& args, const QVariantMap& named) const
{
    const auto found = find(key);
    if (!found || !found->isObject()) {
        qCWarning(lcL10n).noquote() << "Localization key [" + key + "] not found";
        return key;
    }
    const QJsonObject forms = found->toObject();
    // Any count other than 0, 1 or 2, negative ones included, takes "other".
    QString form = count == 0 ? QStringLiteral("zero")
                   : count == 1 ? QStringLiteral("one")
                   : count == 2 ? QStringLiteral("two")
                                : QStringLiteral("other");
    if (!forms.value(form).isString())
        form = QStringLiteral("other");
    if (!forms.value(form).isString()) {
        qCWarning(lcL10n).noquote() << "Localization key [" + key + "] not found";
        return key;
    }
    // Given arguments replace the count, they do not follow it. With only "one" and "other"
    // present, a count of 2 falls back to "other", and "{} files" becomes "2 files".
    const QStringList positional = args.isEmpty() ? QStringList{QString::number(count)} : args;
    return fill(forms.value(form).toString(), positional, named);
}

} // namespace pellum::app
