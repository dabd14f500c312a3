#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace pellum::dorvik {
class DorvikLlmToolCall;
} // namespace pellum::dorvik

namespace pellum::assistant {

//! \brief The text table as the assistant's states read it: a key without a text reads as
//! itself.
struct AssistantTexts
{
    std::function<QString(const QString& key)> text;
    std::function<QString(const QString& key, qint64 count)> plural;
    //! A plural text for \a count with its placeholders filled by \a args. Unset: `plural`.
    std::function<QString(const QString& key, qint64 count, const QStringList& args)> pluralWith;

    QString t(const QString& key) const { return text ? text(key) : key; }
    QString p(const QString& key, qint64 count) const { return plural ? plural(key, count) : key; }
    QString p(const QString& key, qint64 count, const QStringList& args) const
    {
        return pluralWith ? pluralWith(key, count, args) : p(key, count);
    }
};

//! The first line of \a text, trimmed.
QString assistantFirstLine(const QString& text);

//! The line of a tool call: its running or done label (\a count calls of the same tool
//! done), "failed" or "stopped", else its name in words.
QString assistantCallLabel(const dorvik::DorvikLlmToolCall& call, int count, const AssistantTexts& texts);

} // namespace pellum::assistant
