/*
 * Turns a model's request to fill columns on existing records into a refill start and an answer in
 * text. A tool call runs through targetOf, which resolves names to uids, then through fillRecords,
 * which calls startRefill and puts its outcome into words. Wrong names leave as
 * ToolValidationException, while a collection that is gone or an ExtractionStartException comes
 * back as text. Both later steps look the collection up again by uid, because it can vanish while
 * a coroutine is suspended.
 */
#include "services/dorvik/varnel/VarnelRefills.h"

#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "services/collection/models/FieldType.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/extraction/models/ExtractionStartException.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::dorvik::varnel {

namespace varnel_refills_local {

std::string s(const QString& text)
{
    return text.toStdString();
}

//! The collection of \a collections whose uid is \a uid; none when it is gone.
std::optional<collection::Collection> byUid(const std::vector<collection::Collection>& collections, const QString& uid)
{
    const auto found = std::find_if(collections.begin(), collections.end(),
                                    [&uid](const collection::Collection& c) { return c.uid() == uid; });
    return found == collections.end() ? std::nullopt : std::optional<collection::Collection>(*found);
}

//! An argument item as text: text items as they are, others in their JSON form; trimmed.
QString itemText(const Json& item)
{
    // dump would put quotes around a string, so strings are read directly: " Price " gives Price,
    // and the number 7 gives 7.
    return (item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump()))
        .trimmed();
}

} // namespace varnel_refills_local

namespace vrl = varnel_refills_local;

VarnelRefills::VarnelRefills(VarnelRefillsPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // text is left out of the check because callFillRecords falls back to the key without it.
    requirePorts("VarnelRefills", {{"collections.types", bool(m_ports.collections.types)},
                                   {"collections.refillTarget", bool(m_ports.collections.refillTarget)},
                                   {"collections.startRefill", bool(m_ports.collections.startRefill)},
                                   {"conversation", bool(m_ports.conversation)},
                                   {"noteQueued", bool(m_ports.noteQueued)},
                                   {"collectionNamesLine", bool(m_ports.collectionNamesLine)}});
}

// An unknown collection throws at once, as its fields could not be checked. Field problems are
// gathered and thrown together, so the model can correct them in one go.
Future<extraction::ExtractionRefillTarget> VarnelRefills::targetOf(std::optional<Json> arguments)
{
    // A missing or non-string value becomes an empty name. It goes through the same lookup and,
    // unless a collection has an empty name, ends in the error that lists the existing ones.
    const QString wanted = arguments && arguments->contains("collection") && (*arguments)["collection"].is_string()
        ? QString::fromStdString((*arguments)["collection"].get<std::string>()).trimmed()
        : QString();
    const std::vector<collection::Collection> collections = m_ports.collections.types();
    const auto found = std::find_if(collections.begin(), collections.end(), [&wanted](const collection::Collection& c) {
        // Whole names are compared without regard to case: "invoices" finds Invoices but not
        // Invoices old. Of two names that differ only in case, the first one listed wins.
        return c.name().compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (found == collections.end())
        throw ToolValidationException({"Collection `" + vrl::s(wanted)
                                       + "` does not exist. Existing collections: " + vrl::s(m_ports.collectionNamesLine())});
    const collection::Collection collection = *found;
    std::vector<std::string> problems;
    QStringList fieldUids;
    const Json items = arguments && arguments->contains("fields") && (*arguments)["fields"].is_array()
        ? (*arguments)["fields"]
        : Json::array();
    for (const Json& item : items) {
        const QString name = vrl::itemText(item);
        const auto field = std::find_if(collection.fields().begin(), collection.fields().end(),
                                        [&name](const collection::SchemaFieldPtr& f) {
                                            return f && f->name().compare(name, Qt::CaseInsensitive) == 0;
                                        });
        // The message lists the collection's fields so the model can pick an existing name without
        // another call. The loop then goes on to find further problems.
        if (field == collection.fields().end()) {
            QStringList all;
            for (const collection::SchemaFieldPtr& f : collection.fields())
                all << f->name();
            problems.push_back(vrl::s(collection.name()) + " has no field called " + vrl::s(name) + ". Its fields: "
                               + vrl::s(all.join(QStringLiteral(", "))) + ".");
            continue;
        }
        const collection::FieldType type = (*field)->type();
        // A right name is not enough: person fields are refused here, before a target is built.
        if (type == collection::FieldType::person || type == collection::FieldType::multiPerson) {
            problems.push_back(vrl::s((*field)->name()) + " cannot be filled from chats.");
            continue;
        }
        // "price" and "Price" resolve to the same uid, which is kept once, at the place of its
        // first mention.
        if (!fieldUids.contains((*field)->uid()))
            fieldUids << (*field)->uid();
    }
    // One bad field stops the whole request; the good ones are not filled on their own.
    if (!problems.empty())
        throw ToolValidationException(std::move(problems));
    Future<std::optional<extraction::ExtractionRefillTarget>> building =
        m_ports.collections.refillTarget(collection.uid(), fieldUids, {});
    const std::optional<extraction::ExtractionRefillTarget> target = co_await guarded(this, building);
    // A collection the service no longer holds: the fill answers that it is gone.
    co_return target ? *target : extraction::ExtractionRefillTarget(collection.uid(), fieldUids, {});
}

DorvikLlmTool VarnelRefills::fillRecordsTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    // The keys have to match the names that targetOf and callFillRecords read from the arguments;
    // a key renamed only here would be read as absent there.
    options.parameters = DorvikLlmTool::Properties{
        {"collection", JsonSchema(JsonParameterType::String,
                                  JsonSchema::Fields().withDescription("The exact name of the collection.").withRequired())},
        {"fields", JsonSchema::array(JsonSchema(JsonParameterType::String),
                                     JsonSchema::ArrayFields()
                                         .withDescription("The exact names of the columns to fill.")
                                         .withMinItems(1)
                                         .withRequired())},
        {"instructions",
         JsonSchema(JsonParameterType::String,
                    JsonSchema::Fields().withDescription(
                        "Optional. Anything the user said about how to fill them, in their words."))},
    };
    // The tool can outlive this object. QPointer turns null when the QObject is destroyed, so a
    // late call gets an answer text instead of reaching a dead object.
    QPointer<VarnelRefills> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::fillRecords),
        "Fill columns on records a collection already has, from the messages each record came from and the ones around "
        "them, in the background. Use it when a column was added after records were made and the user wants it filled "
        "on them, or records still hold an option that was removed and should get a current one. It only sets an empty "
        "value of those columns, or replaces an option the column no longer has; nothing else on a record changes, and "
        "it never makes records. The result gives facts and the next step; it does not end your turn, and a note "
        "arrives when it is done.",
        [self](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
               const ConversationPtr&) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            return self->callFillRecords(arguments, preview);
        },
        std::move(options));
}

// targetOf is awaited first, so wrong arguments throw before the preview says that a fill is
// starting.
Future<ToolAnswer> VarnelRefills::callFillRecords(std::optional<Json> arguments, ToolPreviewCallback preview)
{
    Future<extraction::ExtractionRefillTarget> building = targetOf(arguments);
    extraction::ExtractionRefillTarget target = co_await guarded(this, building);
    if (preview) {
        const QString key = QStringLiteral("varnel.fill.starting");
        preview(vrl::s(m_ports.text ? m_ports.text(key) : key), std::nullopt);
    }
    std::optional<QString> instructions;
    // Instructions of another type are ignored rather than refused, and the fill starts without
    // them.
    if (arguments && arguments->contains("instructions") && (*arguments)["instructions"].is_string())
        instructions = QString::fromStdString((*arguments)["instructions"].get<std::string>());
    Future<std::string> filling = fillRecords(std::move(target), std::move(instructions));
    // Awaited on its own line: g++ 12 destroys a value awaited inside a braced initialiser twice.
    std::string text = co_await guarded(this, filling);
    co_return ToolAnswer{std::move(text), {}};
}

// A collection that is gone gives a default ExtractionFillStart, and the startRefill port is not
// called.
Future<extraction::ExtractionFillStart> VarnelRefills::startRefill(extraction::ExtractionRefillTarget target,
                                                                   std::optional<QString> instructions)
{
    const std::optional<collection::Collection> collection =
        vrl::byUid(m_ports.collections.types(), target.collection());
    if (!collection)
        co_return extraction::ExtractionFillStart{};
    // Taken before the wait, so the note below goes to the conversation the refill was started
    // for, even if another has become current since. It may be null; the refill then starts with
    // an empty conversation id.
    const ConversationPtr conversation = m_ports.conversation();
    const QString conversationId = conversation ? QString::fromStdString(conversation->id) : QString();
    const QString filling = varnelRefillFieldNames(*collection, target).join(QStringLiteral(", "));
    Future<extraction::ExtractionFillStart> starting =
        m_ports.collections.startRefill(target, conversationId, instructions);
    extraction::ExtractionFillStart start = co_await guarded(this, starting);
    // Without queuedStart no note is arranged, and the returned start is the only outcome. When it
    // is set, noteQueued gets the future while start still carries it to the caller.
    if (start.queuedStart)
        m_ports.noteQueued(conversation, {*collection}, *start.queuedStart, filling);
    co_return start;
}

// Looks the collection up itself, although startRefill does so too: the answer needs the
// collection and its field names, and one that is gone gets its own text.
Future<std::string> VarnelRefills::fillRecords(extraction::ExtractionRefillTarget target,
                                               std::optional<QString> instructions)
{
    const std::optional<collection::Collection> collection =
        vrl::byUid(m_ports.collections.types(), target.collection());
    if (!collection)
        co_return kVarnelRefillGone;
    // Has to come before target is moved into startRefill.
    const QString fields = varnelRefillFieldNames(*collection, target).join(QStringLiteral(", "));
    extraction::ExtractionFillStart start;
    try {
        Future<extraction::ExtractionFillStart> starting = startRefill(std::move(target), std::move(instructions));
        start = co_await guarded(this, starting);
    } catch (const extraction::ExtractionStartException&) {
        // Only a start exception becomes text for the model; other exceptions pass on to the
        // caller.
        co_return kVarnelRefillUnreachable;
    }
    co_return varnelRefillAnswer(*collection, fields, start);
}

} // namespace pellum::dorvik::varnel
