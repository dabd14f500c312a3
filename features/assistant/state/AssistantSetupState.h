#pragma once

#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::dorvik::varnel {
class CollectionPlan;
class VarnelSetup;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! \brief The set-up step of each planned collection on its plan's card: which chats it
//! reads, how far back its first read goes, which files it looks inside and whether it is
//! kept updated; the user changes them while the plan waits.
class AssistantSetupState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")

public:
    //! Every port is required.
    struct Ports
    {
        //! The set-up of plan \a planId; null without one.
        std::function<std::shared_ptr<dorvik::varnel::VarnelSetup>(const QString& planId)> planSetup;
        //! Plan \a planId as the transcript shows it; null when it shows none.
        std::function<std::shared_ptr<dorvik::varnel::CollectionPlan>(const QString& planId)> shownPlan;
        //! Reads the conversation again once a choice changed.
        std::function<void()> rebuild;
        AssistantTexts texts;
    };

    explicit AssistantSetupState(Ports ports, QObject* parent = nullptr);

    //! The set-up entry of planned collection \a uid on \a plan's card: each choice is a
    //! list of {label, value, selected}; "editable" while the plan waits for the user.
    QVariantMap entry(const dorvik::varnel::CollectionPlan& plan, const QString& uid,
                      const dorvik::varnel::VarnelSetup& setup) const;

    //! Collection \a uid of plan \a planId reads every chat ("all"), the group chats
    //! ("groups") or the one-to-one chats ("individuals").
    Q_INVOKABLE void setPlanChats(const QString& planId, const QString& uid, const QString& rule);
    //! How many of each chat's latest messages its first read goes through: 50, 100, 500 or 1000.
    Q_INVOKABLE void setPlanFirstRead(const QString& planId, const QString& uid, int count);
    //! Whether it looks inside voice notes ("audio"), photos ("image") or documents ("pdf").
    Q_INVOKABLE void setPlanFiles(const QString& planId, const QString& uid, const QString& kind, bool on);
    Q_INVOKABLE void setPlanKeep(const QString& planId, const QString& uid, bool on);

private:
    //! Runs \a change on the set-up shown on plan \a planId's card for collection \a uid,
    //! while that plan waits for the user; nothing otherwise.
    void changePlanSetup(const QString& planId, const QString& uid,
                         const std::function<void(dorvik::varnel::VarnelSetup&)>& change);

    Ports m_ports;
};

} // namespace pellum::assistant
