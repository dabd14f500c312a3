#pragma once

#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/enums/RecordSyncStatus.h"
#include "features/collection/field_editors/FieldWidgets.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace pellum::files {
class RemoteFile;
}

namespace pellum::collection {

class Collection;
struct CollectionEnvironment;
struct CollectionRow;
class FileOpening;
class Record;

//! \brief What `RecordCover` draws for a record: a picture scaled to cover the box (an
//! image, or the thumbnail of another kind), else the plain box with the file kind's icon,
//! else (no file at all) the plain box.
struct RecordCoverInfo
{
    Q_GADGET
    QML_VALUE_TYPE(recordCoverInfo)
    Q_PROPERTY(QString picture MEMBER picture)
    Q_PROPERTY(QString glyph MEMBER glyph)

public:
    //! The address of the picture (its local copy, else its storage address); empty
    //! without one.
    QString picture;
    //! The icon font glyph of the file kind, when the box shows an icon instead.
    QString glyph;

    //! The cover of \a record (`RecordDisplay.coverFile`) as \a opening finds it.
    static RecordCoverInfo of(const Record& record, const FileOpening& opening);
    //! The cover of one file: an image as itself, another kind by its thumbnail when it
    //! has one, else the kind's icon.
    static RecordCoverInfo ofFile(const files::RemoteFile& file, const FileOpening& opening);
    bool operator==(const RecordCoverInfo&) const = default;
};

//! \brief One read-only piece of `RecordFieldsWrap`: a built-in field's text or a schema
//! field's value as its cell draws it.
struct RecordFieldPiece
{
    Q_GADGET
    QML_VALUE_TYPE(recordFieldPiece)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(bool system MEMBER system)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool muted MEMBER muted)
    Q_PROPERTY(int editor READ editor)
    Q_PROPERTY(bool checked READ checked)
    Q_PROPERTY(int maxLines READ maxLines)
    //! The read-only editor state the value draws through (chips and the place), else null.
    Q_PROPERTY(QObject* editorState MEMBER editorState)

public:
    //! The field item's key.
    QString id;
    bool system = false;
    //! A built-in field's text.
    QString text;
    bool muted = false;
    //! A schema field's cell, one line, nothing more than fits.
    FieldCell cell;
    //! Owned by whoever made the pieces (see `StateOf`).
    QObject* editorState = nullptr;
    bool operator==(const RecordFieldPiece&) const = default;

    int editor() const { return int(cell.editor); }
    bool checked() const { return cell.checked; }
    int maxLines() const { return cell.maxLines; }

    using Texts = std::function<QString(const QString& key)>;
    //! The read-only editor state of a schema field's value drawn as \a cell, or null.
    using StateOf = std::function<QObject*(const FieldCell& cell, const SchemaFieldPtr& field,
                                           const FieldValuePtr& value)>;
    //! The pieces of \a record for \a fields in their order, leaving out every built-in
    //! field that is empty for the record and every schema field without a value or whose
    //! value is empty (a select value naming a deleted option too). Names and units are
    //! read from \a environment; a schema field's editor state, when \a stateOf is given,
    //! from it.
    static std::vector<RecordFieldPiece> of(const Record& record, const std::vector<CollectionFieldItem>& fields,
                                            const Texts& texts, const CollectionEnvironment& environment,
                                            const StateOf& stateOf = {});
};

//! The badge in the top start corner of a record's card: the first that applies.
namespace RecordCardBadgeNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(RecordCardBadge)
enum class RecordCardBadge { none, draft, pendingChange, sync };
Q_ENUM_NS(RecordCardBadge)
} // namespace RecordCardBadgeNs

using RecordCardBadgeNs::RecordCardBadge;

//! \brief One card of the gallery: its record, title, cover, field pieces and badge.
struct RecordCard
{
    Q_GADGET
    QML_VALUE_TYPE(recordCard)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(pellum::collection::RecordCoverInfo cover MEMBER cover)
    Q_PROPERTY(QVariantList fields READ fieldsForQml)
    //! A RecordCardBadge.
    Q_PROPERTY(int badge READ badgeValue)
    //! A RecordSyncStatus.
    Q_PROPERTY(int sync READ syncValue)

public:
    QString uid;
    QString title;
    RecordCoverInfo cover;
    std::vector<RecordFieldPiece> fields;
    RecordCardBadge badge = RecordCardBadge::none;
    RecordSyncStatus sync = RecordSyncStatus::synced;

    QVariantList fieldsForQml() const;
    int badgeValue() const { return int(badge); }
    int syncValue() const { return int(sync); }
    bool operator==(const RecordCard&) const = default;

    //! Draft before pending change before a sync that has not happened (\a sync).
    static RecordCardBadge badgeOf(const CollectionRow& row, RecordSyncStatus sync);
    //! The gallery's field items of \a collection: the built list in its order, only the
    //! ids in \a visible, never the record id.
    static std::vector<CollectionFieldItem> galleryFields(const Collection& collection, const QStringList& visible);
};

} // namespace pellum::collection

Q_DECLARE_METATYPE(pellum::collection::RecordCoverInfo)
Q_DECLARE_METATYPE(pellum::collection::RecordFieldPiece)
Q_DECLARE_METATYPE(pellum::collection::RecordCard)
