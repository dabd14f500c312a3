#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/QJSValue>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace pellum::ui {

//! \brief The process's one transient message bar. A new bar replaces the shown one at
//! once; a bar leaves when its time is up (at once), or after its exit motion when closed
//! with its close control or its action. The QML `SnackbarHost` on the window's overlay
//! draws the current bar; without a host nothing is shown.
//!
//! The program builds its one queue and gives it to the QML engine of its window
//! (`QmlProgramObjects::provide<Snackbars>`) and to the C++ that shows bars; the QML
//! singleton `Snackbars` is the queue its engine was given. A view test gives its engine a
//! queue of its own.
class Snackbars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(int currentId READ currentId NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(int type READ type NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(bool passThrough READ passThrough NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
    Q_PROPERTY(bool hostAttached READ hostAttached NOTIFY hostAttachedChanged)

public:
    enum Type { Info, Success, Warning, Error };
    Q_ENUM(Type)
    enum Position { Top, Bottom };
    Q_ENUM(Position)

    struct Bar
    {
        QString message;
        Type type = Info;
        Position position = Top;
        QString icon;
        std::chrono::milliseconds duration{3000};
        QString actionLabel;
        std::function<void()> onAction;
    };

    //! There is no default constructor, so QML cannot make a second, unseen queue and takes
    //! create().
    explicit Snackbars(QObject* parent) : QObject(parent) {}
    ~Snackbars() override;
    //! The queue \a js was given; none (and an error logged) when it was given none.
    static Snackbars* create(QQmlEngine* engine, QJSEngine* js);

    //! The general form; the four typed operations below fill it in.
    void show(Bar bar);
    void info(const QString& message, const QString& actionLabel = {}, std::function<void()> onAction = {},
              std::chrono::milliseconds duration = std::chrono::milliseconds(3000));
    void success(const QString& message, Position position = Top);
    void warning(const QString& message, const QString& actionLabel = {}, std::function<void()> onAction = {});
    void error(const QString& message, const QString& actionLabel = {}, std::function<void()> onAction = {});

    Q_INVOKABLE void showInfo(const QString& message, const QString& actionLabel = {},
                              const QJSValue& onAction = {}, int durationMs = 3000);
    Q_INVOKABLE void showSuccess(const QString& message, int position = Top);
    Q_INVOKABLE void showWarning(const QString& message, const QString& actionLabel = {},
                                 const QJSValue& onAction = {});
    Q_INVOKABLE void showError(const QString& message, const QString& actionLabel = {},
                               const QJSValue& onAction = {});

    //! Close control of bar \a id: starts the exit motion once.
    Q_INVOKABLE void dismiss(int id);
    //! Action button of bar \a id: runs the action once (not awaited) and starts the exit.
    Q_INVOKABLE void runAction(int id);
    //! Takes bar \a id away now; a bar that is no longer current is left alone.
    Q_INVOKABLE void remove(int id);

    Q_INVOKABLE void attachHost() { setHost(true); }
    Q_INVOKABLE void detachHost() { setHost(false); }

    bool visible() const { return m_id != 0; }
    int currentId() const { return m_id; }
    QString message() const { return m_bar.message; }
    int type() const { return m_bar.type; }
    int position() const { return m_bar.position; }
    QString icon() const { return m_bar.icon; }
    QString actionLabel() const { return m_bar.actionLabel; }
    bool hasAction() const { return !m_bar.actionLabel.isEmpty() && m_bar.onAction != nullptr; }
    bool passThrough() const { return m_bar.actionLabel.isEmpty(); }
    bool closing() const { return m_closing; }
    bool hostAttached() const { return m_hosts > 0; }

signals:
    void changed();
    void hostAttachedChanged();

private:
    void setHost(bool attached);
    std::function<void()> wrap(const QJSValue& callback) const;

    Bar m_bar;
    int m_id = 0;
    int m_nextId = 1;
    bool m_closing = false;
    int m_hosts = 0;
};

} // namespace pellum::ui
