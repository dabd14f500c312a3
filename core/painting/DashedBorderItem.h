#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace pellum::painting {

//! \brief The dashed rounded outline of a drop zone: a dash every (dash + gap) along the
//! measured outline, the last one cut at its end.
class DashedBorderItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius MEMBER m_radius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal dashLength MEMBER m_dash NOTIFY appearanceChanged)
    Q_PROPERTY(qreal dashGap MEMBER m_gap NOTIFY appearanceChanged)
    Q_PROPERTY(qreal strokeWidth MEMBER m_stroke NOTIFY appearanceChanged)
    Q_PROPERTY(int dashCount READ dashCount NOTIFY appearanceChanged)

public:
    explicit DashedBorderItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    //! How many dashes the current size gives.
    int dashCount() const;

    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    QColor m_color = Qt::black;
    qreal m_radius = 20;
    qreal m_dash = 5;
    qreal m_gap = 3;
    qreal m_stroke = 1;
};

} // namespace pellum::painting
