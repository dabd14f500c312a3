#pragma once

#include "features/collection/enums/SystemField.h"
#include "services/collection/models/FieldType.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

class Collection;

//! \brief What a column of the records table holds.
namespace TableColumnKindNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(TableColumnKind)
enum class TableColumnKind { checkbox, recordNumber, field, system, time, addField };
Q_ENUM_NS(TableColumnKind)
} // namespace TableColumnKindNs

using TableColumnKindNs::TableColumnKind;

//! \brief One column of the records table.
struct TableColumn
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double insetBefore MEMBER insetBefore)
    Q_PROPERTY(double insetAfter MEMBER insetAfter)
    Q_PROPERTY(pellum::collection::TableColumnKind kind MEMBER kind)

public:
    static constexpr double kDefaultWidth = 160;

    QString id;
    QString label;
    QString icon;
    double width = kDefaultWidth;
    double insetBefore = 16;
    double insetAfter = 24;
    TableColumnKind kind = TableColumnKind::field;
    FieldType fieldType = FieldType::text;
    SystemField systemField = SystemField::recordId;

    //! The record number, each visible schema field in schema order, then the visible
    //! built-in columns; fixed English titles for the built-ins.
    static std::vector<TableColumn> build(const Collection& collection, const QStringList& visible);
    //! The icon font's glyph of a field kind (e-mail and link text fields have their own).
    static QString kindIcon(FieldType type, bool email = false, bool url = false);
};

} // namespace pellum::collection
