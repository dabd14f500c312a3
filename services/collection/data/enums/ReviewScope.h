#pragma once

#include "services/database/Statement.h"

#include <QtCore/QString>

#include <cstddef>
#include <string>

namespace pellum::collection {

//! \brief Which rows of collection_records one record query may see with respect to
//! review. Immutable; compared by kind and fields.
//!
//! Reviewed records are visible to everybody, an unreviewed record (a draft) only to its
//! creator and only in the scopes that include the user's own drafts, a record whose
//! decline waits to be sent ("reject") in no scope. OwnPending also shows the records
//! that carry an open AI change (status "pending" or "failed") of the user in the
//! workspace.
//!
//! Two forms select the same rows: `filter`, a condition over the table (or an alias)
//! with every value bound, and `sql`, the fixed fragment for statements that name the
//! records table "r".
class ReviewScope
{
public:
    enum class Kind { ReviewedOnly, WithMine, UnreviewedMine, OwnPending };

    static ReviewScope reviewedOnly();
    static ReviewScope withMine(QString me);
    static ReviewScope unreviewedMine(QString me);
    static ReviewScope ownPending(QString me, QString organisation);

    Kind kind() const { return m_kind; }
    //! The signed-in user; empty for ReviewedOnly.
    const QString& me() const { return m_me; }
    //! The workspace of OwnPending; empty otherwise.
    const QString& organisation() const { return m_organisation; }

    //! The scope's condition AND notDeclining, over \a table (a name or an alias).
    database::Statement filter(const std::string& table = kTable) const;
    //! "(" fragment ") AND " notDecliningSql, with the fragment's variables as text.
    //! ArgumentError for OwnPending, which has no raw form.
    database::Statement sql() const;

    static database::Statement notDeclining(const std::string& table = kTable);
    static database::Statement ownDraft(const std::string& table, const QString& me);
    static database::Statement ownPendingCondition(const std::string& table, const QString& me,
                                                   const QString& organisation);
    //! A scalar subquery: the newest created_at of the user's open changes on the row's
    //! record in the workspace, or null.
    static database::Statement latestOwnChangeAt(const std::string& table, const QString& me,
                                                 const QString& organisation);
    static const char* notDecliningSql();

    //! "ReviewedOnly()", "WithMine(me)", "UnreviewedMine(me)", "OwnPending(me, org)".
    QString toString() const;
    bool operator==(const ReviewScope& other) const = default;
    std::size_t hash() const;

    static constexpr const char* kTable = "collection_records";

private:
    ReviewScope(Kind kind, QString me, QString organisation);

    Kind m_kind;
    QString m_me;
    QString m_organisation;
};

std::size_t qHash(const ReviewScope& scope, std::size_t seed = 0);

} // namespace pellum::collection
