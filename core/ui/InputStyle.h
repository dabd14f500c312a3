#pragma once

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace pellum::themes {
class Theme;
}

namespace pellum::ui {

//! \brief One border of an input field: its colour, its width, and whether it is drawn.
struct InputBorder
{
    Q_GADGET
    QML_VALUE_TYPE(inputBorder)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(int width MEMBER width)
    Q_PROPERTY(bool visible MEMBER visible)

public:
    QColor color;
    int width = 1;
    bool visible = true;
    bool operator==(const InputBorder&) const = default;
};

//! \brief Look rules of `AppInputField`, kept out of QML so they can be checked as tables.
class InputStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum InputType { Fill = 0, Outline = 1, Transparent = 3 };
    Q_ENUM(InputType)
    enum InputDensity { Compact = 0, Normal = 1 };
    Q_ENUM(InputDensity)
    enum FieldType { Text = 0, Email = 1, Password = 2, Number = 3, Multiline = 4 };
    Q_ENUM(FieldType)

    //! The colours a border can take, read from the theme.
    struct Palette
    {
        QColor error, primary, onSurfaceVariant, outline, outlineVariant;
        bool dark = false;
    };

    struct BorderQuery
    {
        InputType type = Fill;
        bool isError = false;
        bool isFocused = false;
        bool isHovered = false;
        bool highlightOnFocus = true;
        bool highlightOnHover = true;
        QColor borderColor; //!< invalid when the caller gave none
    };

    explicit InputStyle(themes::Theme* theme, QObject* parent = nullptr);
    static InputStyle* create(QQmlEngine* engine, QJSEngine* js);

    static InputBorder resolveBorder(const BorderQuery& query, const Palette& palette);
    //! Horizontal x vertical content padding.
    static QSizeF contentPadding(InputDensity density, bool singleLine);

    Q_INVOKABLE pellum::ui::InputBorder border(int type, bool isError, bool isFocused, bool isHovered,
                                               bool highlightOnFocus, bool highlightOnHover,
                                               const QVariant& borderColor) const;
    //! The fill: \a fillColor when valid, the disabled fill, or the variant's own.
    Q_INVOKABLE QColor fill(int type, bool enabled, const QVariant& fillColor) const;
    Q_INVOKABLE QSizeF padding(int density, bool singleLine) const;

private:
    themes::Theme* m_theme;
};

} // namespace pellum::ui
