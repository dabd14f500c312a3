#pragma once

#include "features/chat/message_views/MatrixHtmlToSpans.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {
class UrlOpener;
} // namespace pellum::ui

namespace pellum::chatui {

//! \brief The text of one message body for Qt Quick Text: the formatted body, else the
//! content with its links found, as rich text whose anchors carry link ids, and what an
//! activated link does.
//!
//! Links open outside the program through the opener of the QML engine it runs in, or the
//! one it was built with.
//!
//! The text is parsed again only when the content, the formatted body, the theme colours
//! or the font change; folding, hovering and other rebuilds reuse it.
class MessageBodyState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY sourceChanged)
    Q_PROPERTY(QString formattedBody READ formattedBody WRITE setFormattedBody NOTIFY sourceChanged)
    Q_PROPERTY(bool hasFormattedBody READ hasFormattedBody WRITE setHasFormattedBody NOTIFY sourceChanged)
    Q_PROPERTY(QColor codeBackground MEMBER m_codeBackground WRITE setCodeBackground NOTIFY styleChanged)
    Q_PROPERTY(QColor quoteText MEMBER m_quoteText WRITE setQuoteText NOTIFY styleChanged)
    Q_PROPERTY(QColor quoteMarker MEMBER m_quoteMarker WRITE setQuoteMarker NOTIFY styleChanged)
    Q_PROPERTY(QString font MEMBER m_font WRITE setFont NOTIFY styleChanged)
    //! The text's colour, which links are drawn in.
    Q_PROPERTY(QColor textColor MEMBER m_textColor WRITE setTextColor NOTIFY styleChanged)
    Q_PROPERTY(bool expanded MEMBER m_expanded NOTIFY expandedChanged)
    Q_PROPERTY(QString richText READ richText NOTIFY textChanged)
    Q_PROPERTY(int linkCount READ linkCount NOTIFY textChanged)
    //! How often the body was parsed: the views' tests read it.
    Q_PROPERTY(int parseCount READ parseCount NOTIFY textChanged)

public:
    //! For QML: opens links through its engine's opener.
    explicit MessageBodyState(QObject* parent = nullptr);
    //! Opens links through \a opener, which outlives it.
    explicit MessageBodyState(ui::UrlOpener& opener, QObject* parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString& content);
    QString formattedBody() const { return m_formatted; }
    void setFormattedBody(const QString& body);
    bool hasFormattedBody() const { return m_hasFormatted; }
    void setHasFormattedBody(bool has);
    void setCodeBackground(const QColor& color);
    void setQuoteText(const QColor& color);
    void setQuoteMarker(const QColor& color);
    void setFont(const QString& font);
    void setTextColor(const QColor& color);

    QString richText() const;
    int linkCount() const;
    int parseCount() const { return m_parseCount; }
    const StyledText& styledText() const;

    //! The target shown for the anchor \a href while hovered; empty when the label shows it.
    Q_INVOKABLE QString tooltipFor(const QString& href) const;
    //! Carries out a tap on the anchor \a href: a web link opens outside, a permalink
    //! asks the program, e-mail and phone ask for the call/open/copy menu.
    Q_INVOKABLE void activate(const QString& href);
    //! Opens \a target (a "mailto:" or "tel:" link from the menu) outside the program.
    Q_INVOKABLE void launchContact(const QString& target);
    //! Puts \a address on the clipboard.
    Q_INVOKABLE void copyAddress(const QString& address);

signals:
    void sourceChanged();
    void styleChanged();
    void expandedChanged();
    void textChanged();
    //! A phone number or e-mail address was tapped: \a address is without its scheme.
    void contactMenuRequested(const QString& target, const QString& address, bool phone);
    void permalinkActivated(const QString& target);

private:
    void markDirty(bool collapse);
    std::optional<LinkTarget> linkFor(const QString& href) const;
    bool open(const QString& target, const char* failure);

    ui::UrlOpener* m_opener = nullptr;
    QString m_content;
    QString m_formatted;
    bool m_hasFormatted = false;
    QColor m_codeBackground;
    QColor m_quoteText;
    QColor m_quoteMarker;
    QString m_font;
    QColor m_textColor;
    bool m_expanded = false;
    mutable bool m_dirty = true;
    mutable StyledText m_text;
    mutable QString m_rich;
    mutable int m_parseCount = 0;
};

} // namespace pellum::chatui
