#pragma once

//! \file
//! Every logging category of the program, in one place. Ids follow folders. Lines are
//! written with `qCDebug`/`qCInfo`/`qCWarning`/`qCCritical` and `logging::text`
//! (LogText.h).

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAsync)     // core.async
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle) // core.lifecycle
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // app (AppLogger lines)
Q_DECLARE_LOGGING_CATEGORY(lcUtils)     // core.utils
Q_DECLARE_LOGGING_CATEGORY(lcDatabase) // services.database (off in the shipped build)
Q_DECLARE_LOGGING_CATEGORY(lcSecrets)   // services.supabase.secrets
Q_DECLARE_LOGGING_CATEGORY(lcCoreLink)    // corelink
Q_DECLARE_LOGGING_CATEGORY(lcThemes)    // core.themes
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // core.ui
Q_DECLARE_LOGGING_CATEGORY(lcAuth)      // features.auth
Q_DECLARE_LOGGING_CATEGORY(lcRouter)    // app.router
Q_DECLARE_LOGGING_CATEGORY(lcStartup)   // app.startup
Q_DECLARE_LOGGING_CATEGORY(lcL10n)      // app.localization
Q_DECLARE_LOGGING_CATEGORY(lcNotifications) // services.notifications (the debug console lines)
Q_DECLARE_LOGGING_CATEGORY(lcShell)     // app.shell
Q_DECLARE_LOGGING_CATEGORY(lcOnboarding) // features.onboarding (off in the shipped build)
Q_DECLARE_LOGGING_CATEGORY(lcExtraction) // services.extraction
Q_DECLARE_LOGGING_CATEGORY(lcCollectionScreens) // features.collection

// The AI layer's model transport (streaming client, retry, routing, local store).
Q_DECLARE_LOGGING_CATEGORY(lcDorvikInference) // services.dorvik.inference
Q_DECLARE_LOGGING_CATEGORY(lcDorvikDrafting) // services.dorvik.drafting
// The assistant controller and its conversation.
Q_DECLARE_LOGGING_CATEGORY(lcVarnel) // services.dorvik.varnel

// The contact book and place search.
Q_DECLARE_LOGGING_CATEGORY(lcContacts) // services.contact
Q_DECLARE_LOGGING_CATEGORY(lcPlaces)   // services.location

// Categories of lines the shipped build does not write: they start off there, and from
// debug up in development builds (rules in QT_LOGGING_RULES still apply on top).
Q_DECLARE_LOGGING_CATEGORY(lcChatService) // services.chat.service
Q_DECLARE_LOGGING_CATEGORY(lcChatData) // services.chat.data
Q_DECLARE_LOGGING_CATEGORY(lcChatModels) // services.chat.models
Q_DECLARE_LOGGING_CATEGORY(lcChatApi) // services.chat.api
Q_DECLARE_LOGGING_CATEGORY(lcChatImport) // services.chat.import
Q_DECLARE_LOGGING_CATEGORY(lcChatContactCards) // services.chat.contact_cards
Q_DECLARE_LOGGING_CATEGORY(lcChatScreens) // features.chat
Q_DECLARE_LOGGING_CATEGORY(lcAppService) // services.app
Q_DECLARE_LOGGING_CATEGORY(lcCoreLinkContact) // corelink.contact
Q_DECLARE_LOGGING_CATEGORY(lcNetwork) // core.network
Q_DECLARE_LOGGING_CATEGORY(lcBindings) // app.bindings
Q_DECLARE_LOGGING_CATEGORY(lcFiles) // services.files
Q_DECLARE_LOGGING_CATEGORY(lcUser) // services.user (the user, the users and the account deletion)
Q_DECLARE_LOGGING_CATEGORY(lcOrganisation) // services.organisation
Q_DECLARE_LOGGING_CATEGORY(lcReference) // services.reference
Q_DECLARE_LOGGING_CATEGORY(lcSupabase) // services.supabase
Q_DECLARE_LOGGING_CATEGORY(lcPermissions) // services.permissions
Q_DECLARE_LOGGING_CATEGORY(lcAppUpdate) // services.app_update
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics) // services.analytics
