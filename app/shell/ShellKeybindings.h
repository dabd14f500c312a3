#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/QQmlEngine>

#include <vector>

namespace pellum::app {

//! \brief The two shortcut tables: the application's (every screen) and the home
//! screens'. Each entry is one key with the command modifier, which is Ctrl here.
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

    explicit ShellKeybindings(QObject* parent = nullptr) : QObject(parent) {}

    static const std::vector<Binding>& appBindings();
    static const std::vector<Binding>& homeBindings();

    //! The tables for QML: maps with "sequence" and "action".
    Q_INVOKABLE QVariantList appTable() const;
    Q_INVOKABLE QVariantList homeTable() const;

    //! Runs \a action: "hideApp" anywhere; the home actions only while a shell shows.
    //! Gives whether something ran.
    Q_INVOKABLE static bool run(const QString& action);
};

} // namespace pellum::app
