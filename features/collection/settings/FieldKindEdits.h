#pragma once

#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/SchemaField.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief The edits of a field's kind settings as the field configuration page makes them:
//! each gives the changed copy of a field, or the field itself when the edit does not
//! apply to its kind. Nothing here stores anything.
namespace field_kind_edits {

//! Whether the kind keeps a unique flag: text (e-mail and web addresses too), number,
//! price and one contact.
bool canBeUnique(const SchemaField& field);
//! Whether chat reads may fill the field: every kind but the team-member ones.
bool canBeFilled(const SchemaField& field);

SchemaFieldPtr withName(const SchemaFieldPtr& field, const QString& name);
SchemaFieldPtr withDescription(const SchemaFieldPtr& field, const QString& description);
//! A number's suffix or a price's prefix, stored trimmed and dropped when blank.
SchemaFieldPtr withAffix(const SchemaFieldPtr& field, const QString& affix);
//! The number's suffix or the price's prefix; empty for other kinds.
QString affixOf(const SchemaField& field);
SchemaFieldPtr withDateType(const SchemaFieldPtr& field, DateType type);
//! A web-address field limited to \a domains: each trimmed, blanks dropped, the rest joined
//! with "|" behind "url:" and read back as a format rule, so a "|" inside an entry splits
//! it. No domains allows every web address.
SchemaFieldPtr withDomains(const SchemaFieldPtr& field, const QStringList& domains);
QStringList domainsOf(const SchemaField& field);

//! The options of a select, multi-select or status field; none for other kinds.
std::vector<FieldSelectOption> optionsOf(const SchemaField& field);
SchemaFieldPtr withOptions(const SchemaFieldPtr& field, std::vector<FieldSelectOption> options);
//! The set of the options' values of a choice field; empty for other kinds.
QStringList optionValues(const SchemaField& field);
//! The colour name an option editor starts with: a new option at \a index takes the
//! colour at that place of the twelve; an edited one keeps its own ("emarald" read as
//! emerald) or takes the one at its place when it has none of the twelve.
QString startingColour(const std::optional<QString>& colour, qint64 index);
//! The option editor's text saved: none for a blank text; else the list with a new option
//! appended (when \a editing is none or outside the list) or the option at \a editing
//! given the trimmed text as its label and value and \a colour, keeping its uid and
//! category.
std::optional<std::vector<FieldSelectOption>> savedOption(std::vector<FieldSelectOption> options,
                                                          std::optional<int> editing, const QString& text,
                                                          const QString& colour);

//! One contact or several, one member or several: the field as the other kind of the pair,
//! keeping its shared settings; a new single contact is not unique. The field itself when
//! it already is of that kind or is of no such pair.
SchemaFieldPtr withSeveral(const SchemaFieldPtr& field, bool several);
bool allowsSeveral(const SchemaField& field);
SchemaFieldPtr withFileType(const SchemaFieldPtr& field, files::FileType type);

} // namespace field_kind_edits

} // namespace pellum::collection
