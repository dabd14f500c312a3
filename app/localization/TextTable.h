#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

namespace pellum::app {

//! \brief The table of English texts by dotted key, with placeholder filling and plurals.
//!
//! A key that the table lacks is logged and shown as itself. Placeholders are filled in
//! one pass over the text: an inserted value is never scanned again, so a room called
//! "Deals {}" stays as it is.
class TextTable
{
public:
    TextTable() = default;
    explicit TextTable(QJsonObject table) : m_table(std::move(table)) {}

    //! The table compiled into the program (locale "en"); none for any other locale.
    static std::optional<TextTable> load(const QString& locale);

    QString tr(const QString& key, const QStringList& args = {}, const QVariantMap& named = {}) const;
    //! The plural form for \a count (zero, one, two, else other; other when the form is
    //! missing). The count fills "{}" when no other positional arguments are given.
    QString plural(const QString& key, qint64 count, const QStringList& args = {}, const QVariantMap& named = {}) const;

    bool contains(const QString& key) const;

    //! Fills `{}` with \a args in order and `{name}` with \a named, in one pass.
    static QString fill(const QString& text, const QStringList& args, const QVariantMap& named);

private:
    std::optional<QJsonValue> find(const QString& key) const;

    QJsonObject m_table;
    mutable QHash<QString, QString> m_cache;
};

} // namespace pellum::app
