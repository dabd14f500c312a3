#pragma once

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <exception>
#include <memory>

namespace pellum::chatui {

//! \brief What the share sheet reports about where a share started and how it ended:
//! a record sent into a chat, a failed send, and a sheet closed without any send.
class ShareToChatReports
{
public:
    virtual ~ShareToChatReports() = default;
    //! \a context is the caller's property map (method, surface, source, collection).
    virtual void recordSent(const QVariantMap& context, int fileCount, bool directChat, bool textEdited) = 0;
    virtual void recordSendFailed(const QVariantMap& context, const std::exception_ptr& error, int fileCount,
                                  bool directChat) = 0;
    //! One use of the collection usage counter "sharePickerClosedUnsent".
    virtual void closedUnsent() = 0;
};

//! \brief Keeps every report as one line, properties in key order ("record_sent
//! chat_type=dm file_count=2 method=picker text_edited=false", "record_send_failed
//! chat_type=group error_type=network file_count=1 method=picker", "count
//! sharePickerClosedUnsent 1"), and writes it to the log.
class RecordingShareToChatReports : public ShareToChatReports
{
public:
    void recordSent(const QVariantMap& context, int fileCount, bool directChat, bool textEdited) override;
    void recordSendFailed(const QVariantMap& context, const std::exception_ptr& error, int fileCount,
                          bool directChat) override;
    void closedUnsent() override;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

    //! "network" for socket, time-out and other connection errors, else "unknown".
    static QString errorType(const std::exception_ptr& error);

private:
    void add(const QString& line);

    QStringList m_lines;
};

} // namespace pellum::chatui
