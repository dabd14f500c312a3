#pragma once

#include "app/shell/ShellHost.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/QQmlEngine>

#include <vector>

namespace pellum::app {

//! \brief The two shortcut tables: the application's (every screen) and the home
//! screens'. Each entry is one key with the command modifier, which is Ctrl here.
//!
//! The actions run on a shell host (`ShellHost`): the QML singleton on the host its engine
//! was given.
class ShellKeybindings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Binding
    {
        QString sequence;
        QString action;
    };

    //! Runs the actions on \a host; without one no action runs.
    explicit ShellKeybindings(ShellHost* host, QObject* parent = nullptr) : QObject(parent), m_host(host) {}
    //! A singleton over the host \a js was given.
    static ShellKeybindings* create(QQmlEngine* engine, QJSEngine* js);

    static const std::vector<Binding>& appBindings();
    static const std::vector<Binding>& homeBindings();

    //! The tables for QML: maps with "sequence" and "action".
    Q_INVOKABLE QVariantList appTable() const;
    Q_INVOKABLE QVariantList homeTable() const;

    //! Runs \a action: "hideApp" anywhere; the home actions only while a shell shows.
    //! Gives whether something ran.
    Q_INVOKABLE bool run(const QString& action) const;

private:
    QPointer<ShellHost> m_host;
};

} // namespace pellum::app
