#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::assistant {

//! \brief A link of an answer that can be followed: an in-app place ("app:…") or an https
//! address, whose host the chip shows beside the label.
struct MarkdownLink
{
    QString label;
    QString target;
    //! The web address's host; empty for an in-app link.
    QString host;

    bool operator==(const MarkdownLink& other) const = default;
};

//! \brief A run of an answer's text in one style, or a link chip.
struct MarkdownPiece
{
    QString text;
    bool bold = false;
    std::optional<MarkdownLink> link;

    bool operator==(const MarkdownPiece& other) const = default;
};

//! \brief One block of an answer as the transcript lays it out: a paragraph, a heading or a
//! list item, with the gap above it and its text pieces.
class MarkdownBlock
{
    Q_GADGET
    QML_VALUE_TYPE(markdownBlock)
    //! "paragraph", "heading" or "listItem".
    Q_PROPERTY(QString kind READ kind CONSTANT)
    //! A list item's marker: "•", or the number as written ("3)", "2.").
    Q_PROPERTY(QString marker READ marker CONSTANT)
    //! The font size as a multiple of the base size: 1.3 or 1.15 for headings, else 1.
    Q_PROPERTY(double scale READ scale CONSTANT)
    //! The space above the block: 0 for the first, 10 after a blank line, else 4.
    Q_PROPERTY(int gap READ gap CONSTANT)
    //! The block's words as a reader speaks them: the list marker, the runs' text without
    //! their markup, each link by its label.
    Q_PROPERTY(QString plainText READ plainText CONSTANT)

public:
    enum class Kind { paragraph, heading, listItem };

    Kind kindValue = Kind::paragraph;
    QString markerText;
    double scaleValue = 1.0;
    int gapValue = 0;
    std::vector<MarkdownPiece> pieces;

    QString kind() const;
    QString marker() const { return markerText; }
    double scale() const { return scaleValue; }
    int gap() const { return gapValue; }
    QString plainText() const;

    //! The block's pieces as styled text: every character of the answer escaped, bold runs
    //! drawn, line breaks kept, and each link as a chip on \a chip whose anchor is its
    //! target, followed by the link glyph of the icon font \a iconFamily and, for a web
    //! link, its host.
    Q_INVOKABLE QString html(const QColor& chip, const QString& iconFamily) const;

    bool operator==(const MarkdownBlock& other) const;
};

//! \brief The small Markdown subset of the assistant's answers as blocks: paragraphs,
//! headings, bulleted and numbered items, with bold runs and links inside them. Everything
//! else stays literal text.
class MarkdownTextUtil
{
public:
    //! Whether a link's target leads somewhere now; a link that does not shows its label
    //! as plain text.
    using LinkCheck = std::function<bool(const QString& target)>;

    //! The blocks of \a text; \a resolves is asked about each link at this build.
    static std::vector<MarkdownBlock> build(const QString& text, const LinkCheck& resolves);

    //! The pieces of one block's \a text, bold throughout when \a bold.
    static std::vector<MarkdownPiece> parseInlineFormatting(const QString& text, bool bold, const LinkCheck& resolves);
};

} // namespace pellum::assistant

Q_DECLARE_METATYPE(pellum::assistant::MarkdownBlock)
