#pragma once

#include "features/search/GlobalSearchController.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::search {

//! \brief What the search screen needs besides the searches: the usage counters and the
//! two places a result opens.
struct GlobalSearchScreenPorts
{
    GlobalSearchPorts search;
    //! The text of a key of the program's text table.
    std::function<QString(QString key)> text;
    //! Counted on every change of the field's text.
    std::function<void()> searchTyped;
    //! Counted on every opened result.
    std::function<void()> searchResultOpened;
    //! Where the next chat or collection opening comes from ("search").
    std::function<void(QString source)> openingChat;
    std::function<void(QString source)> openingCollection;
    //! Goes to the chat of \a roomId, at \a eventId when it is not empty.
    std::function<void(QString roomId, QString eventId)> openChat;
    //! Goes to the collection of \a collectionId, its record \a recordId open when it is not
    //! empty.
    std::function<void(QString collectionId, QString recordId)> openCollection;
};

//! \brief The search screen's state: the controller of one search, made from
//! `initialScope` once QML has set it, and its results as rows for the list.
//!
//! QML makes it with the ports its engine was given (`ui::QmlProgramObjects::providePorts`);
//! without them it searches nothing. Each row is a map: "kind" ("chat", "commonGroup",
//! "message", "collection", "record"), "title", "subtitle" (rich text: the excerpt of a
//! message with its matches in bold, the plain excerpt of a record, the escaped detail of
//! the others), "hasAvatar", "avatarName", "avatarKey" (what the avatar's colour follows),
//! "unreviewed", "header" (a section starts here: only in a narrowed scope) and "canOpen".
class GlobalSearchState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    //! "all", "chat" or "collections": the scope the search starts in.
    Q_PROPERTY(QString initialScope READ initialScope WRITE setInitialScope NOTIFY changed)
    Q_PROPERTY(QString scope READ scopeName WRITE setScopeName NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    //! "start" (nothing typed), "loading", "results" or "empty".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    //! The ports have come: texts read before are keys.
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    using Ports = GlobalSearchScreenPorts;

    explicit GlobalSearchState(QObject* parent = nullptr);
    //! A state over \a ports, started at once.
    GlobalSearchState(GlobalSearchScreenPorts ports, GlobalSearchScope scope, QObject* parent = nullptr);
    ~GlobalSearchState() override;

    void classBegin() override {}
    void componentComplete() override;

    QString initialScope() const;
    void setInitialScope(const QString& scope);
    QString scopeName() const;
    void setScopeName(const QString& scope);
    QString query() const;
    QVariantList results() const { return m_rows; }
    bool loading() const { return m_controller && m_controller->loading(); }
    bool loadingMore() const { return m_controller && m_controller->loadingMore(); }
    QString phase() const;
    bool ready() const { return m_controller != nullptr; }
    GlobalSearchController* controller() const { return m_controller.get(); }

    //! The program's text of \a key; the key itself without a text table.
    Q_INVOKABLE QString t(const QString& key) const;
    //! The field's text changed.
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void clear();
    //! The list is near its end.
    Q_INVOKABLE void loadMore();
    //! Opens the result at \a row after the search closes: a chat at its message, or a
    //! collection with its record; a result whose room is not visible opens nothing. False
    //! for a row that is not there.
    Q_INVOKABLE bool openResult(int row);

signals:
    void changed();

private:
    void start();
    void rebuildRows();

    std::shared_ptr<const GlobalSearchScreenPorts> m_ports;
    GlobalSearchScope m_initialScope = GlobalSearchScope::all;
    std::unique_ptr<GlobalSearchController> m_controller;
    QVariantList m_rows;
};

//! "all", "chat", "collections"; none for any other text.
std::optional<GlobalSearchScope> scopeNamed(const QString& name);
QString scopeName(GlobalSearchScope scope);
QString kindName(GlobalSearchKind kind);

} // namespace pellum::search
