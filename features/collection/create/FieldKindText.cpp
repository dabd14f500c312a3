/*
 * Finds the picker entry that stands for a schema field and reads the label key and glyph from it.
 * One constant table serves both as the picker's ordered list and as the source of every lookup. A
 * field's label and icon take the same path: the field is reduced to a kind and a variant, the
 * table is scanned for that pair, and plain text's key or glyph is used when nothing matches.
 */
#include "features/collection/create/FieldKindText.h"

#include "services/collection/models/SchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

namespace pellum::collection {

namespace field_kind_text {

// Only text fields can get a variant; for other kinds it stays empty, which is how their table
// rows are stored. Email is tested before url, so a field answering yes to both counts as email. A
// url text field, for example, gives the pair (text, "url") and so the row with the "link" glyph.
const FieldKindChoice* choiceOf(const collection::SchemaField& field)
{
    QString variant;
    if (const auto* text = dynamic_cast<const collection::TextSchemaField*>(&field)) {
        if (text->isEmail())
            variant = QStringLiteral("email");
        else if (text->isUrl())
            variant = QStringLiteral("url");
    }
    return fieldKindChoice(field.type(), variant);
}

} // namespace field_kind_text

const std::vector<FieldKindChoice>& fieldKindChoices()
{
    using collection::FieldType;
    // Built on the first call and never changed afterwards. fieldKindChoice hands out pointers to
    // these elements, so the vector must stay constant for them to remain valid. No pair of kind
    // and variant occurs twice, so the order matters to the picker but not to lookups.
    static const std::vector<FieldKindChoice> choices{
        {FieldType::text, {}, QStringLiteral("collections.field_types.text"), QStringLiteral("notes")},
        {FieldType::text, QStringLiteral("email"), QStringLiteral("collections.field_types.email"), QStringLiteral("mail")},
        {FieldType::text, QStringLiteral("url"), QStringLiteral("collections.field_types.url"), QStringLiteral("link")},
        {FieldType::number, {}, QStringLiteral("collections.field_types.number"), QStringLiteral("tag")},
        {FieldType::price, {}, QStringLiteral("collections.field_types.price"), QStringLiteral("sell")},
        {FieldType::date, {}, QStringLiteral("collections.field_types.date"), QStringLiteral("calendar_today")},
        {FieldType::select, {}, QStringLiteral("collections.field_types.single_select"),
         QStringLiteral("radio_button_checked")},
        {FieldType::multiSelect, {}, QStringLiteral("collections.field_types.multi_select"), QStringLiteral("checklist")},
        {FieldType::status, {}, QStringLiteral("collections.field_types.status"), QStringLiteral("flag")},
        {FieldType::location, {}, QStringLiteral("collections.field_types.location"), QStringLiteral("location_on")},
        {FieldType::file, {}, QStringLiteral("collections.field_types.files"), QStringLiteral("attach_file")},
        {FieldType::person, {}, QStringLiteral("collections.field_types.team_members"), QStringLiteral("group")},
        {FieldType::contact, {}, QStringLiteral("collections.field_types.contact"), QStringLiteral("contact_page")},
        {FieldType::boolean, {}, QStringLiteral("collections.field_types.checkbox"), QStringLiteral("check_box")},
    };
    return choices;
}

const FieldKindChoice* fieldKindChoice(collection::FieldType kind, const QString& variant)
{
    using collection::FieldType;
    // The several-people and several-contacts kinds are offered under their single names.
    if (kind == FieldType::multiPerson)
        kind = FieldType::person;
    if (kind == FieldType::multiContact)
        kind = FieldType::contact;
    // Both parts must match exactly: (number, "email") finds nothing, although number has a row of
    // its own.
    for (const FieldKindChoice& choice : fieldKindChoices())
        if (choice.kind == kind && choice.variant == variant)
            return &choice;
    return nullptr;
}

QString fieldKindLabelKey(const collection::SchemaField& field)
{
    const FieldKindChoice* choice = field_kind_text::choiceOf(field);
    // A null choice falls back to the key of the plain text row, so callers get a usable key for
    // any field.
    return choice ? choice->labelKey : QStringLiteral("collections.field_types.text");
}

QString fieldKindIcon(const collection::SchemaField& field)
{
    const FieldKindChoice* choice = field_kind_text::choiceOf(field);
    return choice ? choice->icon : QStringLiteral("notes");
}

} // namespace pellum::collection
