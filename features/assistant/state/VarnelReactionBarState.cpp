/*
 * Turns the thumbs and the feedback form into rated() signals and shows a short thanks after each.
 * The reasons travel to the form and back as wire values, so a submitted reason has to match one
 * of them before anything is sent. The rating itself is not changed by a click; it comes in
 * through setRating().
 */
#include "features/assistant/state/VarnelReactionBarState.h"

#include <QtCore/QVariantMap>

#include <algorithm>
#include <array>

namespace pellum::assistant {

namespace {

// Both the form's order and the set feedbackReasonOf() searches: a reason missing here would be
// neither offered nor accepted by submitDown().
constexpr std::array kReasons = {VarnelFeedbackReason::notWhatIWanted, VarnelFeedbackReason::incorrect,
                                 VarnelFeedbackReason::misunderstood,  VarnelFeedbackReason::missingInfo,
                                 VarnelFeedbackReason::detailLevel,    VarnelFeedbackReason::other};

} // namespace

QString wireValue(VarnelFeedbackReason reason)
{
    switch (reason) {
    case VarnelFeedbackReason::notWhatIWanted: return QStringLiteral("not_what_i_wanted");
    case VarnelFeedbackReason::incorrect: return QStringLiteral("incorrect");
    case VarnelFeedbackReason::misunderstood: return QStringLiteral("misunderstood");
    case VarnelFeedbackReason::missingInfo: return QStringLiteral("missing_info");
    case VarnelFeedbackReason::detailLevel: return QStringLiteral("detail_level");
    case VarnelFeedbackReason::other: break;
    }
    // Serves `other` and also gives a value outside the enumerators a defined result.
    return QStringLiteral("something_else");
}

QString textKey(VarnelFeedbackReason reason)
{
    return QStringLiteral("varnel.feedback.") + wireValue(reason);
}

std::optional<VarnelFeedbackReason> feedbackReasonOf(const QString& wire)
{
    // Compares against wireValue() instead of keeping a second table, so reading and writing
    // cannot drift apart. The match is exact, including case.
    for (const VarnelFeedbackReason reason : kReasons) {
        if (wireValue(reason) == wire)
            return reason;
    }
    return std::nullopt;
}

VarnelReactionBarState::VarnelReactionBarState(QObject* parent) : QObject(parent) {}

void VarnelReactionBarState::setRating(const QString& rating)
{
    if (m_rating == rating)
        return;
    m_rating = rating;
    emit changed();
}

QVariantList VarnelReactionBarState::reasons() const
{
    QVariantList out;
    for (const VarnelFeedbackReason reason : kReasons)
        out << QVariantMap{{QStringLiteral("value"), wireValue(reason)}, {QStringLiteral("key"), textKey(reason)}};
    return out;
}

void VarnelReactionBarState::thumbsUp()
{
    // Only an existing "up" blocks the click, so an answer rated down can still be changed to up.
    if (m_rating == QLatin1String("up"))
        return;
    emit rated(true, QString(), QString());
    flashThanks();
}

bool VarnelReactionBarState::canThumbDown() const
{
    return m_rating != QLatin1String("down");
}

void VarnelReactionBarState::submitDown(const QString& reason, const QString& text)
{
    const std::optional<VarnelFeedbackReason> chosen = feedbackReasonOf(reason);
    if (!chosen)
        return;
    const QString trimmed = text.trimmed();
    // Text typed for another reason is dropped here, so it never leaves with a reason that does
    // not ask for it.
    emit rated(false, wireValue(*chosen), *chosen == VarnelFeedbackReason::other ? trimmed : QString());
    flashThanks();
}

void VarnelReactionBarState::flashThanks()
{
    m_showThanks = true;
    emit changed();
    m_thanks.start(std::chrono::milliseconds(kThanksMs), [this] {
        m_showThanks = false;
        emit changed();
    });
}

QRectF VarnelReactionBarState::abovePosition(const QRectF& button, const QSizeF& overlay, bool rightToLeft)
{
    if (button.isEmpty() || overlay.isEmpty())
        return QRectF(0, 0, 0, 0);
    const qreal start = rightToLeft ? button.right() - kPopoverWidth : button.left();
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. With an overlay 1000 wide and a button starting at 900, the limit is 1000 - 320 -
    // 8 = 672, so the left distance is 672 and the right one 1000 - 672 - 320 = 8.
    const qreal left =
        std::clamp(start, kPopoverInset, std::max(kPopoverInset, overlay.width() - kPopoverWidth - kPopoverInset));
    const qreal top = button.top() - kPopoverInset;
    return QRectF(left, top, overlay.width() - left - kPopoverWidth, 0);
}

} // namespace pellum::assistant
