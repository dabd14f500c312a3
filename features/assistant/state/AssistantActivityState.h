#pragma once

#include "core/async/Clock.h"
#include "features/assistant/state/AssistantTexts.h"
#include "features/assistant/state/VarnelStepLabels.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik {
class DorvikLlmMessage;
} // namespace pellum::dorvik

namespace pellum::dorvik::varnel {
struct VarnelActivity;
struct VarnelStepSegment;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! \brief The footer of a running turn: the activity line (the running call, the progress
//! told, the newest thought or what the turn is doing), the time worked, the mascot's mood
//! and the work in progress folded under it.
//!
//! While a turn runs it reads the turn again every second, so the worked time and the
//! rotating line move on between the controller's notifications; no timer is left once the
//! turn has ended.
class AssistantActivityState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(QString activityText READ activityText NOTIFY changed)
    Q_PROPERTY(QStringList footerLines READ footerLines NOTIFY changed)
    Q_PROPERTY(bool footerExpanded READ footerExpanded NOTIFY changed)
    //! How long the turn has worked (`varnelDuration`); empty while no turn runs.
    Q_PROPERTY(QString workedText READ workedText NOTIFY changed)
    //! The mascot's mood while the turn runs: "autopilot" while a collection design runs,
    //! else "thinking".
    Q_PROPERTY(QString mood READ mood NOTIFY changed)

public:
    //! What the footer reads of the conversation; every port is required.
    struct Ports
    {
        std::function<bool()> running;
        //! The conversation's messages; empty without one.
        std::function<std::vector<std::shared_ptr<dorvik::DorvikLlmMessage>>()> messages;
        std::function<dorvik::varnel::VarnelActivity()> activity;
        //! The progress the running work told, if any.
        std::function<std::optional<QString>()> progressText;
        std::function<async::Clock::Duration()> workedFor;
        std::function<std::optional<dorvik::varnel::VarnelStepSegment>()> workInProgress;
        //! Tells the conversation that the item \a itemId was folded or opened.
        std::function<void(const QString& itemId)> toggleExpanded;
        AssistantTexts texts;
        //! The extraction run of a uid, for the labels of fill calls. Unset: none is known.
        std::function<std::shared_ptr<const extraction::ExtractionRun>(const QString& uid)> run;
        //! Whether the collection design's own conversation runs. Unset: never.
        std::function<bool()> designRunning;
    };

    static constexpr async::Clock::Duration kTick{1000};

    explicit AssistantActivityState(Ports ports, QObject* parent = nullptr);

    QString activityText() const { return m_activityText; }
    QStringList footerLines() const { return m_footerLines; }
    bool footerExpanded() const { return m_footerExpanded; }
    QString workedText() const { return m_workedText; }
    QString mood() const { return m_mood; }
    //! Whether the one-second reads run (only while a turn does).
    bool ticking() const { return m_ticking; }

    //! Folds or opens the work in progress.
    Q_INVOKABLE void toggleFooter();

    //! Reads the running turn again.
    void refresh();

signals:
    void changed();

private:
    //! Starts the one-second reads while a turn runs and drops them once it has ended.
    void syncTicker(bool running);
    void scheduleTick();

    Ports m_ports;
    QString m_activityText;
    QString m_workedText;
    QString m_mood = QStringLiteral("thinking");
    bool m_ticking = false;
    //! Raised whenever the reads stop, so a tick already scheduled does nothing.
    quint64 m_tickGeneration = 0;
    QStringList m_footerLines;
    bool m_footerExpanded = false;
};

} // namespace pellum::assistant
