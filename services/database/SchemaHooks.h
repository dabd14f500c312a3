#pragma once

namespace pellum::database {

class Session;

//! \brief What the opening statement found and did.
struct OpenDetails
{
    //! `user_version` when the file was opened; 0 for a new file.
    int versionBefore = 0;
    //! `user_version` after the creation or upgrade step.
    int versionNow = 0;

    bool wasCreated() const { return versionBefore == 0; }
    bool hadUpgrade() const { return versionBefore != 0 && versionBefore != versionNow; }
};

//! \brief The schema steps a connection runs when its first statement opens the file.
//!
//! Chosen on `user_version`: 0 runs `onCreate`, any other value than `schemaVersion()`
//! runs `onUpgrade`; each runs in one transaction together with the new `user_version`,
//! so a step that throws leaves the file exactly as it was and the next open tries again.
//! `beforeOpen` runs on every open afterwards, outside any transaction (pragmas such as
//! foreign_keys have no effect inside one). Foreign keys are off on a fresh handle, so
//! both steps run without enforcement unless a step turns it on.
//!
//! Hooks run on the connection's worker thread and must not touch UI-thread state.
class SchemaHooks
{
public:
    virtual ~SchemaHooks() = default;

    virtual int schemaVersion() const = 0;
    virtual void onCreate(Session& session) = 0;
    virtual void onUpgrade(Session& session, int from, int to) = 0;
    //! Runs before the creation or upgrade transaction begins, for what cannot run inside
    //! one (the foreign_keys pragma).
    virtual void beforeSchemaStep(Session& session, const OpenDetails& details)
    {
        (void)session;
        (void)details;
    }
    //! Runs after that transaction has ended, whether it committed or rolled back.
    virtual void afterSchemaStep(Session& session, const OpenDetails& details)
    {
        (void)session;
        (void)details;
    }
    virtual void beforeOpen(Session& session, const OpenDetails& details)
    {
        (void)session;
        (void)details;
    }
};

} // namespace pellum::database
