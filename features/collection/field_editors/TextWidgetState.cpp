/*
 * Checks a text against its field's format, makes links from it and runs the edit cycle of one
 * text field. startEditing() fills the buffer from the stored value, textChanged() updates it and
 * starts a delayed save, and stopEditing() or dispose() saves without the wait. These paths meet
 * in save(), which validates the buffer and hands a new value to the host. save() leaves m_value
 * alone: the stored text changes when the host calls setValue(). Once dispose() has set m_gone,
 * late timers and further calls do nothing.
 */
#include "features/collection/field_editors/TextWidgetState.h"

#include "core/logging/LogCategories.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <QtCore/QRegularExpression>

namespace pellum::collection {

namespace text_widget_state {

const QString& invalidEmail()
{
    static const QString text = QStringLiteral("Invalid email address");
    return text;
}

const QString& notAllowedDomain()
{
    static const QString text = QStringLiteral("URL must be from an allowed domain");
    return text;
}

bool wholeMatch(const QString& pattern, const QString& text)
{
    // Anchoring makes the pattern cover the whole text: "a+" takes "aa" but not "aab". An invalid
    // pattern matches nothing, so the text is refused.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.isValid() && expression.match(text).hasMatch();
}

} // namespace text_widget_state

std::optional<QString> TextFieldRules::validate(const TextSchemaField& field, const QString& text)
{
    const std::optional<ValidationScheme>& format = field.settings().validation;
    if (text.isEmpty() || !format)
        return std::nullopt;
    if (format->isEmail()) {
        // At least one dotted part must follow the "@", and the last part needs two characters or
        // more: a domain of "b" or "b.c" fails, "b.cd" passes.
        if (!text_widget_state::wholeMatch(QStringLiteral("^[\\w\\-.]+@([\\w-]+\\.)+[\\w-]{2,}$"), text))
            return text_widget_state::invalidEmail();
        return std::nullopt;
    }
    if (format->isUrl() && format->hasConstraints()) {
        // Constraints that give no pattern refuse the text instead of letting it through
        // unchecked.
        const std::optional<CheckingPattern> pattern = format->toRegExp();
        if (!pattern || !text_widget_state::wholeMatch(QString::fromStdString(pattern->check), text))
            return text_widget_state::notAllowedDomain();
    }
    return std::nullopt;
}

std::optional<QUrl> TextFieldRules::linkTarget(const TextSchemaField& field, const QString& text)
{
    QString target = text.trimmed();
    if (target.isEmpty())
        return std::nullopt;
    if (field.isEmail()) {
        if (target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            target = target.mid(7);
        // Only the address: a query could add recipients, a body or attachments.
        const qsizetype query = target.indexOf(QLatin1Char('?'));
        if (query >= 0)
            target = target.left(query);
        // Trimmed again, since cutting the prefix or the query can leave spaces at the ends.
        target = target.trimmed();
        if (target.isEmpty())
            return std::nullopt;
        // Encoding all reserved characters but "@" keeps them from being read as parts of the URL:
        // "&" becomes "%26". fromEncoded() then takes these escapes as they are.
        const QUrl url = QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(target, "@"), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        return url;
    }
    if (!field.isUrl())
        return std::nullopt;
    if (!target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        // Another scheme's address ("file://", "smb://") is not made a web address.
        static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
        if (otherScheme.match(target).hasMatch())
            return std::nullopt;
        target = QStringLiteral("https://") + target;
    }
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

TextWidgetState::TextWidgetState(std::shared_ptr<const TextSchemaField> field, FieldValuePtr value,
                                 OnChanged onChanged, std::optional<QString> entity, Opener opener,
                                 std::shared_ptr<const CollectionEnvironment> environment, QObject* parent)
    : QObject(parent), m_field(std::move(field)), m_onChanged(std::move(onChanged)), m_entity(std::move(entity)),
      m_opener(std::move(opener)), m_environment(std::move(environment))
{
    m_value = m_field ? FieldWidgets::handedOn(*m_field, value) : nullptr;
    // Starting equal to the stored text, the buffer counts as unchanged until something is typed.
    m_buffer = storedText();
}

TextWidgetState::~TextWidgetState()
{
    // Does nothing if the host has already called dispose(). Otherwise the last save runs from
    // here, so the host's callback must still be usable at this point.
    dispose();
}

QString TextWidgetState::storedText() const
{
    // No value, or a value of another class, reads as empty text.
    if (const auto* text = dynamic_cast<const TextFieldValue*>(m_value.get()))
        return text->text();
    return {};
}

QString TextWidgetState::displayText() const
{
    return m_value ? m_value->display(*m_environment) : QString();
}

bool TextWidgetState::isLink() const
{
    return m_field && (m_field->isEmail() || m_field->isUrl());
}

bool TextWidgetState::multiline() const
{
    return !isLink();
}

QString TextWidgetState::keyboard() const
{
    if (m_field && m_field->isEmail())
        return QStringLiteral("email");
    if (m_field && m_field->isUrl())
        return QStringLiteral("url");
    return QStringLiteral("text");
}

void TextWidgetState::setValue(FieldValuePtr value)
{
    // From here on save() compares the typed buffer with this newer text.
    m_value = m_field ? FieldWidgets::handedOn(*m_field, value) : nullptr;
    emit valueChanged();
}

void TextWidgetState::setError(const QString& text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void TextWidgetState::startEditing()
{
    if (!editable() || m_gone || m_editing)
        return;
    // The bare text: prefix and suffix are the display's, not the value's.
    m_buffer = storedText();
    // Sent before the mode changes, so the box has its text when it appears. If the box reports
    // that text back, textChanged() drops it as equal.
    emit bufferRefilled();
    m_editing = true;
    setError({});
    emit editingChanged();
}

void TextWidgetState::textChanged(const QString& text)
{
    if (m_gone || m_buffer == text)
        return;
    m_buffer = text;
    m_debounce.start(kSaveDelay, [this] {
        // Editing may have ended while the timer ran.
        if (m_editing && !m_gone)
            save(false);
    });
}

void TextWidgetState::stopEditing()
{
    if (m_gone || !m_editing)
        return;
    m_debounce.cancel();
    // The host's callback inside save() may dispose this editor, so m_gone is read again. A
    // refused text keeps the edit mode on.
    if (!save(false) || m_gone)
        return;
    m_editing = false;
    emit editingChanged();
}

bool TextWidgetState::save(bool goingAway)
{
    if (m_gone && !goingAway)
        return false;
    // Unchanged text counts as saved and skips the check, so a stored text that breaks the format
    // does not trap the user in edit mode.
    if (m_buffer == storedText())
        return true;
    if (const std::optional<QString> message = TextFieldRules::validate(*m_field, m_buffer)) {
        if (!goingAway)
            setError(*message);
        return false;
    }
    if (!goingAway)
        setError({});
    FieldValuePtr next;
    if (m_value) {
        // A stored value passes its common part on to the new one; a first value gets a fresh one
        // for the record.
        next = std::make_shared<TextFieldValue>(m_value->common(), m_buffer);
    } else if (m_entity) {
        next = std::make_shared<TextFieldValue>(FieldValue::fresh(m_field, *m_entity), m_buffer);
    } else {
        qCWarning(lcCollectionScreens) << "A text editor without a record cannot make a value of" << m_field->uid();
        return false;
    }
    if (m_onChanged)
        m_onChanged(next);
    return true;
}

void TextWidgetState::openLink()
{
    if (!m_field || !m_opener)
        return;
    // The bare value: a prefix or suffix around it is not part of the address.
    if (const std::optional<QUrl> target = TextFieldRules::linkTarget(*m_field, storedText()))
        m_opener(*target);
}

void TextWidgetState::dispose()
{
    if (m_gone)
        return;
    m_debounce.cancel();
    const bool wasEditing = m_editing;
    // Set before the save so that a callback reaching back into this editor cannot start another;
    // save(true) is let past the m_gone test.
    m_gone = true;
    if (wasEditing)
        save(true);
}

} // namespace pellum::collection
