#pragma once

#include "features/collection/enums/CollectionLayout.h"
#include "features/collection/enums/FilterCondition.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace pellum::collection {

class SchemaField;

//! \brief Short labels of a field's configuration and of a layout, drawn the same way by
//! every screen that shows them. \a text turns a text-table key and its arguments into
//! the shown text.
class SchemaFieldUiExtension
{
public:
    using Text = std::function<QString(const QString& key, const QStringList& args)>;

    //! A number's unit, a price's currency, a date's date-only or date-and-time, a file
    //! field's accepted kind and whether it takes one file or several; none for the rest.
    static QStringList uiConfigTags(const SchemaField& field, const Text& text);
    //! The label of a file field's accepted kind.
    static QString fileTypeLabel(files::FileType type, const Text& text);
    //! The label of \a layout in the settings menu.
    static QString layoutLabel(CollectionLayout layout, const Text& text);

    //! The conditions a filter on \a field offers, the default first; they depend on the
    //! field's kind alone. Empty for file fields.
    static std::vector<FilterCondition> filterConditions(const SchemaField& field);
    //! Every kind but file.
    static bool isFilterable(const SchemaField& field) { return !filterConditions(field).empty(); }
    //! The glyph of the field's kind, as the field-type picker and the table's columns
    //! show it.
    static QString uiIcon(const SchemaField& field);
};

} // namespace pellum::collection
