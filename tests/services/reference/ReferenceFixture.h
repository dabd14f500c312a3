#pragma once

#include "services/reference/data/repository/UnitsRepository.h"
#include "tests/services/accounts/AccountsFixture.h"

#include <QtCore/QUrl>

#include <string>
#include <vector>

namespace pellum::test {

//! The stand-in backend with its seeded catalogue, app.sqlite and a signed-in user, with
//! the reference stores pointed at both.
class ReferenceTest : public AccountsTest
{
protected:
    reference::ReferenceStores stores()
    {
        return {[this]() -> database::DatabaseService& { return *m_database; },
                [this]() -> supabase::SupabaseService& { return *m_backend; }};
    }

    //! The targets of the requests to \a path so far, percent-decoded, oldest first.
    std::vector<std::string> targets(const std::string& path)
    {
        std::vector<std::string> out;
        for (const auto& request : m_server->requests(path))
            out.push_back(QUrl::fromPercentEncoding(QByteArray::fromStdString(request.target)).toStdString());
        return out;
    }

    void seedDeletionEvent(const std::string& table, const std::string& record, const std::string& createdAt)
    {
        m_server->seed("INSERT INTO sync_deletions (uid, \"table\", record, created_at) VALUES (lower(hex(randomblob(16))), "
                       + quoted(table) + ", " + quoted(record) + ", " + quoted(createdAt) + ")");
    }

    //! The next request to \a pathPrefix is answered with \a status.
    void failNext(const std::string& pathPrefix, int status)
    {
        backend::Fault fault;
        fault.pathPrefix = pathPrefix;
        fault.status = status;
        fault.remaining = 1;
        m_server->addFault(fault);
    }
    //! The next answer to \a pathPrefix has its numbers as text and its texts as numbers.
    void answerNextWithWrongTypes(const std::string& pathPrefix)
    {
        backend::Fault fault;
        fault.pathPrefix = pathPrefix;
        fault.wrongFieldTypes = true;
        fault.remaining = 1;
        m_server->addFault(fault);
    }

    static bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

} // namespace pellum::test
