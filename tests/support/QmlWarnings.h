#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlError>

namespace pellum::test {

//! \brief Collects what an engine reports while it lives: binding errors, failed
//! assignments and the TypeErrors of scripts, as `url:line: message`. The engine still
//! prints them; a view test asserts that the file it draws wrote none.
class QmlWarnings
{
public:
    explicit QmlWarnings(QQmlEngine* engine)
    {
        if (engine)
            m_connection = QObject::connect(engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
                for (const QQmlError& error : errors)
                    m_lines << error.toString();
            });
    }
    ~QmlWarnings() { QObject::disconnect(m_connection); }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    //! The warnings written from the QML file named \a file ("NumberWidget.qml").
    QStringList from(const QString& file) const
    {
        QStringList found;
        for (const QString& line : m_lines)
            if (line.contains(QLatin1Char('/') + file + QLatin1Char(':')))
                found << line;
        return found;
    }
    QStringList lines() const { return m_lines; }

private:
    QMetaObject::Connection m_connection;
    QStringList m_lines;
};

} // namespace pellum::test
