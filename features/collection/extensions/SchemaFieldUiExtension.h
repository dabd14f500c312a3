#pragma once

#include "features/collection/enums/CollectionLayout.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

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
};

} // namespace pellum::collection
