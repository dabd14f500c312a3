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
//! told, the newest thought or what the turn is doing, and the seconds worked) and the work
//! in progress folded under it.
class AssistantActivityState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(QString activityText READ activityText NOTIFY changed)
    Q_PROPERTY(QStringList footerLines READ footerLines NOTIFY changed)
    Q_PROPERTY(bool footerExpanded READ footerExpanded NOTIFY changed)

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
    };

    explicit AssistantActivityState(Ports ports, QObject* parent = nullptr);

    QString activityText() const { return m_activityText; }
    QStringList footerLines() const { return m_footerLines; }
    bool footerExpanded() const { return m_footerExpanded; }

    //! Folds or opens the work in progress.
    Q_INVOKABLE void toggleFooter();

    //! Reads the running turn again.
    void refresh();

signals:
    void changed();

private:
    Ports m_ports;
    QString m_activityText;
    QStringList m_footerLines;
    bool m_footerExpanded = false;
};

} // namespace pellum::assistant
