#pragma once

#include "core/async/Future.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace pellum::collection {

//! \brief The scrolling list a navigator steps through: its offset and viewport, and the
//! rows built now under their view keys.
class RecordChatsScroller
{
public:
    virtual ~RecordChatsScroller() = default;
    //! Attached to a scroll view that can scroll.
    virtual bool attached() const = 0;
    //! A row is built under \a viewKey.
    virtual bool isBuilt(const QString& viewKey) const = 0;
    virtual double offset() const = 0;
    virtual double viewport() const = 0;
    virtual double minOffset() const = 0;
    virtual double maxOffset() const = 0;
    virtual void jumpTo(double offset) = 0;
    //! Brings the row of \a viewKey into view with its top at 30 % of the viewport, over
    //! 250 ms; completes when the move ended.
    virtual Future<void> reveal(const QString& viewKey) = 0;
    //! Completes after the next frame.
    virtual Future<void> nextFrame() = 0;
};

//! \brief The linked messages on screen in list order, a current position among them and
//! the steps to the next and previous one, scrolling the list until the message's row is
//! built and then bringing it into view. Shared by a chats list and its find bar.
//!
//! A step jumps at most 60 times by 0.8 of the viewport and keeps going only while the
//! position is still its own target, so a newer step takes over after the older one's
//! current jump.
class RecordChatsNavigator : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QtQuick/QQuickItem>)
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY changed)
    //! -1 without a position.
    Q_PROPERTY(int position READ position NOTIFY changed)

public:
    static constexpr int kMaxJumps = 60;
    static constexpr double kJump = 0.8;

    explicit RecordChatsNavigator(QObject* parent = nullptr);
    ~RecordChatsNavigator() override;

    int count() const { return int(m_ids.size()); }
    int position() const { return m_position; }
    const QStringList& ids() const { return m_ids; }

    //! The view key of the row of message \a id, made and kept on first request.
    Q_INVOKABLE QString keyFor(const QString& id);
    //! The list's ids on every build; a change drops the position and the keys of ids no
    //! longer present, and notifies after the current frame.
    Q_INVOKABLE void attachIds(const QStringList& ids);
    void setScroller(std::shared_ptr<RecordChatsScroller> scroller);
    //! The list view (a Flickable) the steps scroll, with the rows registered under their
    //! keys through registerRow.
    Q_INVOKABLE void attachView(QQuickItem* flickable);
    Q_INVOKABLE void registerRow(const QString& viewKey, QQuickItem* row);
    Q_INVOKABLE void unregisterRow(const QString& viewKey, QQuickItem* row);

    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    //! The steps, completing when the scrolling ended.
    Future<void> stepNext();
    Future<void> stepPrevious();
    Future<void> go(int target);

signals:
    void changed();

private:
    static Future<void> goNow(QPointer<RecordChatsNavigator> self, int target);
    //! Notifies once the current frame (the build that handed the ids over) is done.
    void notifyLater();

    QStringList m_ids;
    int m_position = -1;
    QHash<QString, QString> m_keys;
    int m_nextKey = 0;
    std::shared_ptr<RecordChatsScroller> m_scroller;
    QHash<QString, QPointer<QQuickItem>> m_rows;
    bool m_notifyQueued = false;
};

} // namespace pellum::collection
