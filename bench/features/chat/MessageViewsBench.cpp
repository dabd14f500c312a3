// The message views' two hot paths beside baselines measured in the same run:
// - a 10,000-character formatted body turned into rich text with link ids
//   (MatrixHtmlToSpans::convert + toRichText), against showing the same text as plain
//   escaped text, and against linkifying it as a plain body;
// - 2,000 mixed timeline items turned into the message views' items (the builder's choice
//   of view, flags and actions), against copying the items alone.
#include "features/chat/message_views/MatrixHtmlToSpans.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/presentation/ChatTexts.h"
#include "services/chat/models/ChatMediaInfo.h"

#include <benchmark/benchmark.h>

using namespace pellum;

namespace {

const chatui::MatrixHtmlToSpans::Palette kPalette{QColor(0xEE, 0xEE, 0xEE), QColor(0x55, 0x55, 0x55), QColor(0x99, 0x99, 0x99)};

//! About 10,000 characters of the HTML that clients send: paragraphs, styles, lists, code,
//! quotes and links.
QString htmlBody()
{
    QString html;
    int i = 0;
    while (html.size() < 10000) {
        html += QStringLiteral("<p>Paragraph %1 with <b>bold</b>, <i>italic</i> and a <a href=\"https://example.org/p/%1\">link</a>; "
                               "mail team%1@example.org.</p><ul><li>first <code>item()</code></li><li>second</li></ul>"
                               "<blockquote>quoted words</blockquote>")
                    .arg(i++);
    }
    return html;
}

QString plainOf(const QString& html)
{
    return chatui::MatrixHtmlToSpans({}, kPalette).convert(html).plainText();
}

void BM_HtmlToRichText(benchmark::State& state)
{
    const QString html = htmlBody();
    const chatui::MatrixHtmlToSpans converter({}, kPalette);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(html).toRichText());
    state.counters["chars"] = double(html.size());
}
BENCHMARK(BM_HtmlToRichText);

void BM_PlainEscapedBaseline(benchmark::State& state)
{
    const QString plain = plainOf(htmlBody());
    for (auto _ : state)
        benchmark::DoNotOptimize(plain.toHtmlEscaped());
}
BENCHMARK(BM_PlainEscapedBaseline);

void BM_PlainLinkified(benchmark::State& state)
{
    const QString plain = plainOf(htmlBody());
    const chatui::MatrixHtmlToSpans converter({}, kPalette);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.linkify(plain).toRichText());
}
BENCHMARK(BM_PlainLinkified);

//! 2,000 items: texts, HTML, media of each kind, files, encrypted events, notices and
//! albums of five, from three senders.
chat::ChatTimeline mixedTimeline()
{
    chat::ChatTimeline items;
    const QString senders[] = {QStringLiteral("@me:x.org"), QStringLiteral("@ann:x.org"), QStringLiteral("@bob:x.org")};
    const chat::ChatContentType kinds[] = {chat::ChatContentType::text,  chat::ChatContentType::text,
                                           chat::ChatContentType::image, chat::ChatContentType::file,
                                           chat::ChatContentType::video, chat::ChatContentType::encrypted,
                                           chat::ChatContentType::notice, chat::ChatContentType::actionNotice};
    const auto event = [&](int i, chat::ChatContentType type) {
        chat::ChatEvent::Fields f;
        f.id = QStringLiteral("$e%1").arg(i);
        f.roomId = QStringLiteral("!r:x.org");
        f.senderId = senders[i % 3];
        f.senderName = QStringLiteral("Sender %1").arg(i % 3);
        f.content = QStringLiteral("Message %1 with a few words in it").arg(i);
        f.contentType = type;
        f.serverTs = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i * 60, Qt::UTC);
        f.sendStatus = chat::ChatSendStatus::delivered;
        if (i % 5 == 1)
            f.formattedBody = QStringLiteral("<p>Message <b>%1</b></p>").arg(i);
        if (type == chat::ChatContentType::file) {
            chat::ChatMediaInfo::Base base;
            base.mimetype = i % 2 ? QStringLiteral("text/vcard") : QStringLiteral("application/pdf");
            f.mediaInfo = std::make_shared<chat::ChatFileInfo>(base);
        }
        return chat::ChatEvent(std::move(f));
    };
    for (int i = 0; int(items.size()) < 2000; ++i) {
        if (i % 40 == 39) {
            std::vector<chat::ChatEvent> album;
            for (int k = 0; k < 5; ++k)
                album.push_back(event(i * 10 + k, chat::ChatContentType::image));
            items.push_back(chat::ChatTimelineItem::album(std::move(album)));
        } else {
            items.push_back(chat::ChatTimelineItem::single(event(i, kinds[i % 8])));
        }
    }
    return items;
}

void BM_BuildMixedRows(benchmark::State& state)
{
    const auto items = mixedTimeline();
    chat::ChatRoom::Fields fields;
    fields.type = QStringLiteral("group");
    const std::optional<chat::ChatRoom> room = chat::ChatRoom(QStringLiteral("!r:x.org"), fields);
    const std::optional<QString> me = QStringLiteral("@me:x.org");
    const chat::ChatTexts keys{chat::ChatTexts::Lookup()};
    for (auto _ : state) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto m = chatui::MessageItem::build(items[i], room, nullptr, keys, me, i % 3 == 0, i % 3 == 2, {});
            benchmark::DoNotOptimize(m.viewKind());
            benchmark::DoNotOptimize(m.senderName());
        }
    }
    state.counters["rows"] = double(items.size());
}
BENCHMARK(BM_BuildMixedRows);

void BM_CopyRowsBaseline(benchmark::State& state)
{
    const auto items = mixedTimeline();
    for (auto _ : state) {
        for (const auto& item : items) {
            auto copy = std::make_shared<const chat::ChatTimelineItem>(item);
            benchmark::DoNotOptimize(copy);
        }
    }
    state.counters["rows"] = double(items.size());
}
BENCHMARK(BM_CopyRowsBaseline);

} // namespace

BENCHMARK_MAIN();
