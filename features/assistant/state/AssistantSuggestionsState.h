#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {
struct VarnelSuggestedStep;
}

namespace pellum::assistant {

//! \brief One suggested next step as its button shows it: the label, and as tooltip the
//! words it sends (none for a step that opens a place).
struct AssistantSuggestedStep
{
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString tooltip MEMBER tooltip)
    Q_PROPERTY(bool opens MEMBER opens)

public:
    QString label;
    QString tooltip;
    bool opens = false;

    bool operator==(const AssistantSuggestedStep&) const = default;
};

//! \brief The next steps the assistant suggested under its latest reply, as buttons, while
//! no run goes and no question waits. A step sends its words as the user's message, else
//! opens its app: place.
class AssistantSuggestionsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString ask READ ask NOTIFY changed)
    Q_PROPERTY(QList<pellum::assistant::AssistantSuggestedStep> steps READ steps NOTIFY changed)

public:
    //! What the buttons read and do; every port is required.
    struct Ports
    {
        //! The suggested steps and their question.
        std::function<std::vector<dorvik::varnel::VarnelSuggestedStep>()> steps;
        std::function<std::optional<QString>()> ask;
        //! Whether the buttons stay hidden: a run goes or a question waits.
        std::function<bool()> busy;
        //! Sends words as the user's message.
        std::function<void(const QString& text)> send;
        //! Follows an in-app link ("app:chats"); \a inSheet when the buttons stand in the
        //! assistant's sheet.
        std::function<void(const QString& place, bool inSheet)> open;
    };

    explicit AssistantSuggestionsState(Ports ports, QObject* parent = nullptr);
    ~AssistantSuggestionsState() override;

    bool shown() const { return !m_busy && !m_steps.empty(); }
    QString ask() const { return m_ask; }
    QList<AssistantSuggestedStep> steps() const;

    //! The button of step \a index was tapped; \a inSheet when it stands in the assistant's
    //! sheet.
    Q_INVOKABLE void tap(int index, bool inSheet = false);

    //! Reads the steps again.
    void refresh();

signals:
    void changed();

private:
    Ports m_ports;
    std::vector<dorvik::varnel::VarnelSuggestedStep> m_steps;
    QString m_ask;
    bool m_busy = false;
};

} // namespace pellum::assistant
