#pragma once

#include "core/async/Clock.h"
#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::assistant {

//! \brief Where the assistant screen puts its parts, and its glide from the welcome (t 0) to
//! the conversation (t 1): the input box floats just below the middle before the first
//! message and sits at the bottom after it, the transcript rises and fades in above it.
//!
//! The screen gives it its size, the bottom safe-area inset, the input box's measured size,
//! its form ("fullscreen", "sidebar" or "sheet"), whether the shell is narrow and the text
//! direction; it answers with the input box's rectangle, the corner cutout where a shell
//! control floats over the transcript, the reserve below and the inset above the transcript,
//! and where the transcript and the welcome stand at the current t. The glide takes 600 ms
//! on the app clock (ease in and out, cubic), so tests move it with a FakeClock; turning
//! while it runs goes back from where it is.
class VarnelChatLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY changed)
    //! The input box's measured size; 0 by 0 until it is laid out.
    Q_PROPERTY(double measuredWidth READ measuredWidth WRITE setMeasuredWidth NOTIFY changed)
    Q_PROPERTY(double measuredHeight READ measuredHeight WRITE setMeasuredHeight NOTIFY changed)
    Q_PROPERTY(bool narrowShell READ narrowShell WRITE setNarrowShell NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)
    //! Where the glide goes: true towards the conversation.
    Q_PROPERTY(bool conversation READ conversation WRITE setConversation NOTIFY targetChanged)
    //! The glide's eased value.
    Q_PROPERTY(double t READ t NOTIFY changed)
    Q_PROPERTY(QRectF inputBox READ inputBox NOTIFY changed)
    //! The place of the input field itself: the box with 24 of space on each side, at most 724.
    Q_PROPERTY(double inputAreaWidth READ inputAreaWidth NOTIFY changed)
    //! The widest the input area and each transcript item get, centred in wider screens.
    Q_PROPERTY(double maxWidth READ maxWidth CONSTANT)
    //! The square cutout's centre in the top corner; (-1, -1) without one.
    Q_PROPERTY(QPointF cornerCutout READ cornerCutout NOTIFY changed)
    Q_PROPERTY(double topInset READ topInset NOTIFY changed)
    Q_PROPERTY(double bottomReserve READ bottomReserve NOTIFY changed)
    Q_PROPERTY(double transcriptTop READ transcriptTop NOTIFY changed)
    //! The welcome's bottom edge, from the top of the screen.
    Q_PROPERTY(double welcomeBottom READ welcomeBottom NOTIFY changed)
    //! Where the card of a fill running elsewhere stands under the welcome: 16 from each side,
    //! from below the header down to 40 above the welcome's bottom edge.
    Q_PROPERTY(QRectF fillCardArea READ fillCardArea NOTIFY changed)
    Q_PROPERTY(bool hasHeader READ hasHeader NOTIFY changed)
    //! The analytics surface of the form: "tab", "sidebar" or "sheet".
    Q_PROPERTY(QString surface READ surface NOTIFY changed)

public:
    static constexpr async::Clock::Duration kGlide{600};
    static constexpr double kMaxWidth = 724;
    static constexpr double kSide = 24;
    static constexpr double kHeader = 48;

    explicit VarnelChatLayout(QObject* parent = nullptr);

    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    static double maxWidth() { return kMaxWidth; }
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double inset);
    double measuredWidth() const { return m_measuredWidth; }
    void setMeasuredWidth(double width);
    double measuredHeight() const { return m_measuredHeight; }
    void setMeasuredHeight(double height);
    bool narrowShell() const { return m_narrowShell; }
    void setNarrowShell(bool narrow);
    bool rightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool rtl);
    bool conversation() const { return m_target >= 1; }
    //! Glides towards the conversation (true) or the welcome.
    void setConversation(bool conversation);
    //! Puts the glide at its end at once (the screen's start, a conversation already going).
    Q_INVOKABLE void jump(bool conversation);

    //! The input box on a screen of \a size with \a bottomInset below, its measured size
    //! \a measured (0 by 0 before the first layout), at glide value \a t.
    static QRectF inputBoxAt(QSizeF size, double bottomInset, QSizeF measured, double t);

    double progress() const { return m_progress; }
    double t() const;
    QRectF inputBox() const;
    double inputAreaWidth() const;
    QPointF cornerCutout() const;
    double topInset() const;
    double bottomReserve() const;
    double transcriptTop() const;
    double welcomeBottom() const;
    QRectF fillCardArea() const;
    bool hasHeader() const { return m_mode != QLatin1String("sheet"); }
    QString surface() const;

signals:
    void changed();
    void targetChanged();

private:
    void set(double& field, double value);
    void tick();

    QString m_mode = QStringLiteral("fullscreen");
    double m_width = 0;
    double m_height = 0;
    double m_bottomInset = 0;
    double m_measuredWidth = 0;
    double m_measuredHeight = 0;
    bool m_narrowShell = false;
    bool m_rightToLeft = false;
    //! The glide's linear progress and where it goes.
    double m_progress = 0;
    double m_target = 0;
    async::Clock::Duration m_lastTick{0};
    ui::PendingTimer m_timer;
};

} // namespace pellum::assistant
