#pragma once

#include "core/async/Future.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"
#include "tests/services/collection/StoreFixture.h"

#include <QtCore/QString>

class QQmlEngine;
class QQuickWindow;

#include <deque>
#include <memory>
#include <optional>

namespace pellum::test {

struct ScopedTheme;

//! The every-kind collection c1 of org-1 on a temporary app.sqlite, with ports of the
//! open collection's state over its store. Counts can be held back (`holdCounts`) and
//! answered one by one in any order, and loads can be made to fail.
class ScopeTest : public EveryKindStoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    collection::CollectionScopePorts ports();
    //! A state opened on c1 (or \a collection).
    std::unique_ptr<collection::CollectionScopeState> openScope(const QString& collection = QStringLiteral("c1"));
    //! Stores \a count records of c1 numbered 1..count, reviewed, by u1.
    void storeRecords(int count, const QString& prefix = QStringLiteral("r"));
    //! A record of c1 with \a seqNo, reviewed or a draft of \a creator.
    void storeOne(const QString& uid, std::int64_t seqNo, bool reviewed, const QString& creator);
    //! A reviewed record of c1 with \a seqNo and a sample value of every field.
    void storeEveryValue(const QString& uid, std::int64_t seqNo);
    //! The stored collection becomes \a c, as a save or another device would make it, and
    //! the open scopes hear of it.
    void changeElsewhere(const collection::Collection& c);

    std::optional<collection::CollectionViewPreference> m_preference;
    std::vector<std::tuple<QString, std::optional<QString>, std::optional<QStringList>, std::optional<QStringList>>>
        m_saved;
    std::shared_ptr<collection::RecordingCollectionUsage> m_usage;
    bool m_holdCounts = false;
    std::deque<Completer<int>> m_heldCounts;
    bool m_failLoads = false;
    std::optional<QString> m_me = QStringLiteral("u1");
    std::function<void()> m_collectionListener;
    int m_countQueries = 0;
};

//! A host over \a scope that is always online, whose syncs succeed and whose texts are
//! their keys.
collection::CollectionFeatureHost::Ports onlineHostPorts(collection::CollectionScopePorts scope);

//! Waits until \a done holds, running the event loop (at most ten seconds: a first QML
//! component made on a loaded machine takes seconds).
bool eventually(const std::function<bool()>& done);

//! A window of 420 by 900 with the settings panel over the context properties "testHost"
//! and "testScope" (its alias "settings").
extern const char* const kSettingsPanelQml;

//! The window \a qml makes, with the context property "testScope" set to \a scope; null
//! with the component's errors in \a error when it cannot be made.
std::unique_ptr<QObject> makeScopeWindow(QQmlEngine& engine, const char* qml, QObject* scope, std::string& error);

//! The window \a qml makes over \a scope (and \a host as the context property "testHost"),
//! drawn in a still theme, \a width wide when given and active, so that the keyboard
//! reaches it. `window` is null, with the reason in `error`, when it could not be shown.
struct ActiveScopeWindow
{
    ActiveScopeWindow(const char* qml, QObject* scope, QObject* host = nullptr, int width = 0);
    ~ActiveScopeWindow();

    std::unique_ptr<ScopedTheme> theme;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    std::string error;
};

} // namespace pellum::test
