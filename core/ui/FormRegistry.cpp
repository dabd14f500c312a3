/*
 * Hands out focus nodes by name and validates the fields that joined. Nodes are owned here through
 * raw pointers, while fields are only watched and may vanish at any time.
 */
#include "core/ui/FormRegistry.h"

#include <QtCore/QVariant>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

void FocusNode::setHasFocus(bool hasFocus)
{
    if (hasFocus == m_hasFocus)
        return;
    m_hasFocus = hasFocus;
    emit hasFocusChanged();
}

FormRegistry::~FormRegistry()
{
    // Fields may outlive the form for a frame; they hear the node go through destroyed().
    for (FocusNode* node : std::as_const(m_nodes))
        delete node;
}

FocusNode* FormRegistry::focusNode(const QString& name)
{
    auto it = m_nodes.find(name);
    if (it != m_nodes.end())
        return *it;
    auto* node = new FocusNode;
    // A parentless object returned to QML would otherwise belong to the engine, which could
    // collect it while m_nodes still points to it.
    QQmlEngine::setObjectOwnership(node, QQmlEngine::CppOwnership);
    m_nodes.insert(name, node);
    emit focusNodesChanged();
    return node;
}

void FormRegistry::addField(QObject* field)
{
    if (field && !m_fields.contains(field))
        m_fields.append(field);
}

void FormRegistry::removeField(QObject* field) { m_fields.removeAll(field); }

bool FormRegistry::validate()
{
    bool ok = true;
    for (const QPointer<QObject>& field : std::as_const(m_fields)) {
        if (!field)
            continue;
        QVariant result;
        QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, result));
        // One failure does not end the loop, so later fields still run. A failed call leaves
        // result invalid, which reads as false; with no fields the form passes.
        ok = result.toBool() && ok;
    }
    return ok;
}

void FormRegistry::unfocusAll()
{
    for (FocusNode* node : std::as_const(m_nodes))
        if (node->hasFocus())
            node->unfocus();
}

} // namespace pellum::ui
