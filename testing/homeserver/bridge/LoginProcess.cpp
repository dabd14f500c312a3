/*
 * Models one login as a state machine, by QR code or by phone number with a pairing code. The
 * caller passes in the time: nextChange tells when the shown code runs out, and advance applies
 * what is due by a given moment. submitNumber, scan and enterCode move the login forward only from
 * the phase they belong to, and step renders the current phase as JSON. Each transition after
 * construction raises the generation counter.
 */
#include "testing/homeserver/bridge/LoginProcess.h"

#include "testing/homeserver/bridge/PhoneNetwork.h"

namespace pellum::homeserver::bridge {

namespace {

const char* const kQrStep = "whatsapp.login.qr";
const char* const kPhoneStep = "whatsapp.login.phone";
const char* const kCodeStep = "whatsapp.login.code";
const char* const kCompleteStep = "whatsapp.complete";

const char* const kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Pairing codes avoid letters that read like digits.
const char* const kCodeAlphabet = "ABCDEFGHJKLMNPQRSTVWXYZ123456789";

} // namespace

LoginProcess::LoginProcess(std::string loginId, Flow flow, Clock::time_point now, const LoginTimings& timings,
                           std::uint64_t seed)
    : m_loginId(std::move(loginId)), m_flow(flow), m_timings(timings), m_rng(seed)
{
    if (flow == Flow::qr) {
        m_stepId = kQrStep;
        showQr(now);
    } else {
        // This phase has no deadline: nextChange gives the latest possible time until a number is
        // submitted.
        m_phase = Phase::askingNumber;
        m_stepId = kPhoneStep;
        m_shownAt = now;
    }
}

const char* LoginProcess::flowId(Flow flow)
{
    return flow == Flow::qr ? "qr" : "phone";
}

std::string LoginProcess::randomText(const char* alphabet, std::size_t length)
{
    const std::string letters(alphabet);
    // Both bounds are inclusive, hence the minus one; the alphabet must not be empty.
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += letters[pick(m_rng)];
    return text;
}

void LoginProcess::showQr(Clock::time_point now)
{
    m_phase = Phase::showingQr;
    // The shape of the network's pairing QR: a reference and three keys, comma separated.
    m_data = "2@" + randomText(kBase64, 60) + "," + randomText(kBase64, 44) + "," + randomText(kBase64, 44) + ","
             + randomText(kBase64, 24) + "=";
    m_shownAt = now;
    ++m_codesShown;
    ++m_generation;
}

Json LoginProcess::step() const
{
    Json step = {{"login_id", m_loginId}, {"step_id", m_stepId}};
    switch (m_phase) {
    case Phase::askingNumber:
        step["type"] = "user_input";
        step["instructions"] = "Enter your phone number, with the country code.";
        step["user_input"] = {{"fields", Json::array({{{"type", "phone_number"},
                                                       {"id", "phone_number"},
                                                       {"name", "Phone number"},
                                                       {"description", "Include the country code with +"}}})}};
        break;
    case Phase::showingQr:
        step["type"] = "display_and_wait";
        step["instructions"] =
            "Scan the QR code with the WhatsApp mobile app to log in (Settings > Linked devices > Link a device).";
        step["display_and_wait"] = {{"type", "qr"}, {"data", m_data}};
        break;
    case Phase::showingCode:
        step["type"] = "display_and_wait";
        step["instructions"] = "Enter the code on your phone (Settings > Linked devices > Link with phone number).";
        step["display_and_wait"] = {{"type", "code"}, {"data", m_data}};
        break;
    case Phase::complete:
        step["type"] = "complete";
        // Once an account id is known, it replaces the id of the login attempt, both here and in
        // user_login_id.
        if (!m_accountId.empty())
            step["login_id"] = m_accountId;
        step["instructions"] = "Successfully logged in as " + m_number;
        step["complete"] = {{"user_login_id", m_accountId.empty() ? m_loginId : m_accountId}};
        break;
    case Phase::expired:
        step["type"] = "login_expired";
        break;
    }
    return step;
}

bool LoginProcess::submitNumber(const std::string& number, Clock::time_point now)
{
    if (m_phase != Phase::askingNumber || !isPhoneIdentifier(number))
        return false;
    // Kept as a plus sign and digits, whatever way the number was written.
    m_number = "+" + digitsOf(number);
    m_phase = Phase::showingCode;
    m_stepId = kCodeStep;
    const std::string code = randomText(kCodeAlphabet, 8);
    // The hyphen becomes part of the stored code: "ABCD1234" is shown as "ABCD-1234", and
    // enterCode accepts only that form.
    m_data = code.substr(0, 4) + "-" + code.substr(4);
    m_shownAt = now;
    ++m_codesShown;
    ++m_generation;
    return true;
}

bool LoginProcess::scan(const std::string& qrData, const std::string& number)
{
    // Only the QR code on show counts; one that showQr has since replaced no longer matches.
    if (m_phase != Phase::showingQr || qrData != m_data)
        return false;
    m_number = "+" + digitsOf(number);
    m_phase = Phase::complete;
    m_stepId = kCompleteStep;
    ++m_generation;
    return true;
}

bool LoginProcess::enterCode(const std::string& code)
{
    if (m_phase != Phase::showingCode || code != m_data)
        return false;
    m_phase = Phase::complete;
    m_stepId = kCompleteStep;
    ++m_generation;
    return true;
}

Clock::time_point LoginProcess::nextChange() const
{
    switch (m_phase) {
    case Phase::showingQr:
        return m_shownAt + m_timings.qrRefresh;
    case Phase::showingCode:
        return m_shownAt + m_timings.pairingCodeLife;
    // The other phases never run out: advance compares against this maximum and changes nothing.
    default:
        return Clock::time_point::max();
    }
}

bool LoginProcess::advance(Clock::time_point now)
{
    if (now < nextChange())
        return false;
    // The new code is dated from when the old one ran out, not from now, so a late call keeps the
    // schedule. With a 20-second refresh and three codes, a first call at 45 seconds shows the
    // second code as of 20, then the third as of 40, and stops because 45 is before 60. From 60
    // on, the login expires. A pairing code is not renewed and expires directly.
    if (m_phase == Phase::showingQr && m_codesShown < m_timings.qrCodes) {
        showQr(m_shownAt + m_timings.qrRefresh);
        // A wait that slept long catches up one code at a time.
        advance(now);
        return true;
    }
    m_phase = Phase::expired;
    ++m_generation;
    return true;
}

} // namespace pellum::homeserver::bridge
