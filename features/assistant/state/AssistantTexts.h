#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>

namespace pellum::assistant {

//! \brief The text table as the assistant's states read it: a key without a text reads as
//! itself.
struct AssistantTexts
{
    std::function<QString(const QString& key)> text;
    std::function<QString(const QString& key, qint64 count)> plural;

    QString t(const QString& key) const { return text ? text(key) : key; }
    QString p(const QString& key, qint64 count) const { return plural ? plural(key, count) : key; }
    //! The text of \a key with its `{}` filled by \a args and its `{name}` by \a named.
    QString t(const QString& key, const QStringList& args, const QVariantMap& named = {}) const;
    //! The plural text of \a key for \a count (its `{}` the count) with its `{name}` filled by
    //! \a named.
    QString p(const QString& key, qint64 count, const QVariantMap& named) const;
};

//! The first line of \a text, trimmed.
QString assistantFirstLine(const QString& text);


} // namespace pellum::assistant
