#pragma once

#include <QtCore/QString>
#include <QtQuick/QQuickItem>

namespace pellum::test {

//! The item named \a name at or under \a root in the visual tree. Pages pushed on a stack
//! and repeater delegates are visual children only, so the object tree would miss them.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace pellum::test
