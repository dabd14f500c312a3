#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {

//! \brief A panel width shared by a side panel and its host; tells its listeners only
//! when another width is set.
class PanelWidth : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit PanelWidth(QObject* parent = nullptr) : QObject(parent) {}
    qreal value() const { return m_value; }
    void setValue(qreal value);

signals:
    void valueChanged();

private:
    qreal m_value = 0;
};

//! \brief The arithmetic of a resizable side panel.
struct SidePanelWidth
{
    //! The share of the available width from which a drag snaps to full width.
    static constexpr qreal kSnap = 0.95;

    struct Step
    {
        qreal width = 0;
        //! The width reported to the host; none when the drag reached full width.
        std::optional<qreal> reported;
    };

    //! \a width limited to the range from the smaller of the two limits up to \a maxWidth.
    static qreal clamp(qreal width, qreal minWidth, qreal maxWidth);
    static bool expanded(std::optional<qreal> fixedWidth, qreal width, qreal maxWidth);
    //! One drag update: a movement towards the start side (left, or right in
    //! right-to-left text) widens the panel.
    static Step drag(qreal width, qreal movement, bool rightToLeft, qreal minWidth, qreal maxWidth);
};

//! \brief The state of a collection side panel: its shown width, whether it is expanded,
//! whether its handle shows and what a drag on the handle does to the shared width.
class CollectionSidePanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::PanelWidth* width READ width WRITE setWidth NOTIFY inputsChanged)
    Q_PROPERTY(bool resizable MEMBER m_resizable NOTIFY inputsChanged)
    Q_PROPERTY(qreal minWidth MEMBER m_minWidth NOTIFY inputsChanged)
    Q_PROPERTY(qreal maxWidth MEMBER m_maxWidth NOTIFY inputsChanged)
    //! Negative for none.
    Q_PROPERTY(qreal fixedWidth MEMBER m_fixedWidth NOTIFY inputsChanged)
    Q_PROPERTY(bool rightToLeft MEMBER m_rightToLeft NOTIFY inputsChanged)
    Q_PROPERTY(qreal shownWidth READ shownWidth NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool handleVisible READ handleVisible NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)

public:
    explicit CollectionSidePanelState(QObject* parent = nullptr);

    PanelWidth* width() const { return m_width; }
    void setWidth(PanelWidth* width);
    qreal shownWidth() const;
    bool expanded() const;
    bool handleVisible() const;
    bool dragging() const { return m_dragging; }

    Q_INVOKABLE void dragStarted();
    //! \a movement: the drag's horizontal movement since the last update.
    Q_INVOKABLE void dragMoved(qreal movement);
    Q_INVOKABLE void dragEnded();

signals:
    void inputsChanged();
    void changed();
    //! Each new width while dragging; undefined when the drag reached full width.
    void widthDragged(const QVariant& width);

private:
    std::optional<qreal> fixed() const;
    void followShared();
    void limit();

    QPointer<PanelWidth> m_width;
    QMetaObject::Connection m_listening;
    bool m_resizable = false;
    qreal m_minWidth = 0;
    qreal m_maxWidth = 0;
    qreal m_fixedWidth = -1;
    bool m_rightToLeft = false;
    qreal m_current = 0;
    bool m_dragging = false;
};

} // namespace pellum::collection
