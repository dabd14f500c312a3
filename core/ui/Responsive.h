#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace pellum::ui {

//! \brief The width class of the window an item is shown in (never of the item's own
//! space), as attached properties: `Responsive.screenSize`, `isXs`, `isMobile`, `isMdUp`,
//! `isXlUp`, `isAtLeast` (lg or wider).
class ResponsiveAttached : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal windowWidth READ windowWidth NOTIFY changed)
    Q_PROPERTY(int screenSize READ screenSize NOTIFY changed)
    Q_PROPERTY(bool isXs READ isXs NOTIFY changed)
    Q_PROPERTY(bool isMobile READ isMobile NOTIFY changed)
    Q_PROPERTY(bool isMdUp READ isMdUp NOTIFY changed)
    Q_PROPERTY(bool isXlUp READ isXlUp NOTIFY changed)
    Q_PROPERTY(bool isAtLeast READ isAtLeast NOTIFY changed)
    QML_ANONYMOUS

public:
    explicit ResponsiveAttached(QObject* owner);

    qreal windowWidth() const { return m_width; }
    int screenSize() const;
    bool isXs() const { return screenSize() == 0; }
    bool isMobile() const { return screenSize() <= 1; }
    bool isMdUp() const { return screenSize() >= 2; }
    bool isXlUp() const { return screenSize() == 4; }
    bool isAtLeast() const { return screenSize() >= 3; }

signals:
    void changed();

private:
    void attachWindow(QQuickWindow* window);
    void refresh();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_widthConnection;
    qreal m_width = 0;
};

class Responsive : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Responsive is an attached property")
    QML_ATTACHED(ResponsiveAttached)

public:
    static ResponsiveAttached* qmlAttachedProperties(QObject* owner) { return new ResponsiveAttached(owner); }
};

} // namespace pellum::ui
