/*
 * Prepares what a record card draws: its cover, its field pieces and its badge. The cover comes
 * from a file of the record, as a picture address or else a glyph. The pieces follow the order of
 * the field items given and leave out empty values, so a card has no blank lines. galleryFields
 * makes such a list of items from the visible column keys.
 */
#include "features/collection/views/RecordCard.h"

#include "core/logging/LogCategories.h"
#include "features/collection/extensions/RecordDisplay.h"
#include "features/collection/field_editors/FileIcon.h"
#include "features/collection/field_editors/FileOpening.h"
#include "features/collection/field_editors/SystemFieldText.h"
#include "features/collection/models/CollectionRow.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/files/models/RemoteFile.h"

namespace pellum::collection {

namespace record_card {

//! The thumbnail beside \a file that \a opening finds, or none; a path the file layer
//! refuses has none.
std::optional<files::RemoteFile> thumbnailOf(const files::RemoteFile& file, const FileOpening& opening)
{
    // One file with a bad path must not stop the whole card from being built, so the exception
    // ends here as a missing thumbnail.
    try {
        return opening.thumbnail(file);
    } catch (const std::exception& error) {
        qCDebug(lcCollectionScreens) << "no thumbnail for" << file.path << ":" << error.what();
        return std::nullopt;
    }
}

} // namespace record_card

using record_card::thumbnailOf;

RecordCoverInfo RecordCoverInfo::ofFile(const files::RemoteFile& file, const FileOpening& opening)
{
    RecordCoverInfo cover;
    // An image is its own picture and is not searched for a thumbnail; other kinds use a thumbnail
    // if there is one.
    if (file.fileType == files::FileType::image)
        cover.picture = opening.pictureAddress(file);
    else if (const std::optional<files::RemoteFile> thumbnail = thumbnailOf(file, opening))
        cover.picture = opening.pictureAddress(*thumbnail);
    // An image with no safe address shows its kind like any other file.
    if (cover.picture.isEmpty())
        cover.glyph = FileWidget::glyph(FileWidget::getFileIcon(file));
    return cover;
}

RecordCoverInfo RecordCoverInfo::of(const Record& record, const FileOpening& opening)
{
    const std::optional<files::RemoteFile> file = RecordDisplay::coverFile(record);
    // With no cover file both picture and glyph stay unset, which differs from a file that has
    // only a glyph.
    return file ? ofFile(*file, opening) : RecordCoverInfo{};
}

std::vector<RecordFieldPiece> RecordFieldPiece::of(const Record& record, const std::vector<CollectionFieldItem>& fields,
                                                   const Texts& texts, const CollectionEnvironment& environment,
                                                   const StateOf& stateOf)
{
    std::vector<RecordFieldPiece> pieces;
    for (const CollectionFieldItem& item : fields) {
        RecordFieldPiece piece;
        piece.id = item.key();
        // System fields are read from the record itself and carry only text, so they are finished
        // here and never reach the cell and editor state code below.
        if (const std::optional<SystemField> system = item.systemField()) {
            if (FieldWidgets::isSystemFieldEmpty(*system, record))
                continue;
            const SystemFieldText text = SystemFieldText::of(*system, record, texts, environment);
            // A second filter after isSystemFieldEmpty: a field that holds something may still
            // produce no text to show.
            if (text.isEmpty())
                continue;
            piece.system = true;
            piece.text = text.text;
            piece.muted = text.muted;
            pieces.push_back(std::move(piece));
            continue;
        }
        const SchemaFieldPtr& field = item.schemaField();
        if (!field)
            continue;
        FieldValuePtr value;
        // The first value with the field's uid wins, and null entries are skipped.
        for (const FieldValuePtr& v : record.values())
            if (v && v->fieldUid() == field->uid()) {
                value = FieldWidgets::handedOn(*field, v);
                break;
            }
        // Emptiness is judged on the value that handedOn returned, as that is the one drawn.
        if (!value || FieldWidgets::isFieldValueEmpty(*field, *value, environment))
            continue;
        piece.cell = FieldWidgets::cell(*field, value, environment, true, false, false);
        piece.text = piece.cell.text;
        // The callback is optional, and it takes the finished cell, so it must run after the cell
        // is filled in. Without it the piece has its text and cell but no editor state.
        if (stateOf)
            piece.editorState = stateOf(piece.cell, field, value);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

QVariantList RecordCard::fieldsForQml() const
{
    QVariantList out;
    out.reserve(qsizetype(fields.size()));
    for (const RecordFieldPiece& piece : fields)
        out << QVariant::fromValue(piece);
    return out;
}

// A card has room for one badge, so the order of the tests is the priority: an unreviewed row with
// a pending change that is also not synced shows draft.
RecordCardBadge RecordCard::badgeOf(const CollectionRow& row, RecordSyncStatus sync)
{
    if (row.isUnreviewed())
        return RecordCardBadge::draft;
    if (row.pendingChange)
        return RecordCardBadge::pendingChange;
    return sync == RecordSyncStatus::synced ? RecordCardBadge::none : RecordCardBadge::sync;
}

std::vector<CollectionFieldItem> RecordCard::galleryFields(const Collection& collection, const QStringList& visible)
{
    const QString recordId = columnId(SystemField::recordId);
    std::vector<CollectionFieldItem> out;
    // The result keeps the order of buildList, not that of the visible keys, and the record id is
    // left out even when its column is visible.
    for (CollectionFieldItem& item : CollectionFieldItem::buildList(collection))
        if (item.key() != recordId && visible.contains(item.key()))
            out.push_back(std::move(item));
    return out;
}

} // namespace pellum::collection
