#pragma once

#include <QtCore/QObject>
#include <QtQml/QJSValue>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace pellum::assistant {

//! \brief Carries the screen's way to open its drafts view down to the views inside it.
//!
//! The assistant screen sets `VarnelDraftsOpener.open` on the item around its transcript to
//! a function of a collection's uid and, from a card of what became of drafts, whether only
//! the unreviewed ones show; a view below it opens them through `openDrafts` or
//! `openReview`, which find the nearest opener above it at the time of the call. Setting
//! another function makes nothing below rebuild.
class VarnelDraftsOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached: VarnelDraftsOpener.open")
    QML_ATTACHED(VarnelDraftsOpener)
    //! Called with a collection's uid (and, from a review card, whether only the unreviewed
    //! drafts show) to open that collection's drafts; unset: no opener here.
    Q_PROPERTY(QJSValue open READ open WRITE setOpen NOTIFY openChanged)

public:
    explicit VarnelDraftsOpener(QObject* owner);

    static VarnelDraftsOpener* qmlAttachedProperties(QObject* object);

    //! The opener at or nearest above \a item that carries a function; null outside any.
    static VarnelDraftsOpener* maybeOf(const QQuickItem* item);

    const QJSValue& open() const { return m_open; }
    void setOpen(const QJSValue& open);

    //! Opens the drafts of \a collectionId through the nearest opener at or above the item
    //! this is attached to; false when there is none.
    Q_INVOKABLE bool openDrafts(const QString& collectionId) const;
    //! The same from a card of what became of the drafts, \a unreviewedOnly or all of them.
    Q_INVOKABLE bool openReview(const QString& collectionId, bool unreviewedOnly) const;

signals:
    void openChanged();

private:
    bool call(const QJSValueList& arguments) const;

    QJSValue m_open;
};

} // namespace pellum::assistant
