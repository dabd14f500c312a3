#pragma once

#include <QtCore/QRegularExpression>
#include <QtGui/QValidator>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief A validator that cleans text instead of refusing it: characters outside the
//! allowed set are dropped and the rest is cut to `maxLength`, so a pasted "12a45b6" in a
//! digits field becomes "12456" rather than being thrown away whole.
class TextFilter : public QValidator
{
    Q_OBJECT
    QML_ELEMENT
    //! One character class the kept characters must match, e.g. "[0-9]"; empty keeps all.
    Q_PROPERTY(QString allowed READ allowed WRITE setAllowed NOTIFY changed)
    //! Upper bound of characters; 0 or less means unbounded.
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY changed)

public:
    explicit TextFilter(QObject* parent = nullptr);

    QString allowed() const { return m_allowed; }
    void setAllowed(const QString& allowed);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int maxLength);

    //! The cleaned text; \a cursor (when given) moves with the characters before it.
    Q_INVOKABLE QString filter(const QString& text) const;
    QString filter(const QString& text, int* cursor) const;

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void changed();

private:
    QString m_allowed;
    QRegularExpression m_pattern;
    int m_maxLength = 0;
};

} // namespace pellum::ui
