#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Where controls whose only label is a picture (an icon, a glyph) check that they
//! were given a name for assistive technology. A missing one is a warning in debug builds,
//! so the screen that forgot it is found while it is being built.
class AccessibleNames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    //! Whether missing names are reported; on in debug builds.
    Q_PROPERTY(bool warns MEMBER m_warns NOTIFY warnsChanged)

public:
    using QObject::QObject;

    //! Warns (when `warns` is on) that `control`, of type `type`, has an empty `name`.
    Q_INVOKABLE void require(QObject* control, const QString& name, const QString& type) const;

signals:
    void warnsChanged();

private:
#ifdef NDEBUG
    bool m_warns = false;
#else
    bool m_warns = true;
#endif
};

} // namespace pellum::ui
