#pragma once

#include "features/collection/settings/SettingsPageBase.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

//! \brief The fields page of a collection's settings: every field of the collection, the
//! built-in ones included, with its primary and unique tags and the step that configures
//! it (the record ID page, a schema field's configuration, none for the other built-ins).
class FieldsPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    //! One map per field: key, label, icon, tags ("primary · unique"), step ("recordId",
    //! "editField" or empty).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit FieldsPageState(QObject* parent = nullptr) : SettingsPageBase(parent) {}

    QVariantList rows() const;

signals:
    void rowsChanged();

private:
    void inputsGiven() override;

    QMetaObject::Connection m_collectionWatch;
};

} // namespace pellum::collection
