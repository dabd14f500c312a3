#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

//! \brief One chip of a choice editor: an option of a select, status or multi-select
//! field (its label, position and colour name), or a workspace member (name and picture).
struct ChoiceChip
{
    Q_GADGET
    QML_VALUE_TYPE(choiceChip)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString color MEMBER color)
    Q_PROPERTY(QString imageUrl MEMBER imageUrl)
    Q_PROPERTY(bool ticked MEMBER ticked)

public:
    QString uid;
    QString label;
    //! The option's position in its field's options (the colour fallback).
    int index = 0;
    //! The option's colour name; empty without one.
    QString color;
    QString imageUrl;
    //! In a picker's list: chosen now.
    bool ticked = false;

    bool operator==(const ChoiceChip&) const = default;
};

//! \brief The chips an editor draws for its choices, with the overflow badge.
struct ChoiceChipRow
{
    Q_GADGET
    QML_VALUE_TYPE(choiceChipRow)
    Q_PROPERTY(QList<pellum::collection::ChoiceChip> chips MEMBER chips)
    Q_PROPERTY(int hidden MEMBER hidden)
    Q_PROPERTY(QString badgeText MEMBER badgeText)
    Q_PROPERTY(QString badgeTooltip MEMBER badgeTooltip)
    Q_PROPERTY(int chipWidth MEMBER chipWidth)
    Q_PROPERTY(bool tooltips MEMBER tooltips)
    Q_PROPERTY(bool oneLine MEMBER oneLine)

public:
    QList<ChoiceChip> chips;
    //! How many choices the badge stands for; 0 without a badge.
    int hidden = 0;
    //! "+N"; empty without a badge.
    QString badgeText;
    //! The hidden labels joined by ", ".
    QString badgeTooltip;
    //! The largest width of a chip; -1 for its natural width.
    int chipWidth = -1;
    bool tooltips = false;
    bool oneLine = false;

    bool operator==(const ChoiceChipRow&) const = default;

    static constexpr int kDenseChipWidth = 80;

    //! \a all laid out: with \a singleLine the first two and a badge for the rest; with
    //! \a showAll every chip at natural width with tooltips; otherwise four, or three and
    //! a badge once there are five or more, so the badge never reads "+1".
    static ChoiceChipRow of(const std::vector<ChoiceChip>& all, bool singleLine, bool showAll);
};

} // namespace pellum::collection
