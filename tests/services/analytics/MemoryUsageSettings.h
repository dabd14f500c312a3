/*
 * Keeps everything the usage counters would store in public members, so a test can preset a value,
 * run the code under test and read the result back without a disk. The getters and setters only
 * copy to and from those members, and start-up is the one step a test can hold open.
 */
#pragma once

// The usage counters' settings in memory, for the tests of the counters and their adapters.
#include "services/analytics/service/ChatUsageService.h"

#include <optional>

namespace pellum::test {

//! Initialised at once, or when \a hold completes; counts the writes of the stored days.
class MemoryUsageSettings : public analytics::UsageSettings
{
public:
    bool isInitialized() override { return initialized; }
    Future<void> initialize() override
    {
        // The hold is looked at once, here, so it must be set before initialize() is called; a
        // hold set later has no effect on that start.
        if (hold)
            return afterHold();
        initialized = true;
        return Future<void>::ready();
    }
    std::optional<QString> chatUsage() override { return usage; }
    void setChatUsage(std::optional<QString> json) override
    {
        // Clearing with nullopt, or storing the same text again, counts as a write too.
        usage = std::move(json);
        ++usageWrites;
    }
    bool chatFirstOpenedReported() override { return firstOpened; }
    void markChatFirstOpenedReported() override { firstOpened = true; }
    bool chatFirstMessageSentReported() override { return firstSent; }
    void markChatFirstMessageSentReported() override { firstSent = true; }
    std::optional<QString> collectionsReportedDay() override { return collectionsDay; }
    void setCollectionsReportedDay(QString day) override { collectionsDay = std::move(day); }
    std::optional<QString> chatActivityReportedDay() override { return activityDay; }
    void setChatActivityReportedDay(QString day) override { activityDay = std::move(day); }

    Future<void> afterHold()
    {
        Future<void> waiting = hold->future();
        // Until the test completes the hold, isInitialized() stays false while the caller's future
        // is pending.
        co_await waiting;
        initialized = true;
    }

    bool initialized = false;
    std::optional<Completer<void>> hold;
    std::optional<QString> usage;
    int usageWrites = 0;
    bool firstOpened = false;
    bool firstSent = false;
    std::optional<QString> collectionsDay;
    std::optional<QString> activityDay;
};

} // namespace pellum::test
