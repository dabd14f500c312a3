#pragma once

//! \file
//! Every logging category of the program, in one place. Ids follow folders.

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAsync)     // core.async
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle) // core.lifecycle
Q_DECLARE_LOGGING_CATEGORY(lcApp)       // app (AppLogger lines)
Q_DECLARE_LOGGING_CATEGORY(lcUtils)     // core.utils
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)  // services.database
Q_DECLARE_LOGGING_CATEGORY(lcSecrets)   // services.supabase.secrets
Q_DECLARE_LOGGING_CATEGORY(lcBridge)    // bridge.core
Q_DECLARE_LOGGING_CATEGORY(lcThemes)    // core.themes
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // core.ui
Q_DECLARE_LOGGING_CATEGORY(lcAuth)      // features.auth
Q_DECLARE_LOGGING_CATEGORY(lcRouter)    // app.router
Q_DECLARE_LOGGING_CATEGORY(lcStartup)   // app.startup
Q_DECLARE_LOGGING_CATEGORY(lcL10n)      // app.localization
Q_DECLARE_LOGGING_CATEGORY(lcNotifications) // services.notifications (the debug console lines)
Q_DECLARE_LOGGING_CATEGORY(lcShell)     // app.shell
Q_DECLARE_LOGGING_CATEGORY(lcOnboarding) // features.onboarding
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
