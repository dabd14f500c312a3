// Changing existing collections: the part itself, the update_collection and
// inspect_collection tools, the count of what a proposal touches, the confirm and file-fit
// cards, and applying. The checks of an edit entry are in VarnelEditChecks.cpp.
#include "services/dorvik/varnel/VarnelEdits.h"
#include "services/dorvik/varnel/VarnelEdits_p.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/service/SchemaSavedRemotelyError.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"
#include "services/extraction/models/ExtractionRefillTarget.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {

namespace varnel_edits_local {

using collection::Collection;
using collection::FieldSelectOption;
using collection::FieldType;
using collection::SchemaField;
using collection::SchemaFieldPtr;

//! The edit conflict: the collection changed after the proposal was built.
class EditConflict : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Joins the names the collections had when the edits were built, such as "Deals, Contacts". A new
// name in `rename` does not appear here, so cards and progress texts go on using the name the user
// knows.
QString namesOf(const std::vector<CollectionEditPtr>& edits)
{
    QStringList names;
    for (const CollectionEditPtr& edit : edits)
        names << edit->collectionName;
    return names.join(QStringLiteral(", "));
}

// Builds what both the pending count and the fill itself work on, so the number on the card and
// the records filled come from the same target. Walking `added` rather than `fillBlank()` gives
// the uids in field order and leaves out added fields that are not to be filled. Options that make
// older values stale are copied per field uid.
extraction::ExtractionRefillTarget refillTargetOf(const CollectionEdit& edit)
{
    QStringList fields;
    for (const SchemaFieldPtr& field : edit.added) {
        if (edit.fillBlank().contains(field->uid()))
            fields << field->uid();
    }
    extraction::ExtractionRefillTarget::StaleOptions stale;
    for (const auto& [uid, options] : edit.fillStale())
        stale[uid] = options;
    return extraction::ExtractionRefillTarget(edit.collectionUid, fields, stale);
}

//! A field equal to \a stored in the sense of the collection model (uid, place, key, name,
//! type, description, unique flag and options).
bool sameStored(const SchemaFieldPtr& current, const SchemaFieldPtr& stored)
{
    // Compares by value, not by pointer, so a freshly read field still matches the one the edit
    // was built from. The null tests come first because both pointers are dereferenced.
    return current && stored && *current == *stored;
}

// Returns an iterator into the vector passed in, so that vector must outlive it, and the caller
// must compare with end() before using it. The pointers in the vector must not be null.
const std::vector<SchemaFieldPtr>::const_iterator findUid(const std::vector<SchemaFieldPtr>& fields, const QString& uid)
{
    return std::find_if(fields.begin(), fields.end(), [&](const SchemaFieldPtr& f) { return f->uid() == uid; });
}

// Widens a finished result to the type a card's onReply has to return. The future is taken by
// value so that it lives in the coroutine frame until the await ends; an exception from it passes
// through to whoever awaits this one.
Future<VarnelAfterWords> afterWordsOf(Future<VarnelDone> done)
{
    VarnelDone result = co_await done;
    co_return VarnelAfterWords(std::move(result));
}

// The same widening for the files card, whose `then` callback can end with a result or lead to
// another card.
Future<VarnelNext> nextOf(Future<VarnelDone> done)
{
    VarnelDone result = co_await done;
    co_return VarnelNext(std::move(result));
}

// Unpacks whichever alternative the step holds and wraps it again as after-words. The generic
// lambda has to compile for each alternative of VarnelNext, so a type added there must also be
// convertible to VarnelAfterWords.
Future<VarnelAfterWords> afterWordsOfNext(Future<VarnelNext> next)
{
    VarnelNext result = co_await next;
    co_return std::visit([](auto value) { return VarnelAfterWords(std::move(value)); }, std::move(result));
}

} // namespace varnel_edits_local

VarnelEdits::VarnelEdits(VarnelEditsPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // The test reads m_ports because `ports` has already been moved from. The `text`, `plural` and
    // `reportError` ports and the collection ports are not in this list: the code here tests for
    // them before a call and falls back or skips the step, and a new call to one of them needs the
    // same test.
    requirePorts("VarnelEdits", {{"conversation", bool(m_ports.conversation)},
                                 {"offered", bool(m_ports.offered)},
                                 {"notify", bool(m_ports.notify)},
                                 {"setProgress", bool(m_ports.setProgress)},
                                 {"ask", bool(m_ports.ask)},
                                 {"isInspected", bool(m_ports.isInspected)},
                                 {"noteInspected", bool(m_ports.noteInspected)},
                                 {"takeUnlistedNoted", bool(m_ports.takeUnlistedNoted)},
                                 {"settleHeardAbout", bool(m_ports.settleHeardAbout)},
                                 {"collectionNamesLine", bool(m_ports.collectionNamesLine)}});
}

VarnelEdits::~VarnelEdits() = default;

// Drops the edits held per collection and the user's open or closed choices. An edit still
// captured by a card stays alive through that card's own shared pointers.
void VarnelEdits::resetConversation()
{
    m_edits.clear();
    m_editExpanded.clear();
}

// Without a text port the key itself is returned. The placeholder replacements made by callers
// then find nothing to replace, so the card shows the bare key instead of failing.
QString VarnelEdits::textOf(const char* key) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.text ? m_ports.text(k) : k;
}

// Falls back to the key like textOf, in which case the count does not appear in the text either.
QString VarnelEdits::pluralOf(const char* key, qint64 count) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.plural ? m_ports.plural(k, count) : k;
}

// Fills in the numbers the confirm card and the outline depend on, one count after the other,
// writing straight into the shared edit. It must finish before editQuestion reads the edit. Apart
// from a vanished owner, a failure does not leave this method: it sets `countFailed`, and whatever
// was counted before it stays on the edit.
Future<void> VarnelEdits::countEditEffects(CollectionEditPtr edit)
{
    using namespace varnel_edits_local;
    const VarnelCollectionPorts& ports = m_ports.collections;
    // The lambda captures nothing and takes its ports and the edit by value. Parameters are kept
    // in the coroutine frame, whereas captures would live in the lambda object and `this` might be
    // gone after a suspension.
    auto counting = [](VarnelCollectionPorts ports, CollectionEditPtr edit) -> Future<void> {
        const QString uid = edit->collectionUid;
        if (!edit->removed.empty() && ports.countHolding) {
            QStringList removed;
            for (const SchemaFieldPtr& field : edit->removed)
                removed << field->uid();
            Future<std::map<QString, int>> holding = ports.countHolding(uid, removed);
            edit->valuesHeld = co_await holding;
        }
        // Holders are asked for one option at a time under the uid of the field before the change,
        // since the stored records still follow the old schema. The result is keyed by option uid
        // alone.
        if (ports.countHoldingOption) {
            for (const FieldChange& change : edit->changed) {
                for (const FieldSelectOption& option : change.removedOptions()) {
                    Future<int> holders = ports.countHoldingOption(uid, change.before()->uid(), option.uid);
                    edit->optionHolders[option.uid] = co_await holders;
                }
            }
        }
        // Works out how many records would have no value in the new primary field. With 40 records
        // of which 33 hold the field, `untitled` becomes 40 - 33 = 7. A primary field that this
        // same edit adds cannot be held by a record yet, so it is not asked about and all 40
        // count.
        if (edit->primaryUid && ports.countEntities) {
            Future<int> all = ports.countEntities(uid);
            const int total = co_await all;
            int held = 0;
            const bool isNew = std::any_of(edit->added.begin(), edit->added.end(),
                                           [&](const SchemaFieldPtr& f) { return f->uid() == *edit->primaryUid; });
            if (!isNew && ports.countHolding) {
                Future<std::map<QString, int>> holding = ports.countHolding(uid, QStringList{*edit->primaryUid});
                const std::map<QString, int> counts = co_await holding;
                // A field that no record holds may be missing from the map, which is read as zero.
                const auto it = counts.find(*edit->primaryUid);
                held = it == counts.end() ? 0 : it->second;
            }
            edit->untitled = total - held;
        }
        // Starts from zero so that an edit with nothing to refill, or a missing port, leads to a
        // card without the fill option.
        edit->refillCount = 0;
        if (edit->refillable() && ports.refillPending) {
            Future<int> pending = ports.refillPending(refillTargetOf(*edit));
            edit->refillCount = co_await pending;
        }
        if (ports.holdingMisfitFiles) {
            for (const FieldChange& change : edit->changed) {
                const auto before = std::dynamic_pointer_cast<const collection::FileSchemaField>(change.before());
                const auto after = std::dynamic_pointer_cast<const collection::FileSchemaField>(change.after());
                if (!before || !after)
                    continue;
                // Files can stop fitting in two ways: the field goes from several files to one, or
                // it takes a different file type. Changing to `other` does not count as a
                // different type here, and going from one file to several with the same type
                // leaves both flags false, so neither case costs a query.
                const bool fewer = before->multiple() && !after->multiple();
                const bool otherKind = after->fileType() != before->fileType() && after->fileType() != files::FileType::other;
                if (!fewer && !otherKind)
                    continue;
                Future<QSet<QString>> misfits = ports.holdingMisfitFiles(uid, after);
                // Stored under the uid of the field before the change, the same key trimEditFiles
                // looks up later.
                edit->misfits[before->uid()] = co_await misfits;
            }
        }
    };
    Future<void> counted = counting(ports, edit);
    try {
        // The owner-gone error has to be caught ahead of the catch-all below, because that handler
        // reads m_ports, which must not be touched once this object is gone.
        co_await guarded(this, counted);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        // The proposal goes on without full numbers. The flag lets the confirm card say that
        // values are deleted even though it cannot say how many.
        edit->countFailed = true;
        qCWarning(lcVarnel).noquote() << "VARNEL: Counting what a change of" << edit->collectionName
                                      << "touches failed:" << QString::fromStdString(errorText(std::current_exception()));
        if (m_ports.reportError)
            m_ports.reportError(std::current_exception());
    }
}

// Builds one confirm card for all edits of a call, so they are applied or discarded together. It
// expects countEditEffects to have run on each edit. The card ends in applyAll, in the files card
// when some records hold files that no longer fit, or in a discard.
VarnelQuestionPtr VarnelEdits::editQuestion(std::vector<CollectionEditPtr> edits, bool updateDrafts)
{
    using namespace varnel_edits_local;
    const QString names = namesOf(edits);
    int lost = 0;
    int toFill = 0;
    bool destructive = false;
    bool uncounted = false;
    // Sums over all edits, because the card has a single title and a single fill button: edits
    // losing 3 and 2 values ask about 5.
    for (const CollectionEditPtr& edit : edits) {
        lost += edit->valuesLost();
        toFill += edit->refillCount;
        destructive = destructive || edit->isDestructive();
        uncounted = uncounted || (edit->countFailed && edit->isDestructive());
    }
    auto question = std::make_shared<VarnelQuestion>();
    // A known loss takes precedence over a failed count. If one edit loses 4 values and the count
    // of another failed, the title speaks of 4.
    if (lost >= 1)
        question->title = pluralOf("varnel.collection.edit.confirm_destructive", lost).replace(QStringLiteral("{name}"), names);
    else if (uncounted)
        // The count failed: the change still deletes values, only how many is not known.
        question->title = textOf("varnel.collection.edit.confirm_destructive_uncounted").replace(QStringLiteral("{name}"), names);
    else
        question->title = textOf("varnel.collection.edit.confirm").replace(QStringLiteral("{}"), names);
    VarnelOption apply(textOf("varnel.collection.edit.apply"));
    // Exactly one option is primary: this one when there is nothing to fill, otherwise the fill
    // option added below.
    apply.primary = toFill == 0;
    apply.description = textOf("varnel.collection.edit.apply_does").replace(QStringLiteral("{}"), names);
    apply.destructive = destructive && toFill == 0;
    question->options.push_back(apply);
    if (toFill > 0) {
        VarnelOption fill(pluralOf("varnel.collection.edit.apply_and_fill", toFill));
        fill.primary = true;
        fill.description = textOf("varnel.collection.edit.apply_and_fill_does");
        fill.destructive = destructive;
        // The fill option has to be the second one, at index 1, because onReply recognises it by
        // that position alone.
        question->options.push_back(fill);
    }
    question->hint = textOf("varnel.collection.edit.hint");
    question->pointerText = textOf("varnel.question.pointer_change");
    question->canSkip = true;
    question->skipLabel = textOf("varnel.collection.edit.discard");
    question->skipDoes = textOf("varnel.collection.edit.discard_does").replace(QStringLiteral("{}"), names);

    // The card can outlive this object, so the reply handler holds a QPointer and tests it first.
    // The card itself is captured weakly: its own callbacks holding it strongly would form a cycle
    // that never frees it.
    QPointer<VarnelEdits> self(this);
    std::weak_ptr<VarnelQuestion> weak = question;
    question->onReply = [self, edits, names, updateDrafts, weak](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        if (const auto* picked = std::get_if<VarnelPicked>(&reply)) {
            // Index 0 only saves. Index 1 exists only when `toFill` is above zero, so a card
            // without the fill option cannot set this.
            const bool fill = picked->index == 1;
            QSet<QString> misfits;
            // Gathered as a set of records, so a record that shows up in more than one edit's set
            // counts once in the question about files.
            for (const CollectionEditPtr& edit : edits)
                misfits.unite(edit->misfitRecords());
            if (misfits.isEmpty()) {
                return afterWordsOf(self->applyAll(edits, updateDrafts, fill, false));
            }
            // Carries the choice made on this card, with or without filling, over to the files
            // card, which only adds whether to trim. Nothing is applied until that card calls
            // this.
            auto then = [self, edits, updateDrafts, fill](bool trim) -> Future<VarnelNext> {
                if (!self)
                    return Future<VarnelNext>::ready(VarnelDone{"The assistant is gone.", {}});
                return nextOf(self->applyAll(edits, updateDrafts, fill, trim));
            };
            // The confirm card is handed over as a strong pointer so that the files card can go
            // back to it.
            VarnelQuestionPtr files = self->filesQuestion(edits, static_cast<int>(misfits.size()), then, weak.lock());
            return Future<VarnelAfterWords>::ready(VarnelFollowUp{std::move(files), {}});
        }
        // Reached for a reply that is not a pick. Only the status changes, since nothing has been
        // written at this point; the notify lets views showing the edits follow.
        for (const CollectionEditPtr& edit : edits)
            edit->status = CollectionEditStatus::rejected;
        self->m_ports.notify();
        return Future<VarnelAfterWords>::ready(
            VarnelDone{"The user discarded these proposed changes to " + s(names) + ". Nothing was changed.", edits});
    };
    // Both labels are copied out now, so that the words handler needs no strong hold on the card.
    // `options.back()` is the fill option only when `toFill` is above zero, hence the test.
    const QString applyLabel = apply.label;
    const QString fillLabel = toFill > 0 ? question->options.back().label : QString();
    // Typed words neither apply nor discard anything. They are returned with a description of the
    // open proposal, so that the model can decide whether they mean an option, a different change
    // or something else. This handler does not use the VarnelEdits object and therefore has no
    // test for it.
    question->onWords = [edits, names, toFill, applyLabel, fillLabel, weak](const QString& words) -> Future<VarnelAfterWords> {
        VarnelHeard heard;
        heard.words = words;
        heard.about = QStringLiteral("the changes proposed to ") + names + QStringLiteral(", waiting to be applied");
        QStringList outlines;
        for (const CollectionEditPtr& edit : edits)
            outlines << edit->outline();
        heard.state = QStringLiteral("Nothing is changed yet. Proposed:\n") + outlines.join(QLatin1Char('\n'));
        // Spells out the difference between the two buttons, so that a plain "yes" is taken as
        // saving only and records are not filled without being asked for.
        if (toFill > 0)
            heard.state += QStringLiteral("\n\n\"") + fillLabel + QStringLiteral("\" also fills ") + QString::number(toFill)
                           + QStringLiteral(" records from the chats they came from; \"") + applyLabel
                           + QStringLiteral("\" only saves the changes: go on with `option` \"") + applyLabel
                           + QStringLiteral("\" unless they asked for the records to be filled.");
        heard.otherTools.emplace_back(
            VarnelTool::updateCollection,
            QStringLiteral("They want something more or different, here or in another collection (an entry in `edits` for "
                           "every collection it touches, with just what is new: it builds on what is proposed; only "
                           "`collection` for one that stays as it is)"));
        heard.showAgain = [weak]() -> Future<VarnelNext> {
            return Future<VarnelNext>::ready(VarnelFollowUp{weak.lock(), {}});
        };
        return Future<VarnelAfterWords>::ready(std::move(heard));
    };
    return question;
}

// Asks what to do with files that do not fit the changed fields. It decides nothing itself: a pick
// calls `then` with the trim choice, and skipping brings back `confirm`, from where the user can
// still discard everything.
VarnelQuestionPtr VarnelEdits::filesQuestion(std::vector<CollectionEditPtr> edits, int misfits,
                                                  std::function<Future<VarnelNext>(bool trim)> then,
                                                  VarnelQuestionPtr confirm)
{
    QStringList fieldNames;
    for (const CollectionEditPtr& edit : edits)
        fieldNames << edit->misfitFieldNames();
    const QString fields = fieldNames.join(QStringLiteral(", "));
    auto question = std::make_shared<VarnelQuestion>();
    question->title = pluralOf("varnel.collection.edit.files_question", misfits).replace(QStringLiteral("{fields}"), fields);
    VarnelOption trim(textOf("varnel.collection.edit.files_trim"));
    trim.description = textOf("varnel.collection.edit.files_trim_does");
    trim.destructive = true;
    VarnelOption keep(textOf("varnel.collection.edit.files_keep"));
    keep.description = textOf("varnel.collection.edit.files_keep_does");
    keep.primary = true;
    // The order is part of the contract with onReply below, where index 0 means trim and the other
    // option means keep.
    question->options = {trim, keep};
    question->pointerText = textOf("varnel.question.pointer_change");
    question->canSkip = true;
    question->skipLabel = textOf("varnel.collection.edit.files_back");
    question->skipDoes = textOf("varnel.collection.edit.files_back_does");
    // The confirm card holds no reference back, so this one may own it.
    question->onReply = [then, confirm](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (const auto* picked = std::get_if<VarnelPicked>(&reply)) {
            return varnel_edits_local::afterWordsOfNext(then(picked->index == 0));
        }
        // Going back is harmless to the collections because `then`, the one path to applying, has
        // not been called.
        return Future<VarnelAfterWords>::ready(VarnelFollowUp{confirm, {}});
    };
    std::weak_ptr<VarnelQuestion> weak = question;
    // Works like the words handler of the confirm card, but describes only the choice about files.
    // The card is again captured weakly to avoid a cycle with itself.
    question->onWords = [misfits, fields, weak](const QString& words) -> Future<VarnelAfterWords> {
        VarnelHeard heard;
        heard.words = words;
        heard.about = QStringLiteral("what happens to files on ") + QString::number(misfits) + QStringLiteral(" records that ")
                      + fields + QStringLiteral(" will no longer take, before the changes are applied");
        heard.state = QStringLiteral("Nothing is changed yet. \"Remove extra files\" keeps the first file that fits on each "
                                     "record; \"Keep current files\" leaves them as they are, and only new files follow "
                                     "the new setting.");
        heard.otherTools.emplace_back(VarnelTool::updateCollection,
                                      QStringLiteral("They want the change itself different, such as leaving the file "
                                                     "setting out"));
        heard.showAgain = [weak]() -> Future<VarnelNext> {
            return Future<VarnelNext>::ready(VarnelFollowUp{weak.lock(), {}});
        };
        return Future<VarnelAfterWords>::ready(std::move(heard));
    };
    return question;
}

// Applies the edits one after the other, then starts the fills, then writes the report the model
// reads as the result of the call. Filling waits until all edits have been tried, and the report
// is built from the status, error and trim result that applyEdit leaves on each edit.
Future<VarnelDone> VarnelEdits::applyAll(std::vector<CollectionEditPtr> edits, bool updateDrafts, bool fill,
                                              bool trimFiles)
{
    using namespace varnel_edits_local;
    // A conflict or a failed write is recorded on the edit and not thrown, so the edits after it
    // are still tried. Of three edits, the first and third can be saved while the second is
    // reported as not saved.
    for (const CollectionEditPtr& edit : edits) {
        Future<void> applying = applyEdit(edit, trimFiles);
        co_await guarded(this, applying);
    }
    std::vector<std::string> fills;
    for (const CollectionEditPtr& edit : edits) {
        // An edit that was not saved has no new fields or options to fill, whatever its count from
        // before says.
        if (edit->status != CollectionEditStatus::applied || edit->refillCount <= 0)
            continue;
        if (fill && m_ports.collections.fillRecords) {
            const ConversationPtr conversation = m_ports.conversation();
            const QString conversationId = conversation ? QString::fromStdString(conversation->id) : QString();
            Future<std::string> filling = m_ports.collections.fillRecords(refillTargetOf(*edit), conversationId);
            fills.push_back(co_await guarded(this, filling));
        } else {
            // Nothing is filled on this path, so the model is told what could be. The new name is
            // used when there is one, because the edit is already saved.
            std::string text = std::to_string(edit->refillCount) + " records of "
                               + s(edit->rename.value_or(edit->collectionName))
                               + " came from chats before these changes and could have "
                               + s(edit->fillNames().join(QStringLiteral(", "))) + " filled.";
            // Tool names are mentioned only when both tools are on offer, so the model is not told
            // to call something it does not have.
            if (varnelOffers(m_ports.offered(), {VarnelTool::suggestNext, VarnelTool::fillRecords}))
                text += " Offer to fill them with " + wireName(VarnelTool::suggestNext) + ", naming how many records; call "
                        + wireName(VarnelTool::fillRecords) + " with those fields only when they say so.";
            fills.push_back(std::move(text));
        }
    }
    QSet<QString> misfits;
    std::optional<QString> trimError;
    bool anyApplied = false;
    // Only saved edits count here, as the files of a failed one are untouched and still follow the
    // old setting. The first trim error is kept and later ones are not reported.
    for (const CollectionEditPtr& edit : edits) {
        if (edit->status == CollectionEditStatus::applied) {
            misfits.unite(edit->misfitRecords());
            anyApplied = true;
            if (!trimError)
                trimError = edit->trimError;
        }
    }
    // The paragraphs go from what was saved, through files and fills, to the follow-up on drafts,
    // so an instruction to the model comes after the facts it rests on.
    std::vector<std::string> paragraphs;
    for (const CollectionEditPtr& edit : edits) {
        if (edit->status == CollectionEditStatus::applied)
            paragraphs.push_back("The user applied these changes to " + s(edit->collectionName) + ", and they are saved:\n"
                                 + s(edit->outline()));
        else
            paragraphs.push_back("The changes to " + s(edit->collectionName) + " were not saved: "
                                 + s(edit->error.value_or(QStringLiteral("something went wrong"))) + " If the user still "
                                 + "wants them, read the collection again with " + wireName(VarnelTool::inspectCollection)
                                 + " and propose them again.");
    }
    if (!misfits.isEmpty()) {
        const std::string m = std::to_string(misfits.size());
        // The choice to keep files is tested first, since without trimming there can be no trim
        // error to report. A failed trim is worded as partly done because other fields or records
        // may already have been trimmed.
        if (!trimFiles)
            paragraphs.push_back("The user chose to let " + m + " records keep files the changed file fields no longer "
                                 "take; only new files follow the new setting.");
        else if (trimError)
            paragraphs.push_back("The user chose to remove the files the changed file fields no longer take from " + m
                                 + " records, but removing them failed (" + s(*trimError)
                                 + "). Some of those records may still hold them.");
        else
            paragraphs.push_back("On " + m + " records, files the changed file fields no longer take were removed, "
                                 "keeping the first one that fits.");
    }
    paragraphs.insert(paragraphs.end(), fills.begin(), fills.end());
    // Drafts can only take the new options once a change has been saved, so the instruction is
    // left out when every edit failed.
    if (updateDrafts && anyApplied && varnelOffers(m_ports.offered(), {VarnelTool::draftRecords}))
        paragraphs.push_back("Now set each new option on the drafts the first pass listed for it, with "
                             + wireName(VarnelTool::draftRecords) + " `updates`, and say in a line how many drafts have it.");
    std::string text;
    for (const std::string& paragraph : paragraphs)
        text += (text.empty() ? "" : "\n\n") + paragraph;
    co_return VarnelDone{std::move(text), edits};
}

// Checks one edit against the collection as it is now, writes it, and then runs the follow-ups
// that make sense only for a saved change. The outcome is left in `status` and `error`; a vanished
// owner is the one failure of the write that is thrown on.
Future<void> VarnelEdits::applyEdit(CollectionEditPtr edit, bool trimFiles)
{
    using namespace varnel_edits_local;
    // The status is set and announced before the write so that views can show it as running.
    // Clearing `error` keeps a message from an earlier attempt out of this one's report.
    edit->status = CollectionEditStatus::applying;
    edit->error.reset();
    m_ports.notify();
    const VarnelCollectionPorts& ports = m_ports.collections;
    // Looked up here because the coroutine below deliberately has no `this` and gets the text as a
    // parameter.
    const QString conflictText = textOf("varnel.collection.edit.changed_since");
    auto writing = [](VarnelCollectionPorts ports, CollectionEditPtr edit, QString conflictText) -> Future<void> {
        // Reads the collections anew instead of relying on what the proposal saw, as the user may
        // have answered the card much later. The vector stays in the coroutine frame, which keeps
        // `current` valid up to the write. Without the port the list is empty and the edit ends as
        // a conflict.
        const std::vector<Collection> collections = ports.types ? ports.types() : std::vector<Collection>{};
        const auto current = std::find_if(collections.begin(), collections.end(),
                                          [&](const Collection& c) { return c.uid() == edit->collectionUid; });
        if (current == collections.end())
            throw EditConflict(conflictText.toStdString());
        // Each check looks only at what the edit itself touches. If someone reworded the rule
        // meanwhile, an edit that just adds a field still goes through, while one that replaces
        // the rule is refused. The current text is trimmed before it is compared with
        // `ruleBefore`.
        if (edit->rule && current->description().trimmed() != edit->ruleBefore)
            throw EditConflict(conflictText.toStdString());
        // A rename is refused when the collection has been renamed since, or when another
        // collection now has the wanted name. The collection's own uid is skipped, so its own name
        // never counts as taken.
        if (edit->rename) {
            bool taken = current->name() != edit->collectionName;
            for (const Collection& other : collections)
                taken = taken || (other.uid() != edit->collectionUid && sameText(other.name(), *edit->rename));
            if (taken)
                throw EditConflict(conflictText.toStdString());
        }
        if (edit->primaryUid && current->primaryFieldUid() != edit->primaryBefore)
            throw EditConflict(conflictText.toStdString());
        const std::vector<SchemaFieldPtr>& fields = current->fields();
        // A field to be removed must still exist and be unchanged. Otherwise the user would be
        // deleting something other than what the card showed.
        for (const SchemaFieldPtr& removed : edit->removed) {
            const auto at = findUid(fields, removed->uid());
            if (at == fields.end() || !sameStored(*at, removed))
                throw EditConflict(conflictText.toStdString());
        }
        // Compared with the state before the change, because the new version replaces the whole
        // field and would silently overwrite an edit made in between.
        for (const FieldChange& change : edit->changed) {
            const auto at = findUid(fields, change.before()->uid());
            if (at == fields.end() || !sameStored(*at, change.before()))
                throw EditConflict(conflictText.toStdString());
        }
        // Lays out the fields as they will be after the write, to check their names. With fields
        // A, B, C, removing B, changing C to C2 and adding D gives A, C2, D. It starts from the
        // current fields, so one that was added elsewhere since the proposal is included in the
        // check.
        std::vector<SchemaFieldPtr> result;
        QStringList removedUids;
        for (const SchemaFieldPtr& removed : edit->removed)
            removedUids << removed->uid();
        for (const SchemaFieldPtr& field : fields) {
            if (removedUids.contains(field->uid()))
                continue;
            const auto change = std::find_if(edit->changed.begin(), edit->changed.end(),
                                             [&](const FieldChange& c) { return c.before()->uid() == field->uid(); });
            result.push_back(change == edit->changed.end() ? field : change->after());
        }
        result.insert(result.end(), edit->added.begin(), edit->added.end());
        // Names must be unique regardless of case. This catches a field "Status" added elsewhere
        // while the proposal adds "status", which the uid checks above cannot see.
        QSet<QString> names;
        for (const SchemaFieldPtr& field : result) {
            if (names.contains(field->name().toLower()))
                throw EditConflict(conflictText.toStdString());
            names.insert(field->name().toLower());
        }
        // Only the parts the edit touches are set. The copy is made from the current collection,
        // so the rest keeps its present value and not the one from the time of the proposal.
        Collection::Changes changes;
        if (edit->rename)
            changes.name = *edit->rename;
        if (edit->rule)
            changes.description = *edit->rule;
        if (edit->primaryUid)
            changes.primaryField = std::optional<QString>(*edit->primaryUid);
        std::vector<SchemaFieldPtr> after;
        for (const FieldChange& change : edit->changed)
            after.push_back(change.after());
        // This is not an EditConflict, so it lands in the catch-all below: the edit fails without
        // an `error` text and applyAll reports its general wording.
        if (!ports.updateCollectionSchema)
            throw StateError("Collections cannot be changed here");
        Future<Collection> written =
            ports.updateCollectionSchema(current->copyWith(changes), edit->added, removedUids, std::move(after));
        co_await written;
    };
    Future<void> written = writing(ports, edit, conflictText);
    // Two separate facts are tracked, because the change can be saved on the backend while the
    // local copy is behind. That case must go on as a success, with an extra refresh.
    bool saved = false;
    bool localStale = false;
    try {
        co_await guarded(this, written);
        saved = true;
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (const EditConflict& conflict) {
        // The conflict text is stored on the edit because it is meant for the user; applyAll also
        // puts it in its report.
        edit->status = CollectionEditStatus::failed;
        edit->error = QString::fromStdString(conflict.what());
        qCWarning(lcVarnel).noquote() << "VARNEL: The change of" << edit->collectionName << "was not applied:" << *edit->error;
    } catch (const collection::SchemaSavedRemotelyError& error) {
        // The backend holds the change; only this device's copy is behind.
        saved = true;
        localStale = true;
        qCWarning(lcVarnel).noquote() << "VARNEL: The change of" << edit->collectionName
                                      << "is saved, but this device's copy could not be written:" << error.what();
    } catch (...) {
        // `error` stays empty on purpose of the fallback text in applyAll; the details go to the
        // log and to the error port. Not throwing here lets applyAll continue with the next edit.
        edit->status = CollectionEditStatus::failed;
        qCWarning(lcVarnel).noquote() << "VARNEL: Applying the change of" << edit->collectionName
                                      << "failed:" << QString::fromStdString(errorText(std::current_exception()));
        if (m_ports.reportError)
            m_ports.reportError(std::current_exception());
    }
    if (saved) {
        edit->status = CollectionEditStatus::applied;
        // A failed refresh is only logged. The status stays applied, since the backend already has
        // the change.
        if (localStale && ports.refreshCollection) {
            Future<void> refreshing = ports.refreshCollection(edit->collectionUid);
            try {
                co_await guarded(this, refreshing);
                qCInfo(lcVarnel).noquote() << "VARNEL: Read" << edit->collectionName << "again from the server";
            } catch (const async::OwnerGoneError&) {
                throw;
            } catch (...) {
                qCWarning(lcVarnel).noquote() << "VARNEL: Reading" << edit->collectionName << "again failed:"
                                              << QString::fromStdString(errorText(std::current_exception()));
            }
        }
        // Trimming follows the save, so files are not removed for a change that then fails. It is
        // awaited because applyAll reads `trimError` right after this method returns.
        if (trimFiles) {
            Future<void> trimming = trimEditFiles(edit);
            co_await guarded(this, trimming);
        }
        // The new fields are passed on for a later fill offer, detached so that the user's answer
        // does not wait for it. Sorting gives the blank fields a stable order that does not depend
        // on the container they come from.
        if (edit->refillable() && ports.addFillFields) {
            QStringList blank;
            for (const QString& uid : edit->fillBlank())
                blank << uid;
            QStringList options;
            for (const auto& [uid, stale] : edit->fillStale())
                options << uid;
            blank.sort();
            async::detach(ports.addFillFields(edit->collectionUid, blank, options), "VARNEL: add fields to the fill offer");
        }
    }
    // Announces the final status, whether applied or failed, as the counterpart to the notify at
    // the start.
    m_ports.notify();
}

// Removes files that no longer fit, field by field, from the records found by countEditEffects.
// Records that changed after that count are not looked up again. An error in one field does not
// stop the others.
Future<void> VarnelEdits::trimEditFiles(CollectionEditPtr edit)
{
    if (!m_ports.collections.trimFiles)
        co_return;
    for (const FieldChange& change : edit->changed) {
        const auto found = edit->misfits.find(change.before()->uid());
        const auto field = std::dynamic_pointer_cast<const collection::FileSchemaField>(change.after());
        // Skips changes for which no records were found and changes whose new version is not a
        // file field, as there is nothing to trim by.
        if (found == edit->misfits.end() || found->second.isEmpty() || !field)
            continue;
        Future<void> trimming = m_ports.collections.trimFiles(field, found->second);
        try {
            co_await guarded(this, trimming);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            const QString why = QString::fromStdString(errorText(std::current_exception()));
            qCWarning(lcVarnel).noquote() << "VARNEL: Trimming the files of" << field->name() << "failed:" << why;
            // Only the first reason is kept for the report; later ones still reach the log and the
            // error port.
            if (!edit->trimError)
                edit->trimError = why;
            if (m_ports.reportError)
                m_ports.reportError(std::current_exception());
        }
    }
}

// A choice the user made wins over the defaults. Without one, an edit is open when it belongs to
// the latest plan or is the one currently held for its collection, so a proposal closes by itself
// once a newer one replaces it. The comparison is by address: an equal copy of a held edit does
// not count as held.
bool VarnelEdits::isEditExpanded(const CollectionEdit& edit, bool ofLatestPlan) const
{
    if (const auto stored = m_editExpanded.find(edit.id); stored != m_editExpanded.end())
        return stored->second;
    if (ofLatestPlan)
        return true;
    for (const auto& [uid, held] : m_edits) {
        if (held.get() == &edit)
            return true;
    }
    return false;
}

void VarnelEdits::toggleEdit(const CollectionEdit& edit, bool ofLatestPlan)
{
    // Stores the opposite of what is shown now, defaults included. The first toggle of an edit
    // that is open by default therefore closes it, and it stays closed from then on.
    m_editExpanded[edit.id] = !isEditExpanded(edit, ofLatestPlan);
    m_ports.notify();
}

// Turns the model's arguments into edits, counts their effects and shows one card. All entries
// have to be valid before any is proposed, so an error leaves the held edits and the screen as
// they were. The parameters are taken by value because they are needed after the awaits.
Future<ToolAnswer> VarnelEdits::updateCollectionCall(std::string callId, Json args, ConversationPtr conversation)
{
    using namespace varnel_edits_local;
    // A missing `edits` and one that is not an array are both treated as empty and get the same
    // message.
    const Json edits = args.contains("edits") && args["edits"].is_array() ? args["edits"] : Json::array();
    if (edits.empty())
        throw ToolValidationException({"`edits` is empty. Give one entry for each collection to change."});
    std::vector<std::string> problems;
    std::vector<CollectionEditPtr> built;
    QSet<QString> seen;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Json& entry = edits[i];
        const std::string at = "`edits[" + std::to_string(i) + "]`";
        if (!entry.is_object()) {
            problems.push_back(at + " must be an object.");
            continue;
        }
        const QString name = varnelTextAt(entry, "collection");
        const std::string label = name.isEmpty() ? at : s(name);
        // Names are compared in lower case, so "Deals" and "deals" count as one collection. Two
        // entries would each be built from the same stored state and could contradict each other.
        // An empty name is not a duplicate here; such entries go on to buildEdit.
        if (!name.isEmpty() && seen.contains(name.toLower())) {
            problems.push_back(s(name) + ": appears more than once in `edits`. Put everything for a collection in one "
                                         "entry.");
            continue;
        }
        seen.insert(name.toLower());
        // Problems are collected over all entries, so the model can repair everything in one new
        // call. With a single entry the messages stand alone; with several, each gets the
        // collection's name or a position such as `edits[1]` in front.
        try {
            built.push_back(buildEdit(entry));
        } catch (const ToolValidationException& failed) {
            for (const std::string& problem : failed.errors())
                problems.push_back(edits.size() > 1 ? label + ": " + problem : problem);
        }
    }
    if (!problems.empty()) {
        problems.emplace_back("Nothing was proposed. Fix every problem above and call again with all of the "
                              "collections, or tell the user what you cannot do.");
        throw ToolValidationException(std::move(problems));
    }
    m_ports.setProgress(textOf("varnel.progress.updating_collection").replace(QStringLiteral("{collection}"), namesOf(built)));
    m_ports.notify();
    // Counting comes before the question because its title, its fill option and the files card are
    // built from these numbers.
    for (const CollectionEditPtr& edit : built) {
        Future<void> counting = countEditEffects(edit);
        co_await guarded(this, counting);
    }
    m_ports.setProgress(std::nullopt);
    bool updateDrafts = args.contains("then_update_drafts") && args["then_update_drafts"].is_boolean()
                        && args["then_update_drafts"].get<bool>();
    for (const CollectionEditPtr& edit : built) {
        // A collection holds one current edit. An earlier one that is still waiting is marked as
        // replaced, while one already applied, rejected or failed keeps its outcome. For a
        // collection without an edit the lookup creates a null entry, hence the test of `held`.
        auto& held = m_edits[edit->collectionUid];
        if (held && held->status == CollectionEditStatus::proposed)
            held->status = CollectionEditStatus::changesRequested;
        held = edit;
        // Called on its own line for each edit. Inside the `||` it would be skipped as soon as
        // `updateDrafts` is true, and the notes of the remaining collections would not be taken.
        const bool unlisted = m_ports.takeUnlistedNoted(edit->collectionUid);
        updateDrafts = updateDrafts || unlisted;
    }
    m_ports.settleHeardAbout(VarnelTool::updateCollection);
    VarnelQuestionPtr question = editQuestion(built, updateDrafts);
    co_return ToolAnswer{m_ports.ask(callId, std::move(question), conversation), built};

}

// Describes the tool to the model and forwards its calls to updateCollectionCall. The tool may be
// kept longer than this object, so the callback goes through a QPointer and answers with a plain
// sentence when the object is gone.
DorvikLlmTool VarnelEdits::updateCollectionTool()
{
    using namespace varnel_edits_local;
    using utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"edits", JsonSchema::array(editSchema(false), JsonSchema::ArrayFields()
                                                           .withDescription("One entry per collection to change.")
                                                           .withRequired())},
        {"then_update_drafts",
         JsonSchema(JsonParameterType::Boolean,
                    JsonSchema::Fields().withDescription("Optional. True when drafts of the first pass wait for the new "
                                                         "options, so they are set once the change is applied."))},
    };
    options.repairArguments = varnelRepairPlan;
    QPointer<VarnelEdits> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::updateCollection),
        "Propose changes to collections that already exist: rename one, edit its extraction rule, add, remove or change "
        "fields and options, or choose another primary field. Call inspect_collection on each first. Nothing is saved "
        "until the user applies it on the card this shows; their answer comes back as this call's result.",
        [self](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
               const ConversationPtr& conversation) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            // Missing arguments become an empty object, which then fails with the ordinary message
            // about empty `edits`.
            return self->updateCollectionCall(callId, arguments.value_or(Json::object()), conversation);
        },
        std::move(options));
}

// Writes a collection as plain text for the model: name, rule, then one line per field. A unique
// date field could read "- Due (date only) [unique] — Payment day", and a field with choices ends
// in "Options: New, Won." The field names are printed unchanged.
std::string varnelInspectText(const collection::Collection& collection)
{
    QStringList lines{collection.name(), QString(), QStringLiteral("Extraction rule:"), collection.description(), QString(),
                      QStringLiteral("Fields:")};
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        QString type = collection::storedValue(field->type());
        // Date fields replace the stored type name with words, so the model can tell whether a
        // time of day is kept.
        if (const auto* date = dynamic_cast<const collection::DateSchemaField*>(field.get()))
            type = date->dateType() == collection::DateType::date ? QStringLiteral("date only") : QStringLiteral("date and time");
        QString line = QStringLiteral("- ") + field->name() + QStringLiteral(" (") + type + QStringLiteral(")");
        if (collection.primaryFieldUid() == field->uid())
            line += QStringLiteral(" [primary]");
        if (field->unique())
            line += QStringLiteral(" [unique]");
        if (field->description() && !field->description()->isEmpty())
            line += QStringLiteral(" — ") + *field->description();
        if (const auto* options = dynamic_cast<const collection::OptionsSchemaField*>(field.get());
            options && !options->options().empty()) {
            QStringList labels;
            for (const collection::FieldSelectOption& option : options->options())
                labels << option.label;
            line += QStringLiteral(" Options: ") + labels.join(QStringLiteral(", ")) + QStringLiteral(".");
        }
        lines << line;
    }
    lines << QStringLiteral("Every record also has a Created time and an Updated time, which search_records can filter on.");
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Answers with the text from varnelInspectText and notes the collection as inspected. It does not
// change a collection. Like the update tool, it guards against outliving this object.
DorvikLlmTool VarnelEdits::inspectCollectionTool()
{
    using namespace varnel_edits_local;
    using utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collection", JsonSchema(JsonParameterType::String,
                                  JsonSchema::Fields().withDescription("The exact name of the collection to inspect.").withRequired())},
    };
    QPointer<VarnelEdits> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::inspectCollection),
        "Read the full schema of an existing collection: every field with its type and description. Use this before "
        "answering questions about how something is tracked, and before designing anything that overlaps an existing "
        "collection.",
        [self](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
               const ConversationPtr&) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            // The iterator is valid only when the arguments are an object. The condition that
            // follows repeats that test before comparing it, so the default iterator is never
            // compared or read. A missing or non-string name becomes empty.
            const auto given = arguments && arguments->is_object() ? arguments->find("collection") : Json::const_iterator();
            const QString wanted = arguments && arguments->is_object() && given != arguments->end() && given->is_string()
                                       ? QString::fromStdString(given->get<std::string>())
                                       : QString();
            const std::vector<Collection> collections =
                self->m_ports.collections.types ? self->m_ports.collections.types() : std::vector<Collection>{};
            // The name exactly as written: unlike the tools that only point at a collection,
            // this one answers about the collection the model means to change.
            for (const Collection& c : collections) {
                if (c.name() != wanted)
                    continue;
                if (preview) {
                    const QString progress = self->m_ports.text ? self->m_ports.text(QStringLiteral("varnel.progress.reading_collection"))
                                                                : QStringLiteral("varnel.progress.reading_collection");
                    preview(s(QString(progress).replace(QStringLiteral("{collection}"), c.name())), std::nullopt);
                }
                // Noted by uid, which a rename does not change, and only after a match, so a
                // misspelt name does not mark anything as inspected.
                self->m_ports.noteInspected(c.uid());
                return Future<ToolAnswer>::ready(ToolAnswer{varnelInspectText(c), {}});
            }
            // The message lists the existing names, which lets the model correct a wrong spelling
            // or case without another lookup.
            return Future<ToolAnswer>::failed(std::make_exception_ptr(ToolValidationException(
                {"Collection `" + s(wanted) + "` does not exist. Existing collections: " + s(self->m_ports.collectionNamesLine())})));
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
