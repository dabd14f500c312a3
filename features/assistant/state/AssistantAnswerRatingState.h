#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace pellum::assistant {

//! \brief The rating of the assistant's last answer, as the idle footer's thumbs show it:
//! the answer's trace (empty before an answer with one) and how it was rated.
class AssistantAnswerRatingState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    //! The trace of the answer to rate; empty when there is none.
    Q_PROPERTY(QString traceId READ traceId NOTIFY changed)
    //! "up", "down" or empty.
    Q_PROPERTY(QString rating READ rating NOTIFY changed)

public:
    //! Every port is required.
    struct Ports
    {
        //! The trace of the last answer, which can be rated.
        std::function<std::optional<std::string>()> lastAnswerTraceId;
        //! "up" or "down" once rated.
        std::function<std::optional<QString>(const std::string& traceId)> ratingOf;
        //! Records a rating, with the feedback's text and reason (a wire value) of a thumb down.
        std::function<void(const std::string& traceId, bool up, const std::optional<QString>& reason,
                           const std::optional<QString>& text)>
            rateAnswer;
    };

    explicit AssistantAnswerRatingState(Ports ports, QObject* parent = nullptr);

    QString traceId() const { return m_traceId; }
    QString rating() const { return m_rating; }

    //! Rates the answer of \a traceId up, or down with the form's \a reason (a wire value) and
    //! free \a text (empty for none). A thumb up carries neither.
    Q_INVOKABLE void rate(const QString& traceId, bool up, const QString& reason = QString(),
                          const QString& text = QString());

    //! Reads the last answer and its rating again.
    void refresh();

signals:
    void changed();

private:
    Ports m_ports;
    QString m_traceId;
    QString m_rating;
};

} // namespace pellum::assistant
