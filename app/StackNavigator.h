#pragma once

#include "core/ui/Navigator.h"

#include <QtCore/QUrlQuery>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pellum::app {

//! \brief Until the router lands: turns navigation intents into requests the window's page
//! stack carries out. "/login/otp" is pushed over the e-mail screen; every other location
//! replaces the stack.
class StackNavigator : public ui::Navigator
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY depthChanged)

public:
    using ui::Navigator::Navigator;

    bool canPop() const override { return m_depth > 1; }
    void pop() override;
    void go(const QString& location) override;

    int depth() const { return m_depth; }
    void setDepth(int depth);

signals:
    void pushRequested(const QString& path, const QVariantMap& query);
    void replaceRequested(const QString& path, const QVariantMap& query);
    void popRequested();
    void depthChanged();

private:
    int m_depth = 0;
};

} // namespace pellum::app
