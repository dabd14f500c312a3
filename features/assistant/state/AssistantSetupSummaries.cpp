/*
 * Turns a set-up step into display text: one folded summary line, or one detail line per
 * collection. Both entry points build a short-lived Lines over the step's set-up and walk the
 * step's parts, so those decide which phrases appear and in which order. The summary compares the
 * collections, using a shared phrase where they agree and naming them where they differ, while the
 * details take each collection by itself. The wording comes from the text table passed in, and the
 * set-up is only read.
 */
#include "features/assistant/state/AssistantSetupSummaries.h"

#include "core/utils/TextFormat.h"
#include "features/autopilot/state/AutopilotChoices.h"
#include "services/dorvik/varnel/VarnelDesignTexts.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::assistant {
namespace assistant_setup_summaries_local {

using dorvik::varnel::VarnelSetup;
using dorvik::varnel::VarnelSetupPart;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

// Also used inside chatsLabel, so a rule and its picks read as two more entries of the same flat
// line.
const QString kDot = QStringLiteral(" · ");

//! \a pattern with its "{}" filled by \a args in order.
QString filled(QString pattern, const QStringList& args)
{
    // The search resumes after the inserted text, so a "{}" inside a collection or chat name is
    // not taken for a placeholder: "{} and {}" with "a{}" and "b" gives "a{} and b". Surplus
    // arguments are dropped and surplus placeholders stay as they are.
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = pattern.indexOf(QStringLiteral("{}"), from);
        if (at < 0)
            break;
        pattern.replace(at, 2, arg);
        from = at + arg.size();
    }
    return pattern;
}

//! The texts of the set-up's lines.
class Lines
{
public:
    // Keeps references to the set-up and the texts, so both must outlive the object; the callers
    // below use it as a local only. The two callbacks hold their own copy of the texts instead.
    Lines(const VarnelSetup& setup, const AssistantTexts& texts)
        : m_setup(setup), m_texts(texts),
          m_choices(autopilot::AutopilotChoices::Texts{
              [texts](QString key, QStringList args) { return filled(texts.t(key), args); },
              [texts](QString key, int count) { return filled(texts.p(key, count), {QString::number(count)}); }})
    {
    }

    QString t(const char* key, const QStringList& args = {}) const
    {
        return filled(m_texts.t(QString::fromLatin1(key)), args);
    }
    QString p(const char* key, int count) const
    {
        // The count is used twice: it selects the plural form, then fills the placeholder in it.
        return filled(m_texts.p(QString::fromLatin1(key), count), {QString::number(count)});
    }
    QString join(const QStringList& names) const { return varnelSetupJoin(names, m_texts); }

    QString every() const { return varnelEvery(m_setup.agent.cadence(), m_texts); }

    collection::MediaPolicy policyOf(const collection::Collection& collection) const
    {
        return varnelEffectiveMedia(m_setup, collection);
    }

    QStringList filesOn(const collection::MediaPolicy& policy) const { return varnelFilesOn(policy, m_texts); }

    // The rule's label, followed by the picks only for the two rules that depend on a list of
    // rooms.
    QString chatsLabel(const ExtractionWatch& watch) const
    {
        QStringList parts{m_choices.rule(watch.rule())};
        if (watch.rule() == ExtractionWatchRule::selected || watch.rule() == ExtractionWatchRule::except)
            parts << m_choices.picks(watch);
        return parts.join(kDot);
    }

    // The chats of a watch as a phrase to put inside a summary sentence. A single picked chat
    // appears by name if the set-up knows a non-empty one; otherwise the count is given, as it is
    // for two or more.
    QString where(const ExtractionWatch& watch) const
    {
        const int count = static_cast<int>(watch.roomIds().size());
        switch (watch.rule()) {
        case ExtractionWatchRule::selected:
            if (count == 1) {
                const auto name = m_setup.names.find(watch.roomIds().front());
                if (name != m_setup.names.end() && !name->second.isEmpty())
                    return name->second;
            }
            return p("varnel.setup.where_picked", count);
        case ExtractionWatchRule::except:
            return p("varnel.setup.where_except", count);
        case ExtractionWatchRule::all:
            return t("varnel.setup.where_all");
        case ExtractionWatchRule::groups:
            return t("varnel.setup.where_groups");
        case ExtractionWatchRule::individuals:
            return t("varnel.setup.where_direct");
        }
        // Reached only by a rule value outside the enumerators handled above.
        return t("varnel.setup.where_all");
    }

    QString keepSummary() const
    {
        QStringList kept;
        for (const collection::Collection& c : m_setup.collections) {
            if (m_setup.keeps(c.uid()))
                kept << c.name();
        }
        // With nothing kept, the phrase counts the set-up's collections instead of naming them.
        if (kept.isEmpty())
            return p("varnel.setup.summary_no_keep", static_cast<int>(m_setup.collections.size()));
        // The cadence phrase lands inside a sentence here, hence the lower case.
        return t("varnel.setup.summary_keep", {join(kept), every().toLower()});
    }

    // Tries the phrases from special to general: every collection starts from records, every one
    // reads the same chats in the same way, and finally just the collections' names.
    QString chatsSummary() const
    {
        const auto& collections = m_setup.collections;
        // Must come first: all_of is true for an empty list, and front() below needs an element.
        if (collections.empty())
            return t("varnel.setup.summary_chats_for", {QString()});
        const bool allFromRecords = std::all_of(collections.begin(), collections.end(), [this](const auto& c) {
            return m_setup.origins.count(c.uid()) > 0;
        });
        if (allFromRecords)
            return t("varnel.setup.summary_from_records", {join(varnelSourceNames(m_setup))});
        // The first collection is the yardstick; the others are alike if rule, catch-up and rooms
        // equal its own.
        const ExtractionWatch& reference = m_setup.watchOf(collections.front().uid());
        // Compared as sets, so the order in which chats were picked doesn't matter: rooms a, b and
        // rooms b, a count as alike.
        const QSet<QString> referenceRooms(reference.roomIds().begin(), reference.roomIds().end());
        const bool alike = std::all_of(collections.begin(), collections.end(), [&](const auto& c) {
            const ExtractionWatch& watch = m_setup.watchOf(c.uid());
            return watch.rule() == reference.rule() && watch.catchUp() == reference.catchUp()
                   && QSet<QString>(watch.roomIds().begin(), watch.roomIds().end()) == referenceRooms;
        });
        const bool anyFromRecords = std::any_of(collections.begin(), collections.end(), [this](const auto& c) {
            return m_setup.origins.count(c.uid()) > 0;
        });
        // One collection that starts from records is enough to rule out the shared sentence, even
        // if the watches are equal, since it would describe that collection by its chats.
        if (alike && !anyFromRecords) {
            const QString where = this->where(reference);
            // A catch-up of 0 has its own sentence, without a message count.
            if (reference.catchUp() != 0)
                return t("varnel.setup.summary_chats", {QString::number(reference.catchUp()), where});
            return t("varnel.setup.summary_chats_new", {where});
        }
        QStringList names;
        for (const collection::Collection& c : collections)
            names << c.name();
        return t("varnel.setup.summary_chats_for", {join(names)});
    }

    // Names the file kinds if every collection has the same policy, else the collections that read
    // files at all.
    QString filesSummary() const
    {
        QStringList reading;
        QList<collection::MediaPolicy> policies;
        for (const collection::Collection& c : m_setup.collections) {
            const collection::MediaPolicy policy = policyOf(c);
            policies << policy;
            if (policy.image || policy.audio || policy.pdf)
                reading << c.name();
        }
        if (reading.isEmpty())
            return t("varnel.setup.summary_no_files");
        // Collections that read no files count too: if one reads photos and another nothing, the
        // policies differ and the line names only the first. front() is valid because a non-empty
        // reading list means at least one policy was stored.
        const bool common = std::all_of(policies.begin(), policies.end(),
                                        [&](const collection::MediaPolicy& policy) { return policy == policies.front(); });
        if (!common)
            return t("varnel.setup.summary_files_for", {join(reading)});
        QStringList kinds;
        for (const QString& kind : filesOn(policies.front()))
            kinds << kind.toLower();
        return t("varnel.setup.summary_files", {join(kinds)});
    }

    // The entries one part adds to a collection's detail line. A collection that isn't kept gets a
    // single entry, as cadence and acceptance would say nothing about it.
    QStringList choices(const collection::Collection& c, VarnelSetupPart part) const
    {
        const ExtractionWatch& watch = m_setup.watchOf(c.uid());
        switch (part) {
        case VarnelSetupPart::keeping:
            if (!m_setup.keeps(c.uid()))
                return {t("varnel.setup.not_kept")};
            return {every(), t(watch.autoAccept() ? "varnel.setup.add_auto" : "varnel.setup.check_first")};
        case VarnelSetupPart::chats:
            // For a collection that starts from records, the source's name comes first and the
            // catch-up is left out.
            if (const auto origin = m_setup.origins.find(c.uid()); origin != m_setup.origins.end())
                return {t("varnel.setup.from_records", {origin->second.name()}), chatsLabel(watch)};
            return {chatsLabel(watch), m_choices.catchUp(watch.catchUp())};
        case VarnelSetupPart::reading: {
            const QStringList kinds = filesOn(policyOf(c));
            return kinds.isEmpty() ? QStringList{t("varnel.setup.no_files")} : kinds;
        }
        }
        return {};
    }

private:
    const VarnelSetup& m_setup;
    const AssistantTexts& m_texts;
    autopilot::AutopilotChoices m_choices;
};

} // namespace assistant_setup_summaries_local

QString varnelSetupJoin(const QStringList& names, const AssistantTexts& texts)
{
    return dorvik::varnel::varnelJoin(names, texts.t(QStringLiteral("varnel.collection.plan.list_separator")),
                                      texts.t(QStringLiteral("varnel.collection.plan.list_last_separator")));
}

QString varnelEvery(extraction::ExtractionCadence cadence, const AssistantTexts& texts)
{
    // Whole hours, the remainder dropped: 360 minutes give 6, which selects the plural form and
    // fills it.
    const int hours = extraction::cadenceMinutes(cadence) / 60;
    return utils::TextFormat::fillPlaceholders(texts.p(QStringLiteral("varnel.setup.every"), hours), {QString::number(hours)}, {});
}

// The set-up's entry replaces the collection's policy as a whole; the two are not merged. If the
// entry has only pdf on, audio is off even where the collection itself reads it.
collection::MediaPolicy varnelEffectiveMedia(const dorvik::varnel::VarnelSetup& setup, const collection::Collection& collection)
{
    const auto found = setup.media.find(collection.uid());
    return found != setup.media.end() ? found->second : collection.media();
}

QStringList varnelFilesOn(const collection::MediaPolicy& policy, const AssistantTexts& texts)
{
    QStringList kinds;
    if (policy.audio)
        kinds << texts.t(QStringLiteral("varnel.setup.voice_notes"));
    if (policy.image)
        kinds << texts.t(QStringLiteral("varnel.setup.photos"));
    if (policy.pdf)
        kinds << texts.t(QStringLiteral("varnel.setup.documents"));
    return kinds;
}

QStringList varnelSourceNames(const dorvik::varnel::VarnelSetup& setup)
{
    QStringList sources;
    for (const collection::Collection& c : setup.collections) {
        const auto origin = setup.origins.find(c.uid());
        // Duplicates are found by name, so two sources that share a name are listed once.
        if (origin != setup.origins.end() && !sources.contains(origin->second.name()))
            sources << origin->second.name();
    }
    return sources;
}

QString varnelSetupSummary(const dorvik::varnel::VarnelSetupStep& step, const AssistantTexts& texts)
{
    using namespace assistant_setup_summaries_local;
    // A step without a set-up gives an empty line; the details likewise give an empty list.
    if (!step.setup)
        return QString();
    const Lines lines(*step.setup, texts);
    QStringList parts;
    for (const VarnelSetupPart part : step.parts) {
        switch (part) {
        case VarnelSetupPart::keeping:
            parts << lines.keepSummary();
            break;
        case VarnelSetupPart::chats:
            parts << lines.chatsSummary();
            break;
        case VarnelSetupPart::reading:
            parts << lines.filesSummary();
            break;
        }
    }
    return parts.join(kDot);
}

QStringList varnelSetupDetails(const dorvik::varnel::VarnelSetupStep& step, const AssistantTexts& texts)
{
    using namespace assistant_setup_summaries_local;
    if (!step.setup)
        return {};
    const Lines lines(*step.setup, texts);
    QStringList out;
    for (const collection::Collection& c : step.setup->collections) {
        // The name leads, then each part appends its entries, so a line's length varies with the
        // parts and choices.
        QStringList line{c.name()};
        for (const VarnelSetupPart part : step.parts)
            line << lines.choices(c, part);
        out << line.join(kDot);
    }
    return out;
}

} // namespace pellum::assistant
