#pragma once

#include "services/collection/models/Record.h"

#include <memory>
#include <vector>

namespace pellum::extraction {

//! \brief Where the autopilot's product analytics go.
class AutopilotAnalytics
{
public:
    virtual ~AutopilotAnalytics() = default;
    //! Records the backend accepted at once during a run, without review.
    virtual void recordsAutoAccepted(const std::vector<collection::Record>& records) = 0;

    //! The installed sink; a recorder until the analytics service is installed.
    static AutopilotAnalytics& current();
    //! Installs \a analytics; null puts a fresh recorder back.
    static void install(std::shared_ptr<AutopilotAnalytics> analytics);
};

//! \brief Keeps what was reported and logs it; stands for the analytics service until
//! that is installed.
class RecordingAutopilotAnalytics : public AutopilotAnalytics
{
public:
    void recordsAutoAccepted(const std::vector<collection::Record>& records) override;
    //! The uids of each report, oldest first.
    const std::vector<std::vector<QString>>& reports() const { return m_reports; }

private:
    std::vector<std::vector<QString>> m_reports;
};

} // namespace pellum::extraction
