// The share sheet's send into one chat: a fixed wait, conversion and the file check, the
// uploads side by side, then the text. It runs on its own job, so closing the sheet does
// not stop it: the converted copies are still deleted and the outcome still reported.
#include "features/chat/share/ShareToChatState.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/share/ShareToChatReports.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::chatui {

//! What one send needs, apart from the sheet that started it.
struct ShareToChatState::SendJob
{
    explicit SendJob(chat::ChatRoom target) : room(std::move(target)) {}

    // The job holds its own ports, so the send can go on calling them after the sheet is gone.
    ShareToChatPorts ports;
    chat::ChatRoom room;
    QString text;
    bool textEdited = false;
    std::vector<std::shared_ptr<files::AppFile>> files;
    std::optional<QVariantMap> analytics;
    std::chrono::milliseconds wait{0};
    // Turns null when the sheet is destroyed. shown() also tests m_disposed, for a sheet that is
    // closed but not yet deleted, so code that resumes after a wait must ask shown() again and not
    // keep an earlier pointer.
    QPointer<ShareToChatState> view;
    //! The uploaded fraction of each file.
    std::vector<double> fractions;
    // The divisor of the progress: one part per file, plus one when the text goes as a message of
    // its own.
    int parts = 1;

    //! The sheet, while it is shown.
    ShareToChatState* shown() const { return view && !view->m_disposed ? view.data() : nullptr; }
};

void ShareToChatState::send(const QString& roomId)
{
    if (!canSend() || m_failed.contains(roomId) || m_sent.contains(roomId))
        return;
    const auto& loaded = m_picker->rooms();
    const auto room = std::find_if(loaded.begin(), loaded.end(), [&](const auto& r) { return r.id() == roomId; });
    if (room == loaded.end())
        return;
    // The job copies the room, so later changes to the picker's list do not touch this send.
    auto job = std::make_shared<SendJob>(*room);
    job->ports = m_ports;
    job->text = m_text.trimmed();
    // Both sides are trimmed, so added outer spaces alone do not count as an edit.
    job->textEdited = job->text != m_openedText.trimmed();
    for (const auto& a : m_attachments)
        job->files.push_back(a.file);
    job->analytics = m_analytics;
    job->wait = job->files.empty() ? kWaitTextOnly : kWaitWithFiles;
    job->view = this;

    m_sending = true;
    m_sendingRoomId = roomId;
    m_sendProgress = 0;
    m_delayWeight = job->files.empty() ? kWeightTextOnly : kWeightWithFiles;
    m_wait = job->wait;
    emit sendStateChanged();
    emit sendProgressChanged();
    async::detach(runSend(std::move(job)), "share to chat send");
}

Future<void> ShareToChatState::runSend(std::shared_ptr<SendJob> job)
{
    const int fileCount = int(job->files.size());
    const bool direct = job->room.type() == QStringLiteral("direct");
    std::vector<std::shared_ptr<files::AppFile>> converted;
    // Tells the two kinds of failure apart. An error in conversion or the file check leaves the
    // room unmarked, so it can be chosen again; one from the uploads on marks it failed, and
    // send() then refuses it.
    bool uploading = false;
    std::exception_ptr failure;
    try {
        // Nothing cancels the wait, closing the sheet included.
        Future<void> waiting = async::delay(job->wait);
        co_await waiting;
        // Files are converted one after another and each is checked at once. All must pass before
        // the first upload starts, so a refused third file means that nothing was sent.
        for (const auto& file : job->files) {
            Future<std::shared_ptr<files::AppFile>> converting = job->ports.transcodeForRoom(job->room, file);
            converted.push_back(co_await converting);
            job->ports.validateFile(job->room, *converted.back());
        }
        // One file whose room takes captions carries the text itself, which makes 1 part. Two
        // files with a text make 3 parts, the text going last.
        const bool captionFits = converted.size() == 1
            && (job->text.isEmpty() || job->ports.supportsCaption(job->room, *converted.front()));
        const bool textApart = !job->text.isEmpty() && !captionFits;
        job->parts = int(converted.size()) + (textApart ? 1 : 0);
        // Sized before any upload starts, because the progress callbacks index into it.
        job->fractions.assign(converted.size(), 0.0);

        uploading = true;
        std::vector<Future<void>> uploads;
        for (std::size_t i = 0; i < converted.size(); ++i) {
            // A weak pointer, so a callback kept by the upload does not hold the job alive, and
            // one that fires after the send finds nothing to update.
            const std::weak_ptr<SendJob> weakJob = job;
            const ShareToChatPorts::UploadProgress progress = [weakJob, i](const QString&, double fraction) {
                const auto j = weakJob.lock();
                if (!j)
                    return;
                j->fractions[i] = fraction;
                double sum = 0;
                for (const double f : j->fractions)
                    sum += f;
                if (ShareToChatState* view = j->shown()) {
                    // With two files and a separate text, fractions of 1.0 and 0.5 give 1.5 / 3 =
                    // 0.5. Both files done give 2/3, since the text's part is never added here.
                    view->m_sendProgress = sum / j->parts;
                    emit view->sendProgressChanged();
                }
            };
            uploads.push_back(job->ports.sendAttachment(job->room, captionFits ? job->text : QString(), converted[i],
                                                        progress));
        }
        // Every upload runs to its end, even after one has failed.
        Future<void> all = async::whenAll(std::move(uploads));
        co_await all;
        // An exception from the uploads leaves the try block before this point, so the text does
        // not follow a failed upload.
        if (textApart) {
            Future<void> sent = job->ports.sendText(job->room, job->text);
            co_await sent;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        // Uses only what the job holds, so a closed sheet's send is reported too. A share without
        // analytics is not.
        if (job->analytics && job->ports.reports)
            job->ports.reports->recordSent(*job->analytics, fileCount, direct, job->textEdited);
        if (ShareToChatState* view = job->shown()) {
            view->m_sent.insert(job->room.id());
            emit view->marksChanged();
        }
    } else {
        qCCritical(lcChatScreens).noquote()
            << logging::text("SHARE TO CHAT: send to " + job->room.id().toStdString() + " failed", failure);
        if (job->analytics && job->ports.reports)
            job->ports.reports->recordSendFailed(*job->analytics, failure, fileCount, direct);
        if (ShareToChatState* view = job->shown()) {
            if (uploading) {
                view->m_failed.insert(job->room.id());
                emit view->marksChanged();
            }
            view->m_sendingRoomId.reset();
            emit view->sendStateChanged();
            emit view->errorShown(QStringLiteral("chat.input.error.send_failed"));
        }
    }

    // Converted copies are new files of their own; the downloaded copies stay.
    for (std::size_t i = 0; i < converted.size(); ++i) {
        // converted may be shorter than files when a conversion threw, but its entries keep the
        // same order, so the indexes match. An equal path means that the conversion gave back the
        // original, which must not be deleted.
        if (!converted[i] || converted[i]->path() == job->files[i]->path())
            continue;
        try {
            job->ports.deleteFile(converted[i]->path());
        } catch (...) {
        }
    }
    if (ShareToChatState* view = job->shown()) {
        // Falls only here, after the deletions, on success and failure alike.
        view->m_sending = false;
        view->m_sendingRoomId.reset();
        emit view->sendStateChanged();
    }
}

} // namespace pellum::chatui
