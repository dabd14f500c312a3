#pragma once

#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>

namespace pellum::assistant {

//! \brief One starter suggestion: the chip's icon and text, and the prompt it puts into
//! the draft.
struct VarnelSuggestion
{
    Q_GADGET
    QML_VALUE_TYPE(varnelSuggestion)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString prompt MEMBER prompt)

public:
    QString icon;
    QString label;
    QString prompt;

    bool operator==(const VarnelSuggestion&) const = default;
};

//! \brief Where suggestion rows learn whether an account is linked and a collection exists,
//! and hear of changes to either. Given by the assistant host.
class VarnelSuggestionSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")

public:
    //! Every port is required.
    struct Ports
    {
        std::function<bool()> anyLinkedAccount;
        std::function<bool()> anyCollection;
        //! Calls the callback whenever the linked accounts may have changed, until the
        //! context object goes.
        std::function<void(QObject* context, std::function<void()> changed)> watchAccounts;
        //! The collection service's named listeners.
        std::function<void(const std::string& name, std::function<void()> changed)> setCollectionListener;
        std::function<void(const std::string& name)> removeCollectionListener;
        AssistantTexts texts;
    };

    explicit VarnelSuggestionSource(Ports ports, QObject* parent = nullptr);

    const Ports& ports() const { return m_ports; }
    //! The suggestions for the two facts, in order.
    static QList<VarnelSuggestion> suggestionsFor(bool linkedAccount, bool collection, const AssistantTexts& texts);

private:
    Ports m_ports;
};

//! \brief The starter suggestions of one row under the input. It follows linked accounts
//! and collections live while it lives: it listens under a name of its own, so two rows
//! alive at once (a route change, the panel beside the page) neither replace nor remove
//! each other's listener.
class VarnelSuggestionChipsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::assistant::VarnelSuggestionSource* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QList<pellum::assistant::VarnelSuggestion> suggestions READ suggestions NOTIFY suggestionsChanged)

public:
    explicit VarnelSuggestionChipsState(QObject* parent = nullptr);
    ~VarnelSuggestionChipsState() override;

    VarnelSuggestionSource* source() const { return m_source; }
    void setSource(VarnelSuggestionSource* source);
    QList<VarnelSuggestion> suggestions() const { return m_suggestions; }
    //! The name it listens to the collection service under.
    const std::string& listenerName() const { return m_listenerName; }

signals:
    void sourceChanged();
    void suggestionsChanged();

private:
    void refresh();
    void stopListening();

    QPointer<VarnelSuggestionSource> m_source;
    //! Lives only while the source is listened to: the accounts watch ends with it.
    QObject* m_watch = nullptr;
    std::string m_listenerName;
    QList<VarnelSuggestion> m_suggestions;
};

} // namespace pellum::assistant
