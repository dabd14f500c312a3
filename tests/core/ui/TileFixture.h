#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace pellum::test {

//! \brief A tile server on 127.0.0.1 with a standard source under /standard and a terrain
//! source under /terrain, both "/{z}/{x}/{y}.png". Each tile is one flat colour
//! (`colourOf`), so a drawn map shows which tile lies where.
class TileFixture
{
public:
    enum class Source { Standard, Terrain };

    TileFixture();
    ~TileFixture();

    //! "http://127.0.0.1:<port>/<source>/{z}/{x}/{y}.png"
    QString urlTemplate(Source source) const;
    static QColor colourOf(Source source, int z, int x, int y);

    //! Makes a source answer 404 for the tile "z/x/y".
    void fail(Source source, const QString& tile);
    //! Requests for "z/x/y" of a source so far.
    int hits(Source source, const QString& tile) const;
    //! Every "z/x/y" the source was asked for, once each.
    QSet<QString> asked(Source source) const;
    int totalHits() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    QSet<QString> m_failing;
};

} // namespace pellum::test
