// Voice notes with the fake media library and a fake clock: levels, the live waveform,
// the finished note, and playback with the most recent request winning.
#include "core/async/Clock.h"
#include "core/async/Scheduler.h"
#include "core/errors/Errors.h"
#include "services/files/media/AudioPlaybackController.h"
#include "services/files/media/AudioRecordingController.h"
#include "services/files/media/MediaService.h"
#include "services/permissions/MicrophonePermissionException.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace pellum::test {
namespace {

using files::AudioPlaybackController;
using files::AudioRecordingController;
using files::PlaybackState;
using namespace std::chrono_literals;

// Turns the outcome of a future into text, so a test can compare a failure message with one
// EXPECT_EQ. A future that succeeds gives "(no failure)", which then shows up in the mismatch. An
// exception not derived from std::exception passes through to the test.
template<typename T>
std::string failureOf(const Future<T>& future)
{
    try {
        await(future);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(VoiceLevelTest, DecibelsMapToLevelsAndWaveformsSmooth)
{
    // Input is clamped at both ends: -61 and -160 give 0 like -60, and 3 gives 100 like 0. Between
    // them the curve is not linear: -30 is halfway but maps to 62, so quiet speech still shows.
    const std::vector<std::pair<double, int>> levels = {{-160, 0}, {-61, 0}, {-60, 0}, {-45, 38}, {-30, 62},
                                                        {-15, 82}, {-6, 93},  {0, 100}, {3, 100}};
    for (const auto& [db, level] : levels)
        EXPECT_EQ(AudioRecordingController::levelOf(db), level) << db;
    // An inner level becomes the rounded mean of itself and its two neighbours, while the ends
    // stay: in {50, 0, 0, 50} the second is (50 + 0 + 0) / 3 = 16.7, so 17. An empty wave becomes
    // one 0, the very quiet {3, 9, 0} is flattened to zeros, and a single 7 is kept although it is
    // just as quiet.
    const std::vector<std::pair<QList<int>, QList<int>>> waves = {
        {{}, {0}},
        {{3, 9, 0}, {0, 0, 0}},
        {{10, 40, 70}, {10, 40, 70}},
        {{50, 0, 0, 50}, {50, 17, 17, 50}},
        {{7}, {7}},
    };
    for (const auto& [in, out] : waves)
        EXPECT_EQ(AudioRecordingController::smoothed(in), out);
}

// Builds a recorder whose ports read the fixture's members at the moment they are called, not when
// it is built. A test can therefore change m_granted, m_permission or m_now between two calls and
// the same m_recorder sees the new value.
class RecordingTest : public FilesTest
{
protected:
    AudioRecordingController::Dependencies dependencies()
    {
        AudioRecordingController::Dependencies d;
        d.microphoneGranted = [this] { return Future<bool>::ready(m_granted); };
        // With m_permission set, a start hangs until the test completes or fails it; otherwise the
        // microphone is granted at once.
        d.requireMicrophone = [this] { return m_permission ? m_permission->future() : Future<void>::ready(); };
        d.media = m_media.calls();
        d.now = [this] { return m_now; };
        d.paths = &paths();
        return d;
    }
    // Plays one poll of the recorder. The answers must be scripted before the clock moves, because
    // the advance is what makes the controller read them. The seconds are the recorder's total so
    // far, not the length of this step.
    void tick(double db, double seconds)
    {
        m_media.scriptResult("recorder_amplitude", 0, db);
        m_media.scriptResult("recorder_duration", 0, seconds);
        m_clock.advance(AudioRecordingController::kPollInterval);
    }
    // Counts the calls of one native function. The added "(" makes the whole name match, not just
    // a prefix. Reading empties the log, so a second count sees only what came after the first.
    int calls(const std::string& symbol)
    {
        const auto all = m_media.takeCalls();
        return int(std::count_if(all.begin(), all.end(), [&](const std::string& c) { return c.rfind(symbol + "(", 0) == 0; }));
    }

    // Declared before m_recorder, as are the members below: the recorder is built last and
    // destroyed first, so what its ports refer to is there for its whole life.
    async::FakeClock m_clock;
    bool m_granted = true;
    std::optional<Completer<void>> m_permission;
    // The wall time given to the recorder. It is independent of m_clock: advancing m_clock runs
    // polls but leaves this unchanged, and changing this runs no poll.
    QDateTime m_now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    AudioRecordingController m_recorder{dependencies()};
};

TEST_F(RecordingTest, ARecordingPollsLevelsAndHandsOverTheSmoothedNote)
{
    await(m_recorder.startRecording());
    // A reference to the live state, so the checks after each tick see the new values without
    // asking again.
    const auto& state = m_recorder.state();
    ASSERT_TRUE(state.isRecording);
    ASSERT_TRUE(state.path);
    EXPECT_EQ(QFileInfo(*state.path).absolutePath(), m_permanentRoot + QStringLiteral("/voice_notes"));
    EXPECT_TRUE(state.path->endsWith(QStringLiteral(".caf")));
    EXPECT_EQ(state.startTime, m_now);
    // The reported durations replace each other: after 0.05, 0.10 and 0.15 the state holds 150 ms,
    // not the sum of 300 ms. The live waveform keeps the raw levels 62, 0 and 93.
    tick(-30, 0.05);
    tick(-160, 0.10);
    tick(-6, 0.15);
    EXPECT_EQ(state.waveform, (QList<int>{62, 0, 93}));
    EXPECT_EQ(state.currentAmplitude, 93);
    EXPECT_EQ(state.duration, 150ms);
    // The fake recorder writes nothing: the note's bytes stand in for its file.
    QFile note(*state.path);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("OggS-voice");
    note.close();
    // Copied out, because stopping resets the state that the reference above looks into.
    const QString path = *state.path;
    const auto recorded = await(m_recorder.stopRecording());
    EXPECT_EQ(recorded.path, path);
    EXPECT_EQ(recorded.fileName, QStringLiteral("Voice message.caf"));
    EXPECT_EQ(recorded.mimeType, QStringLiteral("audio/x-caf"));
    EXPECT_EQ(recorded.size, 10);
    EXPECT_EQ(recorded.duration, 150ms);
    // Smoothing happens only at the stop: the middle 0 becomes (62 + 0 + 93) / 3 = 51.7, so 52,
    // and the ends stay as polled.
    EXPECT_EQ(recorded.waveform, (QList<int>{62, 52, 93}));
    EXPECT_EQ(recorded.id.size(), 36);
    EXPECT_EQ(m_recorder.state(), files::RecordingState{});
    // Polling stopped with the recording.
    m_media.takeCalls();
    m_clock.advance(500ms);
    EXPECT_EQ(calls("recorder_amplitude"), 0);
}

TEST_F(RecordingTest, TheWaveformKeepsTheNewestHundredAndTwentyLevels)
{
    await(m_recorder.startRecording());
    // Feeds 121 levels, one more than is kept. The first is 0 dB, which maps to 100 and occurs
    // nowhere else in the run, so it is easy to tell if it was not dropped.
    for (int i = 0; i <= 120; ++i)
        tick(i == 0 ? 0.0 : -60.0 + (i % 60), 0);
    const auto& wave = m_recorder.state().waveform;
    ASSERT_EQ(wave.size(), 120);
    // The oldest level left comes from i = 1, which is -60 + 1 = -59 dB. The newest is i = 120,
    // where 120 % 60 is 0, so -60 dB.
    EXPECT_EQ(wave.front(), AudioRecordingController::levelOf(-59));
    EXPECT_EQ(wave.back(), AudioRecordingController::levelOf(-60 + 120 % 60));
}

TEST_F(RecordingTest, ASecondStartWhileStartingDoesNothing)
{
    // Holds the first start at the permission question, so that the second one arrives while the
    // first is still under way. The second must come back already done instead of waiting for the
    // same answer.
    m_permission.emplace();
    auto first = m_recorder.startRecording();
    auto second = m_recorder.startRecording();
    EXPECT_TRUE(second.isReady());
    m_permission->complete();
    await(first);
    await(m_recorder.startRecording()); // recording: nothing either
    EXPECT_EQ(calls("recorder_start"), 1);
    EXPECT_TRUE(m_recorder.state().isRecording);
}

TEST_F(RecordingTest, AStopWithoutPolledTimeTakesTheTimeSinceTheStart)
{
    await(m_recorder.startRecording());
    QFile(*m_recorder.state().path).open(QIODevice::WriteOnly);
    QFile note(*m_recorder.state().path);
    note.open(QIODevice::WriteOnly);
    // One byte is enough: a stop refuses a recording whose file is empty, as the failure cases
    // below show.
    note.write("x");
    note.close();
    // No tick has run, so the polled duration is still zero and the stop falls back on the wall
    // time: 1500 ms after the start time.
    m_now = m_now.addMSecs(1500);
    EXPECT_EQ(await(m_recorder.stopRecording()).duration, 1500ms);
}

TEST_F(RecordingTest, FailuresSayWhatWentWrongAndEndIdle)
{
    // The failure has to arrive inside the future. An exception thrown by the call itself would
    // escape before failureOf is entered and its try block is reached.
    EXPECT_EQ(failureOf(m_recorder.stopRecording()), "No active recording to stop");

    m_media.scriptResult("recorder_start", -1);
    LogCapture log;
    EXPECT_EQ(failureOf(m_recorder.startRecording()), "Recording failed to start");
    EXPECT_TRUE(log.contains(QStringLiteral("Native recorder failed to start")));
    EXPECT_FALSE(m_recorder.state().isRecording);
    // A script stays in force until it is replaced, so the start must be made to succeed again
    // before the cases below can record.
    m_media.scriptResult("recorder_start", 0);

    // One way for a stop to fail. No value in file means that nothing is written, while an empty
    // QByteArray makes a file of zero bytes; the two lead to different messages.
    struct Case
    {
        const char* name;
        int stopCode;
        std::optional<QByteArray> file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"stop refused", -1, QByteArray("x"), "Native recorder failed to finalize"},
        {"no file", 0, std::nullopt, "Recording file not found at "},
        {"empty file", 0, QByteArray(), "Recording produced an empty file"},
    };
    for (const auto& c : cases) {
        m_media.scriptResult("recorder_stop", c.stopCode);
        await(m_recorder.startRecording());
        const QString path = *m_recorder.state().path;
        if (c.file) {
            // Scoped to this block so that the file is closed, and its bytes written out, before
            // the stop looks at it.
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(*c.file);
        }
        // Only the message for a missing file ends with the path, which is new for each recording
        // and so cannot stand in the table.
        const std::string expected = c.file ? c.message : c.message + path.toStdString();
        EXPECT_EQ(failureOf(m_recorder.stopRecording()), expected) << c.name;
        // A failed stop still returns to idle; otherwise the next case could not start a recording
        // of its own.
        EXPECT_EQ(m_recorder.state(), files::RecordingState{}) << c.name;
    }
}

TEST_F(RecordingTest, ARefusedMicrophoneMakesNoFileAndCancelDeletesIt)
{
    m_permission.emplace();
    auto refused = m_recorder.startRecording();
    m_permission->completeError(permissions::MicrophonePermissionException(corelink::host::PermissionStatus::blocked));
    EXPECT_THROW(await(refused), permissions::MicrophonePermissionException);
    // Passes when the folder is absent and also when it exists but is empty: what must not be
    // there is a file from the refused start.
    EXPECT_FALSE(QDir(m_permanentRoot + QStringLiteral("/voice_notes")).exists()
                 && !QDir(m_permanentRoot + QStringLiteral("/voice_notes")).isEmpty());
    // Back to an immediate grant; the completer above has already been used up by its error.
    m_permission.reset();

    await(m_recorder.startRecording());
    const QString path = *m_recorder.state().path;
    // Creates an empty file, since the fake recorder makes none. The temporary closes it at the
    // end of the statement, so the cancel has something to delete.
    QFile(path).open(QIODevice::WriteOnly);
    await(m_recorder.cancelRecording());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(m_recorder.state(), files::RecordingState{});

    // A missing permission does not make init fail: the await returns normally and only the log
    // tells of it.
    m_granted = false;
    LogCapture log;
    await(m_recorder.init());
    EXPECT_TRUE(log.contains(QStringLiteral("Microphone permission not granted")));
}

// Builds a player on the fake library and a scripted download. Local clips never reach
// resolveChatMedia, so resolved lists just the addresses that needed a download. As with the
// recorder, m_player comes last because its ports refer to the members before it.
class PlaybackTest : public FilesTest
{
protected:
    AudioPlaybackController::Dependencies dependencies()
    {
        AudioPlaybackController::Dependencies d;
        d.resolveChatMedia = [this](QString uri) {
            resolved.push_back(uri);
            // Without m_download the answer is an immediate nullopt, which the player treats as a
            // failed download.
            return m_download ? m_download->future() : Future<std::optional<QString>>::ready(std::nullopt);
        };
        d.media = m_media.calls();
        return d;
    }
    QString clip(const QString& name) { return writeScratch(name, "OggS-audio-" + name.toUtf8()); }
    // Takes the log and keeps the calls that begin with the given text, so "player_" selects the
    // whole player family and an empty text keeps everything. Like any reading of the log, it also
    // empties it.
    std::vector<std::string> nativeCalls(const std::string& symbol)
    {
        std::vector<std::string> found;
        for (const auto& c : m_media.takeCalls())
            if (symbol.empty() || c.rfind(symbol, 0) == 0)
                found.push_back(c);
        return found;
    }

    async::FakeClock m_clock;
    std::vector<QString> resolved;
    std::optional<Completer<std::optional<QString>>> m_download;
    AudioPlaybackController m_player{dependencies()};
};

TEST_F(PlaybackTest, PlayTogglesAndRunsToTheEnd)
{
    const QString a = clip(QStringLiteral("a.ogg"));
    await(m_player.play(QStringLiteral("A"), a, true));
    EXPECT_EQ(m_player.state(), PlaybackState::playing);
    EXPECT_TRUE(m_player.isPlaying(QStringLiteral("A")));
    // Playing the same id again toggles: the second call pauses and the third resumes. The single
    // player_open below shows that resuming does not load the file again.
    await(m_player.play(QStringLiteral("A"), a, true));
    EXPECT_EQ(m_player.state(), PlaybackState::paused);
    await(m_player.play(QStringLiteral("A"), a, true));
    EXPECT_EQ(m_player.state(), PlaybackState::playing);
    EXPECT_EQ(nativeCalls("player_open").size(), 1u);

    // The poll picks up these answers on the next advance: 1.0 of 4.0 seconds gives a progress of
    // 0.25, and a player_state of 1 leaves the clip playing.
    m_media.scriptResult("player_position", 0, 1.0);
    m_media.scriptResult("player_duration", 0, 4.0);
    m_media.scriptResult("player_state", 1);
    m_clock.advance(AudioPlaybackController::kPollInterval);
    EXPECT_DOUBLE_EQ(m_player.progress(), 0.25);
    m_media.scriptResult("player_state", 3);
    // Records the state at each signal from here on. Exactly one entry is expected, so the end of
    // a clip is announced once, with no extra signal when the id and the progress are cleared.
    std::vector<PlaybackState> seen;
    QObject::connect(&m_player, &AudioPlaybackController::stateChanged, [&] { seen.push_back(m_player.state()); });
    m_clock.advance(AudioPlaybackController::kPollInterval);
    EXPECT_EQ(seen, std::vector<PlaybackState>{PlaybackState::completed});
    EXPECT_FALSE(m_player.isPlaying(QStringLiteral("A")));
    EXPECT_FALSE(m_player.currentId());
    EXPECT_EQ(m_player.progress(), 0.0);
}

TEST_F(PlaybackTest, BadSourcesEndInTheErrorState)
{
    struct Case
    {
        const char* name;
        QString source;
        bool local;
        QString logged;
    };
    const QString empty = writeScratch(QStringLiteral("empty.ogg"), QByteArray());
    const std::vector<Case> cases = {
        {"not mxc", QStringLiteral("https://x.org/a.ogg"), false, QStringLiteral("Unsupported audio source: https://x.org/a.ogg")},
        {"download failed", QStringLiteral("mxc://pellum.test/abc"), false, QStringLiteral("Failed to download audio")},
        {"empty file", empty, true, QStringLiteral("Audio file is missing or empty: ") + empty},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // A source that cannot be played does not fail the future: the await returns normally, and
        // the error shows in the state and the log.
        await(m_player.play(QStringLiteral("X"), c.source, c.local));
        EXPECT_EQ(m_player.state(), PlaybackState::error) << c.name;
        EXPECT_FALSE(m_player.currentId()) << c.name;
        const QStringList lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(QStringLiteral("Audio playback failed")) && l.contains(c.logged);
        })) << c.name;
    }
    m_media.scriptResult("player_open", -1);
    await(m_player.play(QStringLiteral("Y"), clip(QStringLiteral("y.ogg")), true));
    EXPECT_EQ(m_player.state(), PlaybackState::error);
    // Seeking with nothing loaded changes nothing.
    m_media.takeCalls();
    await(m_player.seek(3.0));
    EXPECT_TRUE(nativeCalls("player_seek").empty());
    EXPECT_EQ(m_player.position(), 0.0);
}

TEST_F(PlaybackTest, AStalePlayNeverOpensOverTheNewerOne)
{
    // A's download is slow; B starts and plays meanwhile; A's file arrives afterwards.
    m_download.emplace();
    const QString b = clip(QStringLiteral("b.ogg"));
    auto slow = m_player.play(QStringLiteral("A"), QStringLiteral("mxc://pellum.test/slowVoice"), false);
    // Waits until A is really inside its download. Without this B could start first and the test
    // would not cover the overtaking.
    ASSERT_TRUE(spinUntil([&] { return !resolved.empty(); }));
    await(m_player.play(QStringLiteral("B"), b, true));
    EXPECT_EQ(m_player.state(), PlaybackState::playing);
    // A's download ends with a good, playable file, so nothing but the newer request can keep it
    // from being opened.
    m_download->complete(clip(QStringLiteral("a.ogg")));
    await(slow);
    EXPECT_EQ(resolved, std::vector<QString>{QStringLiteral("mxc://pellum.test/slowVoice")});
    EXPECT_EQ(m_player.currentId(), QStringLiteral("B"));
    EXPECT_EQ(m_player.state(), PlaybackState::playing);
    const auto opens = nativeCalls("player_open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0].find("b.ogg"), std::string::npos);
}

TEST_F(PlaybackTest, AnOpenThatFinishesLateIsStoppedBeforeTheNewerOpen)
{
    const QString a = clip(QStringLiteral("a.ogg"));
    const QString b = clip(QStringLiteral("b.ogg"));
    // B asks just after A's open went to the worker: queued behind A's publication of
    // "loading", which comes before A's open.
    std::optional<Future<void>> second;
    QObject::connect(&m_player, &AudioPlaybackController::stateChanged, [&] {
        if (!second && m_player.state() == PlaybackState::loading)
            async::Scheduler::post([&] { second = m_player.play(QStringLiteral("B"), b, true); });
    });
    auto first = m_player.play(QStringLiteral("A"), a, true);
    await(first);
    // A's future may be done before the posted request has run, so B's future has to exist before
    // it can be awaited.
    ASSERT_TRUE(spinUntil([&] { return second.has_value(); }));
    await(*second);
    EXPECT_EQ(m_player.currentId(), QStringLiteral("B"));
    EXPECT_EQ(m_player.state(), PlaybackState::playing);
    // Whatever A opened was stopped again before B's file went into the one player.
    const auto calls = nativeCalls("player_");
    const auto lastOpen = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) {
        return c.rfind("player_open", 0) == 0;
    });
    ASSERT_NE(lastOpen, calls.rend());
    EXPECT_NE(lastOpen->find("b.ogg"), std::string::npos);
    // The range from the back up to lastOpen covers the calls made after the last open. A
    // player_stop there would have silenced B instead of A, since the library has one player for
    // both.
    EXPECT_TRUE(std::none_of(calls.rbegin(), lastOpen, [](const std::string& c) { return c.rfind("player_stop", 0) == 0; }));
}

TEST(MediaServiceTest, TheForwardersReachTheControllersItWasGiven)
{
    FakeMedia fake;
    AudioPlaybackController player(
        {[](QString) { return Future<std::optional<QString>>::ready(std::nullopt); }, fake.calls()});
    // The recorder gets only a pointer to these paths, so they are declared before it and outlive
    // it.
    files::FilePaths roots;
    AudioRecordingController recorder(
        {[] { return Future<bool>::ready(true); }, [] { return Future<void>::ready(); }, fake.calls(), {}, &roots});
    files::MediaService media(player, recorder);
    // Compares addresses, not values: the service must hand out the very controllers it was given,
    // not copies.
    EXPECT_EQ(&media.playback().controller(), &player);
    EXPECT_EQ(&media.recording().controller(), &recorder);
    EXPECT_FALSE(media.playback().isLoaded(QStringLiteral("nothing")));
}

TEST(MediaServiceTest, AControllerWithoutARequiredPortIsNotBuilt)
{
    const std::function<Future<bool>()> granted = [] { return Future<bool>::ready(true); };
    const std::function<Future<void>()> ask = [] { return Future<void>::ready(); };
    const std::function<Future<std::optional<QString>>(QString)> resolve = [](QString) {
        return Future<std::optional<QString>>::ready(std::nullopt);
    };
    FakeMedia fake;
    const files::MediaCalls media = fake.calls();
    files::FilePaths roots;
    // Each message names every unset port in a fixed order, which for the recorder puts paths
    // before media although the braces list media first. Listing all of them at once spares a
    // caller from finding them one by one.
    const std::vector<RefusedBuild> cases = {
        {"AudioPlaybackController: required ports unset: resolveChatMedia, media", [] { AudioPlaybackController player({}); }},
        {"AudioPlaybackController: required ports unset: resolveChatMedia", [&] { AudioPlaybackController player({{}, media}); }},
        {"AudioPlaybackController: required ports unset: media", [&] { AudioPlaybackController player({resolve, {}}); }},
        {"AudioRecordingController: required ports unset: microphoneGranted, requireMicrophone, paths, media",
         [] { AudioRecordingController recorder({}); }},
        {"AudioRecordingController: required ports unset: requireMicrophone",
         [&] { AudioRecordingController recorder({granted, {}, media, {}, &roots}); }},
        {"AudioRecordingController: required ports unset: paths",
         [&] { AudioRecordingController recorder({granted, ask, media, {}, nullptr}); }},
        {"AudioRecordingController: required ports unset: media",
         [&] { AudioRecordingController recorder({granted, ask, {}, {}, &roots}); }},
    };
    expectRefused(cases);
    // The clock may be left out.
    EXPECT_NO_THROW(AudioRecordingController recorder({granted, ask, media, {}, &roots}));
}

} // namespace
} // namespace pellum::test
