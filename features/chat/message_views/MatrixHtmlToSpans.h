#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

namespace pellum::chatui {

//! \brief How one run of message text is drawn.
struct SpanStyle
{
    int weight = 400;
    bool italic = false;
    bool lineThrough = false;
    bool underline = false;
    bool monospace = false;
    std::optional<QColor> color;
    std::optional<QColor> background;
    std::optional<double> lineHeight;

    bool operator==(const SpanStyle&) const = default;
};

//! \brief Where an activated link goes. Only web pages, e-mail and calls leave the
//! program; permalinks of the chat network stay inside it.
enum class LinkKind {
    web,     //!< http or https: opened by the system
    email,   //!< mailto: the call/open/copy menu
    phone,   //!< tel: the call/open/copy menu
    inApp,   //!< a chat-network permalink: opened by the program
};

//! \brief A tappable run's target, kept beside the text: Qt Quick Text reports only the
//! link id of the run.
struct LinkTarget
{
    QString target;  //!< "https://…", "mailto:…", "tel:…"
    LinkKind kind = LinkKind::web;
    //! The real target when the shown label differs from it, so a reader sees where a
    //! link leads before opening it; empty otherwise.
    QString tooltip;

    bool operator==(const LinkTarget&) const = default;
};

//! \brief One run of text with its style; `link` indexes StyledText::links.
struct TextSpan
{
    QString text;
    SpanStyle style;
    std::optional<int> link;

    bool operator==(const TextSpan&) const = default;
};

//! \brief A message body as runs of styled text and the targets of its links.
struct StyledText
{
    QList<TextSpan> spans;
    QList<LinkTarget> links;

    //! All runs' text.
    QString plainText() const;
    //! Rich text for Qt Quick Text: each link is an anchor whose href is "link:" and its
    //! index into `links`; nothing of the message's own markup survives unescaped. Links
    //! without a colour of their own take \a linkColor, the text's colour.
    QString toRichText(const std::optional<QColor>& linkColor = std::nullopt) const;
    //! The index in the href of an anchor made by toRichText(); none for anything else.
    static std::optional<int> linkIndex(const QString& href);
};

//! \brief Turns a message body into StyledText: the HTML subset of formatted bodies, or
//! plain text with its web links, e-mail addresses and phone numbers made tappable.
//!
//! Anchors whose target is not a web page, an e-mail address, a phone number or a
//! permalink of the chat network show as plain text: a formatted body comes from another
//! user and may carry `javascript:`, `file:` or custom-scheme targets.
class MatrixHtmlToSpans
{
public:
    //! Theme colours of code, quotes and quote markers.
    struct Palette
    {
        QColor codeBackground;
        QColor quoteText;
        QColor quoteMarker;
    };

    MatrixHtmlToSpans(SpanStyle base, Palette palette);

    StyledText convert(const QString& html) const;
    StyledText linkify(const QString& text) const;

    //! Whether \a target is a chat-network permalink to a user (a mention).
    static bool isMatrixToUserLink(const QString& target);
    //! Where \a target may go; none when it must stay plain text.
    static std::optional<LinkKind> classify(const QString& target);
    //! Whether the label shows the target (bare or with the scheme that linkify adds).
    static bool labelShowsTarget(const QString& label, const QString& target);

private:
    SpanStyle m_base;
    Palette m_palette;
};

} // namespace pellum::chatui
