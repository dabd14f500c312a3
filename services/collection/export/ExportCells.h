#pragma once

#include "services/collection/export/ExportDates.h"
#include "services/collection/export/ExportReads.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace pellum::collection {
class Collection;
}

namespace pellum::collection::recordexport {

//! \brief One column of an export: a system column, the review state or a field.
struct ExportColumn
{
    enum class Kind { recordId, reviewState, createdTime, updatedTime, createdBy, updatedBy, field };
    Kind kind = Kind::field;
    SchemaFieldPtr field;
    QString header;
};

//! The columns of \a collection that \a visible names, in export order: "recordId", the
//! review state (when \a reviewStateHeader is given), "createdTime", "updatedTime",
//! "createdBy", "updatedBy", then the visible fields but files by their index. A field's
//! header is its name, or its key when the trimmed name is empty.
std::vector<ExportColumn> exportColumns(const Collection& collection, const QSet<QString>& visible,
                                        const std::optional<QString>& reviewStateHeader);

QStringList headerOf(const std::vector<ExportColumn>& columns);

//! \brief Turns stored records into the cell texts of one export. Everything it looks up
//! (members, texts, date patterns) is read once when it is made.
class ExportCells
{
public:
    ExportCells(CollectionEnvironment environment, const DatePatterns& patterns);

    //! One text per column; empty texts become the not-available text.
    QStringList cellsFor(const ExportRecordRow& record, const ExportValues& values,
                         const std::vector<ExportColumn>& columns) const;
    //! The text of a stored value row of \a field; empty without a row, or when the value
    //! or its text cannot be made.
    QString fieldCell(const SchemaFieldPtr& field, const database::Row* stored) const;
    //! The member label of \a userUid: "Name (email, phone)"; blank uid: empty; no label:
    //! the unknown-user text.
    QString memberCell(const QString& userUid) const;
    //! "Name (tel…, mailto…)" of the contact; blank uid: empty; unknown: the unknown-user text.
    QString contactCell(const QString& contactUid) const;
    //! The full name of \a userUid for "Created By" and "Updated By".
    QString personName(const std::optional<QString>& userUid) const;

private:
    CollectionEnvironment m_environment;
    DateTexts m_dates;
    QHash<QString, QString> m_names;
    QHash<QString, QString> m_labels;
    QString m_notAvailable;
    QString m_unknownUser;
    QString m_reviewed;
    QString m_draft;
};

} // namespace pellum::collection::recordexport
