#pragma once

#include "services/contact/service/ContactStaging.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::contact {

class RunContactStaging;

//! \brief The staging areas open in the process, in opening order, so that views find the
//! contacts AI work staged for records not saved yet; told when an area stages a contact.
class ContactStagingAreas
{
public:
    //! \a onStaged is called after any open area staged a contact.
    explicit ContactStagingAreas(std::function<void()> onStaged = {});
    ~ContactStagingAreas();
    ContactStagingAreas(const ContactStagingAreas&) = delete;
    ContactStagingAreas& operator=(const ContactStagingAreas&) = delete;

    //! The first open area's staged, else committed, contact with \a uid.
    std::optional<SupabaseContact> lookup(const QString& uid) const;
    //! Closes every open area (the contact book was wiped).
    void closeAll();
    std::size_t openCount() const { return m_open.size(); }

private:
    friend class RunContactStaging;
    void opened(RunContactStaging* area) { m_open.push_back(area); }
    void closed(RunContactStaging* area);
    void staged() const;

    std::vector<RunContactStaging*> m_open;
    std::function<void()> m_onStaged;
};

//! \brief The staging area of one piece of AI work: the contacts it made, those of them
//! whose records were committed, and identifiers queued for other contacts. Kept in memory
//! only; a closed area keeps nothing new. UI thread only.
class RunContactStaging final : public ContactStaging
{
public:
    //! Normalises a phone text to E.164; none when it cannot.
    using Normaliser = std::function<Future<std::optional<QString>>(QString phone)>;

    //! Opens an area for the workspace \a workspaceUid, registered in \a areas while open.
    RunContactStaging(ContactStagingAreas& areas, QString workspaceUid, Normaliser normaliser);
    ~RunContactStaging() override;

    SupabaseContact stage(std::vector<ContactIdentifier> identifiers, std::optional<QString> name) override;
    void addIdentifiers(const QString& contactUid, std::vector<ContactIdentifier> identifiers) override;
    std::optional<SupabaseContact> match(const ContactIdentifier& identifier) const override;
    std::vector<SupabaseContact> search(const QString& text) const override;
    std::optional<SupabaseContact> stagedByUid(const QString& uid) const override;
    Future<std::optional<QString>> normalise(QString phone) override;

    //! The staged, else committed, contact with \a uid.
    std::optional<SupabaseContact> lookup(const QString& uid) const;
    //! Removes and returns the identifiers queued for each of \a contactUids.
    std::map<QString, std::vector<ContactIdentifier>> takeAdditions(const std::vector<QString>& contactUids);
    //! Moves the staged contacts among \a contactUids to the committed ones.
    void markCommitted(const std::vector<QString>& contactUids);
    //! Forgets everything and leaves the open areas; later stages are not kept.
    void close();
    bool isClosed() const { return m_closed; }
    //! The workspace that was current when the area was opened.
    const QString& workspaceUid() const { return m_workspaceUid; }

private:
    //! Insertion-ordered maps by uid.
    using Ordered = std::vector<SupabaseContact>;
    static const SupabaseContact* find(const Ordered& list, const QString& uid);

    ContactStagingAreas& m_areas;
    QString m_workspaceUid;
    Normaliser m_normaliser;
    Ordered m_staged;
    Ordered m_committed;
    std::vector<std::pair<QString, std::vector<ContactIdentifier>>> m_additions;
    bool m_closed = false;
};

} // namespace pellum::contact
