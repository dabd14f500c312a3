#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pellum::chat {

//! \brief Draws a text as a QR code: black modules on white, with the four-module quiet
//! zone, scaled to whole pixels per module and centred.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    //! Modules per side without the quiet zone; 0 when nothing is encoded.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int modules() const { return m_matrix.isNull() ? 0 : m_matrix.width(); }
    void paint(QPainter* painter) override;

    //! One pixel per module, black on white, without the quiet zone; null for an empty
    //! text or one the encoder refuses.
    static QImage encode(const QString& text);

signals:
    void textChanged();

private:
    QString m_text;
    QImage m_matrix;
};

} // namespace pellum::chat
