#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

namespace pellum::collection {

//! \brief One step of a collection's settings panel: which page it shows and, for a
//! field's or a filter's configuration, what it configures (none for a new filter).
class CollectionStep
{
public:
    enum class Kind {
        settings,
        layout,
        fields,
        allFields,
        editField,
        recordIdConfig,
        visibility,
        shareFormat,
        exportRecords,
        filter,
        filterConfig,
        aiAutopilot
    };

    CollectionStep() = default;
    //! A step that carries nothing (the field and filter steps then carry none).
    explicit CollectionStep(Kind kind) : m_kind(kind) {}
    static CollectionStep editField(SchemaFieldPtr field);
    static CollectionStep filterConfig(FieldValuePtr filter);

    Kind kind() const { return m_kind; }
    const SchemaFieldPtr& field() const { return m_field; }
    const FieldValuePtr& filter() const { return m_filter; }
    //! What the step's page keeps of the user's choices, so that the page made again for
    //! the step (on another presentation of the panel) shows them; empty for a new step.
    const QVariantMap& kept() const { return m_kept; }
    void keep(QVariantMap kept) { m_kept = std::move(kept); }

    //! The text-table key of the title; the record-id step's title is the fixed text
    //! "Record ID" (`fixedTitle`).
    QString titleKey() const;
    std::optional<QString> fixedTitle() const;
    //! The step's name as the screens pass it: "settings", "layout", "fields",
    //! "allFields", "editField", "recordId", "visibility", "shareFormat", "export",
    //! "filter", "filterConfig", "aiAutopilot".
    QString name() const;
    //! The step of \a name; none for an unknown name.
    static std::optional<Kind> kindNamed(const QString& name);

    bool operator==(const CollectionStep& other) const
    {
        return m_kind == other.m_kind && m_field == other.m_field && m_filter == other.m_filter;
    }

private:
    Kind m_kind = Kind::settings;
    SchemaFieldPtr m_field;
    FieldValuePtr m_filter;
    QVariantMap m_kept;
};

} // namespace pellum::collection
