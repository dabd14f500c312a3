#pragma once

#include "features/collection/settings/CollectionStep.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;

//! \brief The history of a collection's settings panel: its first entry is the root (the
//! settings step), its last the current step; it is never empty.
//!
//! Moves notify (`historyChanged`) synchronously, within the move; `updateCurrentDraft` keeps
//! the latest edit of the current step without notifying, so a page rebuilt from the
//! history starts from it. A new opening of the panel starts a new history.
class CollectionSettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int count READ count NOTIFY historyChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY historyChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY historyChanged)
    //! The current step's title, as the header shows it.
    Q_PROPERTY(QString title READ currentTitle NOTIFY historyChanged)

public:
    //! The history of \a initial alone when it is the settings step, else the settings
    //! step followed by it, so that back always leads to the root.
    explicit CollectionSettingsController(CollectionStep initial = CollectionStep(), QObject* parent = nullptr);
    //! For QML: starts at the settings step.
    explicit CollectionSettingsController(QObject* parent);

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);

    const CollectionStep& current() const { return m_history.back(); }
    //! A copy of the history; later moves leave it alone.
    std::vector<CollectionStep> historyStack() const { return m_history; }
    int count() const { return int(m_history.size()); }
    //! At least two steps.
    bool canPop() const { return m_history.size() >= 2; }
    QString currentName() const { return current().name(); }

    void navigateTo(CollectionStep step);
    //! Drops the last entry and appends \a step.
    void navigateReplace(CollectionStep step);
    //! Drops the last entry; nothing (and no notification) with one step.
    Q_INVOKABLE void navigateBack();
    //! Replaces the current step in place, without notifying.
    void updateCurrentDraft(CollectionStep step);

    // --- what QML calls ---

    //! A new history from the step named \a name (the settings step for an unknown one).
    Q_INVOKABLE void restart(const QString& name);
    //! Moves to a step that carries nothing, by its name; unknown names do nothing.
    Q_INVOKABLE void navigateToNamed(const QString& name);
    Q_INVOKABLE void navigateReplaceNamed(const QString& name);
    Q_INVOKABLE QString nameAt(int index) const;
    //! The title of the step at \a index (translated through the host).
    Q_INVOKABLE QString titleAt(int index) const;
    Q_INVOKABLE QString currentTitle() const { return titleAt(count() - 1); }
    //! The name of the field the step at \a index configures; empty for other steps.
    Q_INVOKABLE QString fieldNameAt(int index) const;
    //! What the page of the step at \a index keeps (`CollectionStep::kept`); empty for an
    //! index out of the history.
    Q_INVOKABLE QVariantMap keptAt(int index) const;
    //! Keeps \a kept for the step at \a index, without notifying; nothing out of the history.
    Q_INVOKABLE void keepAt(int index, const QVariantMap& kept);
    //! The field-type picker's entries matching \a search.
    Q_INVOKABLE QVariantList fieldKinds(const QString& search) const;
    //! The add-field pick: a new field of \a kind (with \a variant) after the open
    //! collection's fields (the highest index plus one, so that gaps in the stored indexes
    //! never give two fields one place), configured in a new step.
    Q_INVOKABLE void pickFieldKind(pellum::collection::CollectionScopeState* scope, int kind, const QString& variant);
    //! Moves to the configuration of the open collection's field with \a uid; nothing for
    //! an unknown uid.
    Q_INVOKABLE void editFieldOf(pellum::collection::CollectionScopeState* scope, const QString& uid);

signals:
    void hostChanged();
    void historyChanged();

private:
    static std::vector<CollectionStep> startingAt(CollectionStep initial);
    QString text(const QString& key) const;

    QPointer<CollectionFeatureHost> m_host;
    std::vector<CollectionStep> m_history;
};

} // namespace pellum::collection
