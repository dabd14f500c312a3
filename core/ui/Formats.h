#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief `Formats`: name colours and text formatting for QML.
class Formats : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    //! The name's stable pastel colour.
    Q_INVOKABLE QColor nameColor(const QString& name) const;
    //! The text colour that reads on nameColor(name).
    Q_INVOKABLE QColor nameForeground(const QString& name) const;
    //! WCAG 2 relative luminance (0 black to 1 white).
    Q_INVOKABLE double luminance(const QColor& color) const;
    //! The letters an avatar shows for \a name.
    Q_INVOKABLE QString initials(const QString& name) const;
    Q_INVOKABLE QString capitalized(const QString& text) const;
    Q_INVOKABLE QString humanDate(const QDateTime& time, bool showTime = false) const;
    //! Numbers in the separators of the user's current country.
    Q_INVOKABLE QString number(double value, bool alwaysGroup = false) const;
};

} // namespace pellum::ui
