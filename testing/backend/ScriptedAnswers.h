#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellum::backend {

//! The next answer of a procedure for one uid (or for every call), as a test wants it.
struct ScriptedAnswer
{
    std::string procedure;
    //! The record or collection uid the call names ("" matches every call).
    std::string uid;
    //! A refusal: status above 0, with the error's code, message, details and hint.
    int status = 0;
    std::string code;
    std::string message;
    std::string details;
    std::string hint;
    //! The outcome of the uid's entry, any name at all.
    std::string outcome;
    //! The uid's entry comes without its "record" key.
    bool withoutRecord = false;
    //! The uid's row (or entry's "record") carries "deleted_on".
    bool deletedRow = false;
    //! One more entry, for a uid the call did not name.
    std::string extraUid;
    //! The whole answer, as JSON text (a non-list body, say).
    std::optional<std::string> body;
    //! How many calls it answers; -1 until cleared.
    int count = 1;
};

//! \brief Scripted answers and held answers of the remote procedures: a scripted
//! refusal replaces the call, other changes apply to the answer the call made; a held
//! answer waits until the test releases it.
class ScriptedAnswers
{
public:
    //! Opened by the test; the request waits on it after its work is done.
    struct Gate
    {
        std::string procedure;
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void wait();
    };

    void add(ScriptedAnswer answer);
    void clear();
    //! Throws the scripted refusal for this call, if any.
    void refuse(const std::string& procedure, const nlohmann::json& params);
    //! Applies the scripted changes for this call to \a answer.
    void apply(const std::string& procedure, const nlohmann::json& params, nlohmann::json& answer);
    //! True while an answer that changes a call's answer waits for \a procedure.
    bool changes(const std::string& procedure);

    void hold(const std::string& procedure, const std::string& uid);
    //! Opens every held answer of \a procedure ("" for all) and holds no more.
    void release(const std::string& procedure);
    //! The answers of \a procedure ("" for all) waiting now.
    int held(const std::string& procedure);
    //! The gate this call's answer waits on, or none.
    std::shared_ptr<Gate> gateFor(const std::string& procedure, const nlohmann::json& params);

private:
    //! Takes the matching entries that are (or are not) refusals, counting each down;
    //! the first one only for refusals.
    std::vector<ScriptedAnswer> take(const std::string& procedure, const std::vector<std::string>& uids, bool refusal);

    std::mutex m_mutex;
    std::vector<ScriptedAnswer> m_answers;
    std::vector<std::pair<std::string, std::string>> m_holds;
    std::vector<std::weak_ptr<Gate>> m_gates;
};

} // namespace pellum::backend
