#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace pellum::assistant {

//! \brief Hands the scrolling of an enclosing assistant sheet down to the views inside it.
//!
//! The sheet portal sets `SheetScrollScope.sheet` on the item that holds the sheet's page (the
//! draggable sheet itself); any item below it finds that sheet through `maybeOf`. The chat
//! screen in its sheet form gives the sheet its transcript as the list the sheet's drag hands
//! over to, so one gesture moves the sheet and then scrolls the transcript; in-app links and
//! the record send control's edit and send hide the assistant first when they stand in such
//! a sheet (`hideEnclosing`), so the page they lead to shows.
//!
//! The lookup walks the visual parents at the time of the call, so a reader always finds the
//! sheet it stands in now; setting another sheet on a scope is signalled once per change.
class SheetScrollScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached: SheetScrollScope.sheet")
    QML_ATTACHED(SheetScrollScope)
    //! The enclosing sheet this item provides to the items below it; null: no scope here.
    Q_PROPERTY(QQuickItem* sheet READ sheet WRITE setSheet NOTIFY sheetChanged)

public:
    explicit SheetScrollScope(QObject* owner);

    static SheetScrollScope* qmlAttachedProperties(QObject* object);

    //! The scope at or nearest above \a item that holds a sheet; null outside any.
    static SheetScrollScope* maybeOf(const QQuickItem* item);

    QQuickItem* sheet() const { return m_sheet; }
    void setSheet(QQuickItem* sheet);

    //! From QML: the sheet of the nearest scope at or above the item this is attached to.
    Q_INVOKABLE QQuickItem* enclosingSheet() const;
    //! Asks the nearest scope's provider to hide its sheet (`hideRequested`); false outside
    //! any sheet.
    Q_INVOKABLE bool hideEnclosing() const;

signals:
    void sheetChanged();
    //! A view inside asked to hide the sheet before it leads elsewhere.
    void hideRequested();

private:
    QPointer<QQuickItem> m_sheet;
};

} // namespace pellum::assistant
