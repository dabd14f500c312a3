#include "services/dorvik/drafting/DraftRecordsTool.h"

#include "services/dorvik/agents/PromptAssets.h"

#include <string_view>

namespace pellum::dorvik {

namespace draft_records_tool_local {

// The lines of the two attach notes; the assistant's note has no line on runs at the
// edges of the stretch, since it does not read chats in stretches.
constexpr std::string_view kExtractionOpening =
    "- A file whose `<reading>` you can see is one you have looked at. One without has not been, so decide where it "
    "belongs from the chat around it: the messages before and after it, who sent them, and their `<time>`.";
constexpr std::string_view kAssistantOpening =
    "- Open an image, voice note or PDF before you attach it, so you are attaching something you have looked at. One "
    "you did not open, or that cannot be opened, you place from the chat around it instead: the messages before and "
    "after it, who sent them, and their `<time>`.";
constexpr std::string_view kRuns =
    "  - **A run is the files one sender posts with nothing else between them: photos, videos, documents and voice "
    "notes alike.** Files come in a burst right before or right after the message that describes them. A description "
    "is a text message, or a file with its own `<caption>`.";
constexpr std::string_view kRunParts =
    "  - **A run is placed in parts: a file posted a minute or more after the one before it starts a new part,** as "
    "the `<time>` values show; most runs are one part. Each part goes whole, in `message_ids` and on its file field, "
    "to its sender's description nearest to it in time, never one file of a part. A caption describes its own burst: "
    "files posted within a minute of a captioned file, before or after it, are its files. Otherwise a part equally "
    "near two descriptions goes to the one after it. Time between a part and its description does not count while "
    "nothing else from that sender comes between them: photos often follow the text by ten minutes or more. A message "
    "about another thing, from anyone, cuts them apart; short replies and reactions from others do not.";
constexpr std::string_view kReplies =
    "  - When the description replies to one of the files (`reply_to`), that file's part of the run is the record's.";
constexpr std::string_view kCost =
    "  - **For files the cost runs the other way from values: a missed photo is invisible to the user; an extra one "
    "costs a tap to remove.** Doubt between two descriptions is never a reason to leave a part off: take the nearer "
    "one. Leave a part off only when its nearest description is not a record you are drafting.";
constexpr std::string_view kAfterEarlierRecord =
    "  - **Files that arrive after a record made before these messages belong to it when something ties them to it:** "
    "they reply to it, a message or caption beside them names it, they were promised or asked for for it, what they "
    "show (once read) matches it; or a `<file_run>` note says they follow its last message, from the same sender with "
    "nothing else of theirs between, less than about an hour after it. Later than that, where they sit is not enough "
    "on its own. Add such files to that record with `updates`, on a field that holds several files. With no tie, or "
    "with two of the sender's records fitting equally, leave them off.";
constexpr std::string_view kFileFields =
    "  - A file named on a file field must also be in the record's `message_ids`. Files attached by where they sit are "
    "an assumption: count them in `note`, as in \"7 photos attached by where they sit\".";
constexpr std::string_view kEdges =
    "  - A run at the very start or end of this stretch with no description from its sender here, and no `<file_run>` "
    "note saying it follows a record's last message, may belong to the stretch next door: put its message ids in an "
    "`open_items` entry, never drop it.";
constexpr std::string_view kRead =
    "  - A file whose reading shows what a file field holds goes on that field. A photo or screenshot of a paper (a "
    "PO, bill, receipt or slip) is that paper: attach it to a file field that takes images, and writing its values "
    "into fields does not replace attaching it. A field that takes only PDFs cannot hold a photo: the photo's message "
    "stays in `message_ids`, off that field, and is not mentioned in `note`.";

// What strictSources off takes out of the line on files after an earlier record.
constexpr std::string_view kFileRunClause =
    "; or a `<file_run>` note says they follow its last message, from the same sender with nothing else of theirs "
    "between, less than about an hour after it. Later than that, where they sit is not enough on its own.";

constexpr std::string_view kStrictSources =
    "Senders, locations and files are only accepted from these messages, so one taken from a message you leave out is "
    "refused. A phone or email is accepted when this record's chat writes it anywhere, so check it is this record's "
    "and not the one next to it.";
constexpr std::string_view kTypedSources =
    "A record drafted from what the user typed, with no chat message behind it, has an empty `message_ids`.";
constexpr std::string_view kRunReturns =
    " A `+` line can also name files beside a record's messages that no record holds, or files a record links that "
    "none of its file fields holds: a fact, not an instruction; add them the same way when they are that record's. A "
    "record held because its contact is already on a record from another chat shows that record and is settled the "
    "same way. When the hold says its contact matched by name only, someone else is sent again without that contact, "
    "never unchanged.";
constexpr std::string_view kOtherPerson =
    "\n- `{\"other_person\": \"<message id>\"}` when they are the one a one-to-one chat is with, even when only the user "
    "wrote in it: code takes their number from the chat, so nothing is copied by hand. Never in a group, and never for "
    "someone the chat partner only tells the user about.";

std::string attachNote(bool forExtraction, bool strictSources)
{
    std::string note(forExtraction ? kExtractionOpening : kAssistantOpening);
    for (std::string_view line : {kRuns, kRunParts, kReplies, kCost, kAfterEarlierRecord, kFileFields})
        (note += '\n') += line;
    if (forExtraction)
        (note += '\n') += kEdges;
    (note += '\n') += kRead;
    if (!strictSources) {
        const auto at = note.find(kFileRunClause);
        // Built anew rather than replaced in place: g++ 12 warns falsely (-Wrestrict) on the
        // in-place replace of a long text by a short one.
        if (at != std::string::npos)
            note = note.substr(0, at) + "." + note.substr(at + kFileRunClause.size());
    }
    return note;
}

void replaceEvery(std::string& text, std::string_view placeholder, std::string_view value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace draft_records_tool_local

std::string DraftRecordsTool::fillRules(std::string text, bool forExtraction, bool strictSources)
{
    using namespace draft_records_tool_local;
    replaceEvery(text, "{{attachNote}}", attachNote(forExtraction, strictSources));
    replaceEvery(text, "{{sourcesNote}}", strictSources ? kStrictSources : kTypedSources);
    replaceEvery(text, "{{runReturns}}", strictSources ? kRunReturns : std::string_view());
    replaceEvery(text, "{{otherPerson}}", strictSources ? kOtherPerson : std::string_view());
    return text;
}

Future<std::string> DraftRecordsTool::rules(bool forExtraction, bool strictSources)
{
    std::string text = co_await PromptAssets::load(kRulesAsset);
    co_return fillRules(std::move(text), forExtraction, strictSources);
}

} // namespace pellum::dorvik
