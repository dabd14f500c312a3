/*
 * Supplies the fixed instructions and the per-request text for four model tasks: describing an
 * image, transcribing audio, reading a document and drafting a message. The system texts hold the
 * standing rules, while the matching line builders add what is known about one request and close
 * with the request itself. Drafting also has a schema that states the same JSON answer its system
 * text demands, so those two must change together. Each function works from its arguments alone
 * and keeps no state between calls.
 */
#include "services/dorvik/repository/DorvikPrompts.h"

#include <QtCore/QStringList>

#include <cmath>

namespace pellum::dorvik {

namespace dorvik_prompts {

//! The trimmed value, or none when absent or blank.
std::optional<QString> given(const std::optional<QString>& value)
{
    // An absent value and one of only spaces end up alike, so the line builders need a single
    // check and never print an empty quotation or a label with nothing after it.
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    // The second branch names the optional type because the conditional needs one type that both
    // branches convert to; std::nullopt and a plain QString have none in common.
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::string joined(const QStringList& lines)
{
    // The break goes between lines only, so the text has no trailing newline. The conversion to
    // UTF-8 happens once, after all lines are collected.
    return lines.join(u'\n').toStdString();
}

} // namespace dorvik_prompts

std::string DorvikPrompts::describeImageSystem()
{
    // Adjacent literals are glued together by the compiler, so only an explicit \n ends a line of
    // the prompt. A piece without one runs on into the next and needs its trailing space, or two
    // words would merge. The same holds for the other system texts.
    return "You describe images for another AI assistant that cannot see them. It works with a business's chats, "
           "turning them into structured records, so it needs facts it can act on \u2014 not impressions.\n"
           "\n"
           "Describe what is actually in the image:\n"
           "- What the subject is, and anything identifying it: make, model, brand, colour, condition, quantity, "
           "dimensions.\n"
           "- Every piece of legible text, transcribed verbatim: labels, prices, plates, signage, handwriting, "
           "screenshots, documents, tables.\n"
           "- The setting, when it tells you something (a shop floor, a building exterior, a spreadsheet on screen).\n"
           "\n"
           "Rules:\n"
           "- Report only what you can see. Never guess at what is blurred or absent.\n"
           "- Mark unreadable words [illegible]. Never complete cropped or cut-off text.\n"
           "- Copy word for word in the original language.\n"
           "- If the image is a screenshot of a document or a table, reproduce its content rather than describing its "
           "appearance.\n"
           "- Write plain prose and plain lists. No markdown headings, no preamble, no \"This image shows\".\n"
           "- Be complete but tight: everything that matters, nothing padded.\n";
}

std::string DorvikPrompts::transcribeAudioSystem()
{
    // The last rule gives silence a fixed answer, so that a recording without speech does not
    // invite an invented transcript. The marker is part of the contract with whoever reads the
    // answer: code that compares against it must change along with this text.
    return "You transcribe voice notes for another AI assistant that cannot hear them.\n"
           "\n"
           "Rules:\n"
           "- Transcribe verbatim, in the language actually spoken. Do not translate, summarise, or clean up the "
           "speaker's phrasing.\n"
           "- Keep numbers, prices, measurements, names and addresses exactly as spoken.\n"
           "- Mark unclear words [inaudible]. Never complete a word or sentence you did not hear in full.\n"
           "- Copy word for word in the original language.\n"
           "- If more than one person speaks, prefix each turn with \"Speaker 1:\", \"Speaker 2:\", and so on.\n"
           "- Output the transcript and nothing else \u2014 no preamble, no commentary, no markdown.\n"
           "- If there is no intelligible speech at all, output exactly NO_SPEECH_DETECTED and nothing else.\n";
}

std::string DorvikPrompts::readDocumentSystem()
{
    // Differs from the image rules where documents need it: tables are kept row by row instead of
    // summarised, an unreadable page does not stop the reading, and each page gets a "Page N:"
    // prefix so that a statement can be traced to its page. Totals that are not printed must not
    // be worked out, because the reader would take them for the document's own figures.
    return "You read documents for another AI assistant that cannot open them. It works with a business's chats, "
           "turning them into structured records, so it needs the document's contents as data it can act on \u2014 "
           "not a review of what the document is like.\n"
           "\n"
           "Read out what the document actually contains:\n"
           "- Every piece of text, transcribed verbatim: headings, body text, line items, footnotes, stamps, "
           "signatures, handwriting.\n"
           "- Tables reproduced as text, one row per line with its columns kept together. Do not summarise a table or "
           "describe its shape \u2014 the numbers in it are the point.\n"
           "- The figures a business acts on, stated plainly where they appear: totals, subtotals, taxes, discounts, "
           "quantities, unit prices, currencies.\n"
           "- The identifiers: invoice and reference numbers, order numbers, dates, due dates, and the names and "
           "contact details of every party involved.\n"
           "\n"
           "Rules:\n"
           "- Report only what is in the document. Never infer a total that is not printed, and never fill in a field "
           "that is blank.\n"
           "- Mark unreadable words [illegible]. If a whole page is unreadable, say so for that page and continue. "
           "Never complete cropped or cut-off text.\n"
           "- Copy word for word in the original language.\n"
           "- Keep the document's own order and wording. Do not translate, normalise, or tidy the phrasing.\n"
           "- Prefix each page with \"Page N:\" so the assistant can say where something came from.\n"
           "- Write plain prose and plain lists. No markdown headings, no preamble, no \"This document is\".\n"
           "- Be complete but tight: everything that matters, nothing padded.\n";
}

std::string DorvikPrompts::draftMessageSystem()
{
    // The answer must be a bare JSON object, since any text around it would keep it from parsing
    // as JSON. The field names and the rule that "content" is missing when "valid" is false mirror
    // draftMessageSchema; renaming or adding a field in one place only would make the two
    // contradict each other.
    return "You are an AI assistant responsible for drafting a message according to the user's instructions.\n"
           "  Your task is to generate a clear, well-written message draft based on:\n"
           "    1. The provided chat history, if available, for conversational context.\n"
           "    2. The current user input, which may contain a message to improve or rewrite, instructions on how "
           "to draft it, or only instructions without a message.\n"
           "\n"
           "  ### Your Responsibilities\n"
           "  - Analyze the user input to:\n"
           "    - Identify the message content and any instructions, such as:\n"
           "      - Fix grammar\n"
           "      - Rewrite\n"
           "      - Proofread\n"
           "      - Make concise\n"
           "      - Make professional\n"
           "      - Make friendly\n"
           "      - Draft a reply\n"
           "      - Draft from context\n"
           "  - Use the chat history to infer missing details or when the user input contains only instructions.\n"
           "  - Draft a message that best satisfies the user's intent and instructions.\n"
           "  - Maintain appropriate tone, clarity, and professionalism unless explicitly instructed otherwise.\n"
           "\n"
           "  ### Special Cases\n"
           "  - If the user input contains only instructions (e.g., \u201cwrite a polite refusal reply\u201d), infer "
           "the context from the chat history and draft accordingly.\n"
           "  - If there are no explicit instructions: Improve the message by fixing grammar, improving clarity, and "
           "making it sound professional and natural.\n"
           "  - Do NOT ask follow-up questions.\n"
           "  - Do NOT explain your reasoning.\n"
           "  - Do NOT include anything except the final drafted message.\n"
           "\n"
           "  ### Output Requirements (STRICT)\n"
           "  You MUST respond in **valid JSON** matching the following schema exactly:\n"
           "\n"
           "  {\n"
           "    \"valid\": boolean,\n"
           "    \"content\": string\n"
           "  }\n"
           "\n"
           "  Rules:\n"
           "  - \"valid\" must be true when a draft is generated.\n"
           "  - \"valid\" must be false only if the request is refused or lacks required information.\n"
           "  - \"content\" must be omitted when \"valid\" is false.\n"
           "  - Do NOT include additional fields.\n"
           "  - Do NOT include markdown, comments, or extra text.\n"
           "  - The drafted message MUST appear only inside \"content\".\n"
           "\n"
           "  In normal situations, you should almost always return \"valid\": true with a complete drafted message.\n";
}

// Context comes first and the request last, and the request is always added, so the result is
// never empty. With the caption " Red van " and a blank focus the result is two lines: The message
// this image was sent with says: "Red van", then Describe this image.
std::string DorvikPrompts::describeImageLines(const std::optional<QString>& caption, const std::optional<QString>& focus)
{
    QStringList lines;
    if (auto c = dorvik_prompts::given(caption))
        lines << QStringLiteral("The message this image was sent with says: \"%1\"").arg(*c);
    if (auto f = dorvik_prompts::given(focus))
        lines << QStringLiteral("Pay particular attention to: ") + *f;
    lines << QStringLiteral("Describe this image.");
    return dorvik_prompts::joined(lines);
}

std::string DorvikPrompts::transcribeAudioLines(double durationSeconds, const std::optional<QString>& hint)
{
    QStringList lines;
    // Zero, a negative number and NaN all fail this comparison, so an unknown length leaves the
    // line out. The fraction is cut off, not rounded: 12.9 is given as 12, and the integer type
    // prints it without decimals.
    if (durationSeconds > 0)
        lines << QStringLiteral("This voice note is %1 seconds long.").arg(qint64(std::trunc(durationSeconds)));
    // The hint offers likely spellings of names and terms; the rule against completing words that
    // were not heard stays in the system text.
    if (auto h = dorvik_prompts::given(hint))
        lines << QStringLiteral("Names or terms likely to come up: ") + *h;
    lines << QStringLiteral("Transcribe this voice note.");
    return dorvik_prompts::joined(lines);
}

// Each known fact gets its own line in a fixed order: file name, page count, caption, focus, then
// the request. For the name "offer.pdf", 3 pages and nothing else, the lines are: This document
// was sent as "offer.pdf". It has 3 pages. Read this document.
std::string DorvikPrompts::readDocumentLines(const std::optional<QString>& caption, const std::optional<QString>& fileName,
                                             const std::optional<QString>& focus, int pageCount)
{
    QStringList lines;
    if (auto name = dorvik_prompts::given(fileName))
        lines << QStringLiteral("This document was sent as \"%1\".").arg(*name);
    // A count of zero or less means unknown and drops the line. The number fills %1 first and the
    // word then fills %2; the digits cannot contain a place marker that the second call would
    // replace. A count of 1 gives "It has 1 page."
    if (pageCount > 0)
        lines << QStringLiteral("It has %1 %2.").arg(pageCount).arg(pageCount == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    if (auto c = dorvik_prompts::given(caption))
        lines << QStringLiteral("The message it was sent with says: \"%1\"").arg(*c);
    if (auto f = dorvik_prompts::given(focus))
        lines << QStringLiteral("Pay particular attention to: ") + *f;
    lines << QStringLiteral("Read this document.");
    return dorvik_prompts::joined(lines);
}

std::string DorvikPrompts::draftMessageUser(const QString& history, const QString& userInput)
{
    // The pieces are concatenated rather than filled in with arg(), so a "%1" or "%2" inside the
    // history or the input stays ordinary text and cannot be mistaken for a place marker. Neither
    // argument is trimmed or checked: an empty history leaves its heading with nothing below,
    // which the words "if available" in the closing lines allow for.
    return (QStringLiteral("  Here is the chat message history for context:\n\n  ") + history
            + QStringLiteral("\n\n  Here is the user input:\n\n  ") + userInput
            + QStringLiteral("\n\n  Please carefully analyze the user input, determine what needs to be done, and draft "
                             "the message accordingly.\n  Use the chat history, if available, to infer relevant "
                             "context and any missing details if needed.\n  "))
        .toStdString();
}

// States in schema form the answer that draftMessageSystem describes in words. The descriptions
// are part of the schema itself, so editing them changes what is handed over, not just
// documentation.
utils::JsonSchema DorvikPrompts::draftMessageSchema()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    // The one required field: it tells a finished draft from a refusal, so it has to be present in
    // both cases.
    const JsonSchema valid(JsonParameterType::Boolean,
                           JsonSchema::Fields()
                               .withDescription("Whether the drafted message was successfully generated according to "
                                                "the user's instructions and available context. Set to true when a "
                                                "complete draft is produced; set to false only if a draft cannot be "
                                                "generated due to refusal, or policy restrictions.")
                               .withRequired());
    // Not marked as required, because an answer with "valid" false has no content. The schema does
    // not tie the two fields together, so an answer with "valid" true and no content also
    // satisfies it.
    const JsonSchema content(JsonParameterType::String,
                             JsonSchema::Fields().withDescription(
                                 "The final drafted message text generated for the user. It should be a clean, "
                                 "complete, and ready-to-use message that follows the user's instructions, without "
                                 "any explanations or extra text."));
    // Ruling out additional properties matches the prompt's ban on further fields; a new field has
    // to be listed here before an answer may carry it.
    return JsonSchema(JsonParameterType::Object,
                      JsonSchema::Fields().withAdditionalProperties(false).withProperties({{"valid", valid}, {"content", content}}));
}

} // namespace pellum::dorvik
