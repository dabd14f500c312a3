#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::database {

//! \brief What a typed search becomes: an FTS5 match over a trigram table for the terms
//! long enough to have trigrams, and the shorter terms, which callers match with LIKE.
//!
//! Both parts go into statements as bound arguments only.
struct FtsQuery
{
    //! Quoted phrases separated by single blanks (all of them must match); absent when
    //! no term is long enough.
    std::optional<QString> match;
    //! Terms of one or two characters with "%" and "_" removed, in input order.
    QStringList shortTerms;
    //! The terms of one or two characters as typed, "%" and "_" kept, in input order: for
    //! callers that match them literally (LIKE with the wildcards escaped).
    QStringList literalShortTerms;
};

//! Splits \a text at white space. Terms of three or more characters become phrases
//! (inner double quotes doubled); shorter ones short terms. Characters are Unicode
//! scalar values, as the trigram tokenizer counts them: two emoji are a short term.
FtsQuery buildFtsQuery(const QString& text);

} // namespace pellum::database
