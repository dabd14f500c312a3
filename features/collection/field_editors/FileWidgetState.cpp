/*
 * Holds the file list shown by one file field's editor and turns picking and removing into new
 * FileValue objects for m_onChanged. m_value is the value last handed in, while m_files is the
 * list on screen and may run ahead of it during an edit. Edits leave m_value alone; setValue is
 * what replaces it. A pick runs as a coroutine, first with m_picking set, then with m_pending
 * counting down, and another pick is ignored until both are clear.
 */
#include "features/collection/field_editors/FileWidgetState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "features/collection/field_editors/FileIcon.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace pellum::collection {

namespace file_widget_state {
Q_LOGGING_CATEGORY(lcFileWidget, "pellum.collection.file_widget")

std::vector<files::RemoteFile> filesOf(const std::shared_ptr<const FileValue>& value)
{
    return value ? value->files() : std::vector<files::RemoteFile>{};
}
} // namespace file_widget_state

using file_widget_state::filesOf;

// m_files is built from the member m_value because the parameter has been moved from by then. This
// needs m_value to be declared before m_files, as members are initialised in declaration order.
FileWidgetState::FileWidgetState(FileWidgetPorts ports, std::shared_ptr<const FileSchemaField> field,
                                 std::shared_ptr<const FileValue> value, OnChanged onChanged,
                                 std::shared_ptr<const Record> record, bool singleLine, bool showAll, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_field(std::move(field)), m_value(std::move(value)),
      m_onChanged(std::move(onChanged)), m_record(std::move(record)), m_singleLine(singleLine), m_showAll(showAll),
      m_files(filesOf(m_value))
{
}

FileWidgetState::~FileWidgetState() = default;

QString FileWidgetState::cleanLabel(const files::RemoteFile& file)
{
    QString label = file.name;
    if (label.isEmpty())
        label = file.path.section(QLatin1Char('/'), -1);
    // Only the last extension goes: "archive.tar.gz" becomes "archive.tar". A dot at position 0 is
    // kept, so ".env" does not turn into an empty label.
    const qsizetype dot = label.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        label.truncate(dot);
    return label;
}

// singleLine wins over showAll: five files give 2 shown and 3 hidden. Without either flag four
// files all fit, while five give 3 shown and 2 hidden, so this form never hides just one file.
FileChipLayout FileWidgetState::chipLayout(int count, bool singleLine, bool showAll)
{
    if (singleLine) {
        const int shown = std::min(count, 2);
        return {shown, count - shown, false};
    }
    if (showAll)
        return {count, 0, true};
    if (count <= 4)
        return {count, 0, false};
    return {3, count - 3, false};
}

QString FileWidgetState::overflowTooltip() const
{
    // Starts at the first file without a chip, so with five files on a single line the names of
    // indexes 2 to 4 are joined. When every file has a chip the text is empty.
    const FileChipLayout layout = chipLayout();
    QStringList hidden;
    for (int i = layout.shown; i < count(); ++i)
        hidden << cleanLabel(m_files[std::size_t(i)]);
    return hidden.join(QStringLiteral(", "));
}

QString FileWidgetState::pictureOf(const files::RemoteFile& file) const
{
    if (file.fileType == files::FileType::image)
        return m_ports.opening.pictureAddress(file);
    // A video is shown by its thumbnail object, which goes through the same local and origin
    // checks as a file of its own. Without one the picture stays empty.
    if (file.fileType == files::FileType::video && file.hasThumbnail) {
        if (std::optional<files::RemoteFile> thumbnail = m_ports.opening.thumbnail(file))
            return m_ports.opening.pictureAddress(*thumbnail);
    }
    return {};
}

QVariantList FileWidgetState::filesForQml() const
{
    QVariantList out;
    for (const files::RemoteFile& file : m_files) {
        FileTile tile;
        tile.label = cleanLabel(file);
        tile.glyph = FileWidget::glyph(FileWidget::getFileIcon(file));
        // The same test as in opensInViewer; the two have to agree, or a tile marked as media
        // would not open in the viewer.
        tile.media = file.fileType == files::FileType::image || file.fileType == files::FileType::video;
        tile.picture = pictureOf(file);
        out << QVariant::fromValue(tile);
    }
    return out;
}

bool FileWidgetState::addRowShown() const
{
    // A field for a single file offers the add row only while it is empty.
    return m_field->multiple() || m_files.empty();
}

std::vector<files::FileType> FileWidgetState::allowedKinds() const
{
    // An empty list means every kind to the picker, so a field of kind other does not limit the
    // choice.
    if (m_field->fileType() == files::FileType::other)
        return {};
    return {m_field->fileType()};
}

void FileWidgetState::setFiles(std::vector<files::RemoteFile> files)
{
    m_files = std::move(files);
    emit filesChanged();
}

void FileWidgetState::resetToValue()
{
    setFiles(filesOf(m_value));
}

void FileWidgetState::setValue(std::shared_ptr<const FileValue> value)
{
    m_value = std::move(value);
    // While the popover is open the list on screen is left as it is, so an incoming value does not
    // undo edits in progress. The new value is stored and shows once the popover closes.
    if (!m_popoverOpen)
        resetToValue();
}

void FileWidgetState::popoverOpened()
{
    resetToValue();
    m_popoverOpen = true;
}

void FileWidgetState::popoverClosed()
{
    m_popoverOpen = false;
    // Whatever m_value does not hold by now disappears from the list, so an edit stays visible
    // only if its value was handed back through setValue.
    resetToValue();
}

void FileWidgetState::pickFiles()
{
    async::detach(pick(), "file editor: picking files");
}

// Every way out of a started batch that is still alive must come through here, since a leftover
// m_picking or m_pending would block later picks.
void FileWidgetState::endBatch()
{
    m_picking = false;
    m_pending = 0;
    emit batchChanged();
}

// Builds the value from m_files as it stands now. The replaced files are passed in because m_value
// is not edited during a batch and its pending removals do not include them.
std::shared_ptr<const FileValue> FileWidgetState::runningValue(const std::shared_ptr<const FileValue>& base,
                                                               const std::vector<files::RemoteFile>& replaced) const
{
    // A value that arrived through setValue while the batch was waiting takes precedence; base
    // serves only when m_value has become null.
    const std::shared_ptr<const FileValue>& current = m_value ? m_value : base;
    FieldValue::Common common = current ? current->common() : FieldValue::fresh(m_field, m_record->uid());
    common.field = m_field;
    // A value without an entity is tied to this record, so m_record must not be null here.
    if (common.entity.isEmpty())
        common.entity = m_record->uid();
    std::vector<files::RemoteFile> pending = current ? current->pendingRemoval() : std::vector<files::RemoteFile>{};
    pending.insert(pending.end(), replaced.begin(), replaced.end());
    return std::make_shared<FileValue>(std::move(common), m_files, std::move(pending));
}

Future<void> FileWidgetState::pick()
{
    // The batch suspends at its awaits, so a second request can arrive in between. It returns here
    // without a signal or an error.
    if (!editable() || m_picking || m_pending > 0)
        co_return;
    m_picking = true;
    emit batchChanged();
    const std::vector<files::FileType> kinds = allowedKinds();

    std::vector<files::PickedFileRef> picked;
    try {
        Future<std::vector<files::PickedFileRef>> picking = m_ports.pickFileRefs(kinds);
        picked = co_await async::guarded(this, picking);
    } catch (const std::exception& error) {
        qCWarning(file_widget_state::lcFileWidget) << "the file picker failed:" << error.what();
        m_ports.showError(QStringLiteral("common.error_occurred"));
        endBatch();
        co_return;
    }
    // A cancelled dialog ends the batch without an error and without calling m_onChanged.
    if (picked.empty()) {
        endBatch();
        co_return;
    }
    // m_pending is set before m_picking is cleared and the signal follows both, so listeners never
    // see an idle moment between the dialog and the copying.
    m_pending = int(picked.size());
    m_picking = false;
    emit batchChanged();

    const std::shared_ptr<const FileValue> base = m_value;
    std::vector<files::RemoteFile> replaced;
    int added = 0;
    int failed = 0;
    // Files are handled one after another, and a failure is only counted, so the rest still get
    // their turn. With three picked and one failing in a multiple field, m_pending goes 3, 2, 1,
    // 0, added ends at 2 and failed at 1: one error is shown and one value is sent.
    for (const files::PickedFileRef& ref : picked) {
        // Every await is bound to the editor: once it is gone the batch ends here, unsaved.
        std::shared_ptr<files::AppFile> local;
        try {
            Future<std::shared_ptr<files::AppFile>> resolving = m_ports.resolveFileRef(ref, kinds);
            local = co_await async::guarded(this, resolving);
            std::shared_ptr<const FileValue> running = runningValue(base, replaced);
            if (!m_field->multiple() && !running->files().empty()) {
                // Copied, because running is reassigned on the next line and a reference into the
                // old value's files might not outlive it.
                const files::RemoteFile first = running->files().front();
                running = running->remove(first);
                replaced.push_back(first);
            }
            running = running->add(*local, *m_record);
            setFiles(running->files());
            ++added;
        } catch (const std::exception& error) {
            qCWarning(file_widget_state::lcFileWidget) << "a picked file was not added:" << error.what();
            ++failed;
        }
        --m_pending;
        emit batchChanged();
    }
    if (failed > 0)
        m_ports.showError(QStringLiteral("common.error_occurred"));
    // The host hears once per batch, after the last file, and not at all when nothing was added.
    if (added > 0)
        m_onChanged(runningValue(base, replaced));
    endBatch();
}

void FileWidgetState::removeFileValue(const files::RemoteFile& file)
{
    if (!editable())
        return;
    std::vector<files::RemoteFile> kept;
    // Compares by equality and not by index, so equal duplicates leave the list together.
    for (const files::RemoteFile& f : m_files)
        if (!(f == file))
            kept.push_back(f);
    FieldValue::Common common = m_value ? m_value->common() : FieldValue::fresh(m_field, m_record->uid());
    common.field = m_field;
    if (common.entity.isEmpty())
        common.entity = m_record->uid();
    std::vector<files::RemoteFile> pending = m_value ? m_value->pendingRemoval() : std::vector<files::RemoteFile>{};
    // The removed file travels on in the new value's pending removals, after those already
    // recorded there.
    pending.push_back(file);
    auto next = std::make_shared<FileValue>(std::move(common), std::move(kept), std::move(pending));
    m_onChanged(next);
    setFiles(next->files());
}

void FileWidgetState::removeFile(int index)
{
    if (index < 0 || index >= count())
        return;
    // Copied, because removeFileValue takes a reference and replaces m_files before it returns.
    const files::RemoteFile file = m_files[std::size_t(index)];
    removeFileValue(file);
}

bool FileWidgetState::opensInViewer(int index) const
{
    if (index < 0 || index >= count())
        return false;
    const files::FileType type = m_files[std::size_t(index)].fileType;
    return type == files::FileType::image || type == files::FileType::video;
}

void FileWidgetState::openFile(int index)
{
    // Images and videos are left to makeViewer; an index out of range does nothing.
    if (index < 0 || index >= count() || opensInViewer(index))
        return;
    m_ports.opening.open(m_files[std::size_t(index)]);
}

MediaViewerState* FileWidgetState::makeViewer(int index)
{
    if (!opensInViewer(index))
        return nullptr;
    const files::RemoteFile file = m_files[std::size_t(index)];
    std::function<void()> onDelete;
    if (editable()) {
        // The viewer may outlive this editor, so the callback holds a QPointer and does nothing
        // once the editor is gone. It keeps the file and not the index, which could point at
        // another file after the list changes. Without editing rights onDelete stays empty.
        onDelete = [self = QPointer<FileWidgetState>(this), file] {
            if (self)
                self->removeFileValue(file);
        };
    }
    // The caller (the viewer's QML) owns it.
    return new MediaViewerState(m_ports.viewer, m_ports.opening, file, std::move(onDelete));
}

} // namespace pellum::collection
