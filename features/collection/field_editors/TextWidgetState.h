#pragma once

#include "core/ui/PendingTimer.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::collection {

struct CollectionEnvironment;
class TextSchemaField;

//! \brief The checks and links of a text field's format.
class TextFieldRules
{
public:
    //! "Invalid email address" for a text that is not one whole e-mail address in a
    //! "mail" field; "URL must be from an allowed domain" for a "url" field with domains
    //! whose text is not one of them; none otherwise, and for an empty text.
    static std::optional<QString> validate(const TextSchemaField& field, const QString& text);
    //! The address to open for a link of \a field showing the bare value \a text: for a
    //! "mail" field a "mailto:" address built from the address alone (percent-encoded,
    //! anything from "?" on dropped); for a "url" field the web address, "https://" put
    //! in front without a scheme. None for other formats and for anything that is not an
    //! http or https address with a host, so a stored text never opens a local file or
    //! another program's scheme.
    static std::optional<QUrl> linkTarget(const TextSchemaField& field, const QString& text);
};

//! \brief The inline editor of a text field: a view mode that shows the display text (a
//! link for e-mail and web fields) and an edit mode holding the bare text.
//!
//! While editing, a save runs 500 ms after the last change; editing ends with a save on
//! focus loss, a tap outside the box and submit, and stays on when the check fails (the
//! message shows under the box). Going away saves a valid changed text once more and
//! drops an invalid one silently.
class TextWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY valueChanged)
    Q_PROPERTY(QString bufferText READ bufferText NOTIFY bufferRefilled)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    Q_PROPERTY(bool isLink READ isLink CONSTANT)
    Q_PROPERTY(bool multiline READ multiline CONSTANT)
    //! "text", "email" or "url": the keyboard kind of the edit box.
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT)

public:
    static constexpr std::chrono::milliseconds kSaveDelay{500};
    using OnChanged = std::function<void(FieldValuePtr)>;
    using Opener = std::function<void(QUrl)>;

    //! The shown text is the value's display as \a environment gives it.
    TextWidgetState(std::shared_ptr<const TextSchemaField> field, FieldValuePtr value, OnChanged onChanged,
                    std::optional<QString> entity, Opener opener,
                    std::shared_ptr<const CollectionEnvironment> environment, QObject* parent = nullptr);
    ~TextWidgetState() override;

    bool editing() const { return m_editing; }
    const QString& errorText() const { return m_errorText; }
    QString displayText() const;
    const QString& bufferText() const { return m_buffer; }
    bool editable() const { return bool(m_onChanged); }
    bool isLink() const;
    bool multiline() const;
    QString keyboard() const;
    //! The newest value from the host; the buffer keeps what was typed.
    void setValue(FieldValuePtr value);

    Q_INVOKABLE void startEditing();
    //! Every change of the edit box's text.
    Q_INVOKABLE void textChanged(const QString& text);
    //! Focus loss, a tap outside the box and submit all end editing this way.
    Q_INVOKABLE void stopEditing();
    //! A tap on the link in view mode.
    Q_INVOKABLE void openLink();
    //! The editor goes away: a last save while editing, without redrawing.
    Q_INVOKABLE void dispose();

signals:
    void editingChanged();
    void errorTextChanged();
    void valueChanged();
    //! The buffer was refilled from the value; the box takes the new text.
    void bufferRefilled();

private:
    QString storedText() const;
    bool save(bool goingAway);
    void setError(const QString& text);

    std::shared_ptr<const TextSchemaField> m_field;
    FieldValuePtr m_value;
    OnChanged m_onChanged;
    std::optional<QString> m_entity;
    Opener m_opener;
    std::shared_ptr<const CollectionEnvironment> m_environment;
    bool m_editing = false;
    bool m_gone = false;
    QString m_errorText;
    QString m_buffer;
    ui::PendingTimer m_debounce;
};

} // namespace pellum::collection
