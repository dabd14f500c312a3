#pragma once

#include "features/collection/field_editors/FileWidgetPorts.h"
#include "services/collection/models/FieldValue.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::collection {

class FileSchemaField;
class FileValue;
class Record;

//! \brief One file as the editor's chips and tiles draw it.
class FileTile
{
    Q_GADGET
    QML_VALUE_TYPE(fileTile)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString glyph MEMBER glyph CONSTANT)
    Q_PROPERTY(bool media MEMBER media CONSTANT)
    //! What the chip or tile shows as a picture (the image, or a video's thumbnail);
    //! empty for the icon and label.
    Q_PROPERTY(QString picture MEMBER picture CONSTANT)

public:
    QString label;
    QString glyph;
    bool media = false;
    QString picture;
};

//! \brief How many chips a row of files shows, and the overflow chip after them.
struct FileChipLayout
{
    int shown = 0;
    //! The files behind the overflow chip; 0 for no chip.
    int overflow = 0;
    //! Each shown chip carries its label as tooltip.
    bool tooltips = false;
    bool operator==(const FileChipLayout&) const = default;
};

//! \brief The inline editor and display of a file field: the files of the record's value
//! as chips, and a panel to add files from the system picker, open them and remove them.
//!
//! A batch of picked files is resolved one after another into private copies; each one
//! becomes a file of the running value, and the caller receives that value once, after
//! the batch (nothing when no file was added, nor when the editor went away meanwhile). A
//! file of a refused kind, or one that cannot be copied, is skipped; one
//! "common.error_occurred" follows the batch. A field of one file keeps the last file
//! picked; every file it replaced waits in `pendingRemoval`. Removing a file hands the
//! new value on at once. The editor only builds values: uploads and deletions belong to
//! the record's push.
class FileWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the field dispatcher")
    Q_PROPERTY(QVariantList files READ filesForQml NOTIFY filesChanged)
    Q_PROPERTY(int count READ count NOTIFY filesChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    Q_PROPERTY(bool picking READ picking NOTIFY batchChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY batchChanged)
    Q_PROPERTY(bool addRowShown READ addRowShown NOTIFY filesChanged)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY batchChanged)
    Q_PROPERTY(int shownChips READ shownChips NOTIFY filesChanged)
    Q_PROPERTY(int overflowCount READ overflowCount NOTIFY filesChanged)
    Q_PROPERTY(QString overflowTooltip READ overflowTooltip NOTIFY filesChanged)
    Q_PROPERTY(bool chipTooltips READ chipTooltips NOTIFY filesChanged)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;

    //! Editable only with both \a onChanged and \a record.
    FileWidgetState(FileWidgetPorts ports, std::shared_ptr<const FileSchemaField> field,
                    std::shared_ptr<const FileValue> value, OnChanged onChanged,
                    std::shared_ptr<const Record> record, bool singleLine, bool showAll, QObject* parent = nullptr);
    ~FileWidgetState() override;

    const std::vector<files::RemoteFile>& files() const { return m_files; }
    int count() const { return int(m_files.size()); }
    bool editable() const { return m_onChanged && m_record; }
    bool picking() const { return m_picking; }
    int pendingCount() const { return m_pending; }
    bool popoverOpen() const { return m_popoverOpen; }
    //! The add row: a field of several files, or one without a file yet.
    bool addRowShown() const;
    bool addEnabled() const { return editable() && !m_picking && m_pending == 0; }
    //! The kinds the picker offers: none (every file) for other, else the field's one.
    std::vector<files::FileType> allowedKinds() const;

    FileChipLayout chipLayout() const { return chipLayout(count(), m_singleLine, m_showAll); }
    int shownChips() const { return chipLayout().shown; }
    int overflowCount() const { return chipLayout().overflow; }
    bool chipTooltips() const { return chipLayout().tooltips; }
    //! The labels of the files behind the overflow chip, joined by ", ".
    QString overflowTooltip() const;
    QVariantList filesForQml() const;

    //! The caller rebuilt the editor with \a value: the files follow it unless the panel
    //! is open.
    void setValue(std::shared_ptr<const FileValue> value);

    Q_INVOKABLE void popoverOpened();
    Q_INVOKABLE void popoverClosed();
    //! Starts a batch; nothing while read-only, picking or resolving.
    Q_INVOKABLE void pickFiles();
    Future<void> pick();
    //! After the confirmation: the value without the file at \a index.
    Q_INVOKABLE void removeFile(int index);
    //! Whether the file at \a index opens in the media viewer (an image or a video).
    Q_INVOKABLE bool opensInViewer(int index) const;
    //! Opens a file that is neither an image nor a video: its checked local copy, or its
    //! storage address, or nothing.
    Q_INVOKABLE void openFile(int index);
    //! A viewer of the image or video at \a index, owned by the caller; its delete
    //! action, when the editor is editable, removes the file. Null for another kind.
    Q_INVOKABLE pellum::collection::MediaViewerState* makeViewer(int index);

    //! The name, or the path's last segment when it is empty, without its last extension
    //! (a name whose only "." leads stays whole).
    static QString cleanLabel(const files::RemoteFile& file);
    //! \a showAll: every file, each with its tooltip; \a singleLine: 2, then the overflow;
    //! otherwise all of up to 4, else 3 and the overflow.
    static FileChipLayout chipLayout(int count, bool singleLine, bool showAll);

signals:
    void filesChanged();
    void batchChanged();

private:
    std::shared_ptr<const FileValue> runningValue(const std::shared_ptr<const FileValue>& base,
                                                  const std::vector<files::RemoteFile>& replaced) const;
    void removeFileValue(const files::RemoteFile& file);
    void setFiles(std::vector<files::RemoteFile> files);
    void resetToValue();
    void endBatch();
    QString pictureOf(const files::RemoteFile& file) const;

    FileWidgetPorts m_ports;
    std::shared_ptr<const FileSchemaField> m_field;
    std::shared_ptr<const FileValue> m_value;
    OnChanged m_onChanged;
    std::shared_ptr<const Record> m_record;
    bool m_singleLine = false;
    bool m_showAll = false;
    std::vector<files::RemoteFile> m_files;
    bool m_picking = false;
    int m_pending = 0;
    bool m_popoverOpen = false;
};

} // namespace pellum::collection
