#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace pellum::homeserver::bridge {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

struct LoginTimings
{
    //! A QR code is replaced after this long.
    std::chrono::milliseconds qrRefresh{20000};
    //! How many QR codes are shown before the login gives up.
    int qrCodes = 6;
    //! How long a pairing code stays valid.
    std::chrono::milliseconds pairingCodeLife{180000};
};

//! \brief One login attempt of the provisioning API as a state machine over explicit
//! times: the QR flow shows codes that are replaced until the phone scans one or they run
//! out; the pairing flow asks for the phone number, then shows a code until it is entered
//! on that phone or expires. Every change raises `generation`, which long polls watch.
class LoginProcess
{
public:
    enum class Flow { qr, phone };
    enum class Phase { askingNumber, showingQr, showingCode, complete, expired };

    LoginProcess(std::string loginId, Flow flow, Clock::time_point now, const LoginTimings& timings,
                 std::uint64_t seed);

    static const char* flowId(Flow flow);

    const std::string& loginId() const { return m_loginId; }
    //! The account a completed login linked: its completion step names that login id.
    void linked(std::string accountId) { m_accountId = std::move(accountId); }
    Flow flow() const { return m_flow; }
    Phase phase() const { return m_phase; }
    const std::string& stepId() const { return m_stepId; }
    //! The QR data or the pairing code on show.
    const std::string& shownData() const { return m_data; }
    //! The number given in the pairing flow, or the number of the phone that scanned.
    const std::string& phoneNumber() const { return m_number; }
    std::uint64_t generation() const { return m_generation; }
    //! How many codes have been shown so far.
    int codesShown() const { return m_codesShown; }

    //! The current step as the API answers it.
    Json step() const;

    //! The pairing flow's number. False (and nothing changes) when it is no phone number.
    bool submitNumber(const std::string& number, Clock::time_point now);
    //! The phone scanned the QR code on show: the login completes as \a number.
    bool scan(const std::string& qrData, const std::string& number);
    //! The pairing code was entered on the phone.
    bool enterCode(const std::string& code);

    //! Replaces a QR code whose time is up, or expires the login. True when it changed.
    bool advance(Clock::time_point now);
    //! When `advance` will next change something; `Clock::time_point::max()` when nothing is due.
    Clock::time_point nextChange() const;

private:
    void showQr(Clock::time_point now);
    std::string randomText(const char* alphabet, std::size_t length);

    std::string m_loginId;
    std::string m_accountId;
    Flow m_flow;
    LoginTimings m_timings;
    std::mt19937_64 m_rng;
    Phase m_phase;
    std::string m_stepId;
    std::string m_data;
    std::string m_number;
    Clock::time_point m_shownAt;
    int m_codesShown = 0;
    std::uint64_t m_generation = 0;
};

} // namespace pellum::homeserver::bridge
