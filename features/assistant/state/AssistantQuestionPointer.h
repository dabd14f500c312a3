#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <QtQuick/QQuickItem>

namespace pellum::assistant {

//! \brief Where the waiting question's card lies from the pill above the assistant's input:
//! below it, above it, or in view (the pill hides).
//!
//! The footer that shows the card registers it here (`registerCard`); without a
//! registered card, or with one not on screen (a list that has not built it), the card
//! counts as below, at the end of the transcript. Every `check` asks for one measurement
//! after the next frame, so a burst of scroll notifications measures once.
class AssistantQuestionPointer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    //! The pill itself; its bottom edge is where a card must show above to count as seen.
    Q_PROPERTY(QQuickItem* pointer READ pointer WRITE setPointer NOTIFY pointerChanged)
    //! The transcript the card scrolls in; without it (or before it is on screen) the pill hides.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    //! A question waits and no turn runs; otherwise the pill hides.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    //! "down", "up", or empty while the card is in view or nothing waits.
    Q_PROPERTY(QString direction READ direction NOTIFY directionChanged)
    //! How many measurements were made.
    Q_PROPERTY(int measurements READ measurements NOTIFY measurementsChanged)

public:
    enum class Direction { none, down, up };

    //! The margin by which a card must show inside the transcript to count as seen.
    static constexpr double kMargin = 32;

    explicit AssistantQuestionPointer(QObject* parent = nullptr);

    //! The direction for a card whose top edge is \a cardTop and height \a cardHeight,
    //! seen from a pill whose bottom edge is \a pointerBottom, in a transcript whose top
    //! edge is \a viewTop (all in window coordinates).
    static Direction directionOf(double pointerBottom, double cardTop, double cardHeight, double viewTop);

    QQuickItem* pointer() const { return m_pointer; }
    void setPointer(QQuickItem* pointer);
    QQuickItem* view() const { return m_view; }
    void setView(QQuickItem* view);
    bool active() const { return m_active; }
    void setActive(bool active);
    QString direction() const;
    int measurements() const { return m_measurements; }

    //! The card the footer shows the waiting question on; a later one replaces it.
    Q_INVOKABLE void registerCard(QQuickItem* card);
    //! The card went away; another registered since stays.
    Q_INVOKABLE void unregisterCard(QQuickItem* card);
    //! Measures after the next frame, once however often it is called before then.
    Q_INVOKABLE void check();
    //! The transcript's content position that centres the registered card in it, or -1
    //! when no card is on screen (the transcript's end then brings it into being).
    Q_INVOKABLE double revealPosition() const;

signals:
    void pointerChanged();
    void viewChanged();
    void activeChanged();
    void directionChanged();
    void measurementsChanged();

private:
    Direction measure() const;
    void measured();

    QPointer<QQuickItem> m_pointer;
    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_card;
    bool m_active = false;
    bool m_scheduled = false;
    Direction m_direction = Direction::none;
    int m_measurements = 0;
};

} // namespace pellum::assistant
