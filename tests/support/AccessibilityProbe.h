#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace pellum::test {

//! \brief What assistive technology sees of an item: role, texts, states, value and actions as
//! the platform's accessibility layer reads them, for view tests written in QML.
class AccessibilityProbe : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    //! The role's name as Qt spells it ("Button", "CheckBox", ...); "" when the item has none.
    Q_INVOKABLE QString role(QObject* item) const;
    Q_INVOKABLE QString name(QObject* item) const;
    Q_INVOKABLE QString description(QObject* item) const;
    //! The set states by name ("checked", "disabled", "focused", ...), sorted.
    Q_INVOKABLE QStringList states(QObject* item) const;
    //! The current value of a progress bar or slider; undefined for other items.
    Q_INVOKABLE QVariant value(QObject* item) const;
    Q_INVOKABLE QStringList actions(QObject* item) const;
    //! Runs the named action ("Press", "Toggle", ...) as a screen reader would.
    Q_INVOKABLE bool doAction(QObject* item, const QString& action) const;
    //! The accessible subtree under `item` that is shown, one "Role: name" line per node,
    //! indented by depth.
    Q_INVOKABLE QStringList tree(QObject* item) const;
};

} // namespace pellum::test
