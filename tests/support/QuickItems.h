#pragma once

#include <QtCore/QString>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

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

//! The same among the items shown: a hidden item and what lies under it do not count.
inline QQuickItem* findVisibleItem(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findVisibleItem(child, name))
            return found;
    return nullptr;
}

//! A left click at the centre of \a item, which must be in \a window.
inline void clickCentre(QQuickWindow* window, QQuickItem* item)
{
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, p.toPoint());
}

} // namespace pellum::test
