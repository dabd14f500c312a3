#pragma once

#include "services/collection/models/FieldType.h"

#include <QtCore/QString>

#include <vector>

namespace pellum::collection {
class SchemaField;
}

namespace pellum::collection {

//! \brief One entry of the field-type picker: a kind, its variant ("email", "url" or
//! empty) and the text-table key of its label.
struct FieldKindChoice
{
    collection::FieldType kind;
    QString variant;
    QString labelKey;
    //! The icon-font glyph name of the kind.
    QString icon;
};

//! The picker's entries in their order: Text, Email, URL, Number, Price, Date, Single
//! Select, Multi Select, Status, Location, Files, Team Members, Contact, Checkbox.
const std::vector<FieldKindChoice>& fieldKindChoices();

//! The entry of \a kind with \a variant ("email", "url" or empty); the several-people and
//! several-contacts kinds answer their single kinds' entries; null for none.
const FieldKindChoice* fieldKindChoice(collection::FieldType kind, const QString& variant);

//! The text-table key of a field's kind label (e-mail and web-address text fields have
//! their own) and its glyph name.
QString fieldKindLabelKey(const collection::SchemaField& field);
QString fieldKindIcon(const collection::SchemaField& field);

} // namespace pellum::collection
