#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::extraction {
class ExtractionRun;
}

namespace pellum::autopilot {

class AutopilotActivity;

//! \brief One line of the autopilot's run history: when the run started, its status mark
//! and its status text.
//!
//! The mark is "progress" (a ring filled to `progress`), "warning", "check" or "stop".
struct AutopilotRunRow
{
    Q_GADGET
    QML_VALUE_TYPE(autopilotRunRow)
    Q_PROPERTY(bool valid MEMBER valid)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(double progress MEMBER progress)

public:
    bool valid = false;
    QString uid;
    QString label;
    QString mark;
    QString text;
    //! From 0 to 1 for the ring; 0 when the run has no progress.
    double progress = 0;

    //! The row of \a run as \a activity sees it now, labelled \a label, or with the start's
    //! date and time ("Mar 4  9:05 AM") without one.
    static AutopilotRunRow of(const AutopilotActivity& activity, const extraction::ExtractionRun& run,
                              const QString& label = {});

    bool operator==(const AutopilotRunRow&) const = default;
};

} // namespace pellum::autopilot

Q_DECLARE_METATYPE(pellum::autopilot::AutopilotRunRow)
