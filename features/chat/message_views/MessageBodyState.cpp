/*
 * Turns one message body into rich text on demand and carries out taps on its links. Setters only
 * store a value and mark the text dirty; the next read through styledText() parses it and fills
 * the cached text, links and rich string together. Link lookups go through the same cache, so an
 * href is resolved against the current text. A tap then either opens a URL or emits a signal for
 * the surrounding view to handle.
 */
#include "features/chat/message_views/MessageBodyState.h"

#include "core/logging/LogCategories.h"
#include "core/ui/UrlOpener.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace pellum::chatui {

MessageBodyState::MessageBodyState(QObject* parent) : QObject(parent) {}

MessageBodyState::MessageBodyState(ui::UrlOpener& opener, QObject* parent) : QObject(parent), m_opener(&opener) {}

void MessageBodyState::setContent(const QString& content)
{
    // Setting an equal value must end here, otherwise each rebuild of the view would collapse the
    // body and force another parse.
    if (content == m_content)
        return;
    m_content = content;
    markDirty(true);
}

void MessageBodyState::setFormattedBody(const QString& body)
{
    if (body == m_formatted)
        return;
    m_formatted = body;
    markDirty(true);
}

void MessageBodyState::setHasFormattedBody(bool has)
{
    if (has == m_hasFormatted)
        return;
    m_hasFormatted = has;
    markDirty(true);
}

void MessageBodyState::setCodeBackground(const QColor& color)
{
    if (color == m_codeBackground)
        return;
    m_codeBackground = color;
    markDirty(false);
}

void MessageBodyState::setQuoteText(const QColor& color)
{
    if (color == m_quoteText)
        return;
    m_quoteText = color;
    markDirty(false);
}

void MessageBodyState::setQuoteMarker(const QColor& color)
{
    if (color == m_quoteMarker)
        return;
    m_quoteMarker = color;
    markDirty(false);
}

void MessageBodyState::setFont(const QString& font)
{
    if (font == m_font)
        return;
    m_font = font;
    markDirty(false);
}

void MessageBodyState::setTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    markDirty(false);
}

// Source changes pass true and fold the body again, because the reader unfolded a different text;
// style changes pass false and leave it as it is.
void MessageBodyState::markDirty(bool collapse)
{
    // Set before any signal goes out: a binding that reads richText from within a signal must
    // already see the text as stale.
    m_dirty = true;
    if (collapse && m_expanded) {
        m_expanded = false;
        emit expandedChanged();
    }
    if (collapse)
        emit sourceChanged();
    else
        emit styleChanged();
    emit textChanged();
}

// Const for its readers, though it refreshes the mutable cache. Several changes before the next
// read cost a single parse.
const StyledText& MessageBodyState::styledText() const
{
    if (m_dirty) {
        const MatrixHtmlToSpans converter(SpanStyle{}, {m_codeBackground, m_quoteText, m_quoteMarker});
        // The flag decides, not whether m_formatted is empty, so an empty formatted body with the
        // flag set does not fall back to the content.
        m_text = m_hasFormatted ? converter.convert(m_formatted) : converter.linkify(m_content);
        m_rich = m_text.toRichText(m_textColor.isValid() ? std::optional<QColor>(m_textColor) : std::nullopt);
        m_dirty = false;
        ++m_parseCount;
    }
    return m_text;
}

QString MessageBodyState::richText() const
{
    // Called for its effect on m_rich, which is only current once the parse has run.
    styledText();
    return m_rich;
}

int MessageBodyState::linkCount() const { return int(styledText().links.size()); }

std::optional<LinkTarget> MessageBodyState::linkFor(const QString& href) const
{
    const auto index = StyledText::linkIndex(href);
    const auto& links = styledText().links;
    // An href may carry no id, or one beyond the current list: with three links, only 0 to 2 pass.
    if (!index || *index >= links.size())
        return std::nullopt;
    return links[*index];
}

QString MessageBodyState::tooltipFor(const QString& href) const
{
    const auto link = linkFor(href);
    return link ? link->tooltip : QString();
}

void MessageBodyState::activate(const QString& href)
{
    // A copy of the link, so it stays valid even if a slot connected to the signals below changes
    // the content and has the links rebuilt.
    const auto link = linkFor(href);
    if (!link)
        return;
    switch (link->kind) {
    case LinkKind::web: open(link->target, "Failed to launch URL from chat HTML"); return;
    case LinkKind::inApp: emit permalinkActivated(link->target); return;
    case LinkKind::email:
        // Both forms are sent: the full target for launchContact, and the bare address to show or
        // copy, as "tel:123" gives "123".
        emit contactMenuRequested(link->target, link->target.mid(QStringLiteral("mailto:").size()), false);
        return;
    case LinkKind::phone:
        emit contactMenuRequested(link->target, link->target.mid(QStringLiteral("tel:").size()), true);
        return;
    }
}

void MessageBodyState::launchContact(const QString& target)
{
    // Only what the menu offers: the target of a link that this body made.
    const auto kind = MatrixHtmlToSpans::classify(target);
    if (kind == LinkKind::email || kind == LinkKind::phone)
        open(target, "Failed to launch contact URL from chat HTML");
}

void MessageBodyState::copyAddress(const QString& address)
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(address);
}

bool MessageBodyState::open(const QString& target, const char* failure)
{
    const QUrl url(target, QUrl::StrictMode);
    // An opener given at construction wins over the engine's, which is looked up at each call and
    // not stored.
    ui::UrlOpener* opener = m_opener ? m_opener : ui::UrlOpener::of(this);
    // The order matters: an invalid URL never reaches the opener, and a null opener is caught
    // before the call. Each of these cases ends in the same warning as a refused open.
    const bool opened = url.isValid() && opener && opener->open(url);
    if (!opened)
        qCWarning(lcUi) << failure;
    return opened;
}

} // namespace pellum::chatui
