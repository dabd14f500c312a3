#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief A handle a screen uses to move focus to a field it does not hold directly.
//! The field listens to it; `hasFocus` is written back by the field.
class FocusNode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasFocus READ hasFocus WRITE setHasFocus NOTIFY hasFocusChanged)

public:
    using QObject::QObject;

    bool hasFocus() const { return m_hasFocus; }
    void setHasFocus(bool hasFocus);

    Q_INVOKABLE void requestFocus() { emit focusRequested(); }
    Q_INVOKABLE void unfocus() { emit unfocusRequested(); }

signals:
    void hasFocusChanged();
    void focusRequested();
    void unfocusRequested();

private:
    bool m_hasFocus = false;
};

//! \brief The shared state of a form screen: focus nodes by field name (created on first
//! use, released with the form) and the fields that take part in `validate`.
class FormRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int focusNodeCount READ focusNodeCount NOTIFY focusNodesChanged)

public:
    using QObject::QObject;
    ~FormRegistry() override;

    Q_INVOKABLE pellum::ui::FocusNode* focusNode(const QString& name);
    int focusNodeCount() const { return static_cast<int>(m_nodes.size()); }

    //! Fields join in their Component.onCompleted and leave on destruction.
    Q_INVOKABLE void addField(QObject* field);
    Q_INVOKABLE void removeField(QObject* field);
    //! Calls `validate()` on every field (each shows its own text); true when all pass.
    Q_INVOKABLE bool validate();
    //! Takes the focus away from whichever of the form's nodes holds it.
    Q_INVOKABLE void unfocusAll();

signals:
    void focusNodesChanged();

private:
    QHash<QString, FocusNode*> m_nodes;
    QList<QPointer<QObject>> m_fields;
};

} // namespace pellum::ui
