#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::auth {

//! \brief The wait before another code may be asked for: counts down once a second on
//! the program's clock, so tests can run it on virtual time.
class ResendCountdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(int seconds MEMBER m_seconds)

public:
    explicit ResendCountdown(QObject* parent = nullptr);
    ~ResendCountdown() override;

    int secondsLeft() const { return m_left; }
    //! Cancels a running countdown and starts again from `seconds`.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void stop();

signals:
    void secondsLeftChanged();

private:
    void scheduleTick(int generation);

    int m_seconds = 40;
    int m_left = 0;
    int m_generation = 0;
};

} // namespace pellum::auth
