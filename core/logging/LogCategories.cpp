/*
 * Defines the logging categories that the included headers declare, each with an id and the lowest
 * level it writes by default. Categories given a plain level keep it in every build, while those
 * wrapped in PELLUM_DEVELOPMENT_LEVEL depend on whether PELLUM_SHIPPED is defined. A category
 * needs both its declaration and one definition under the same name at global scope, or code that
 * uses it does not link. Qt's logging rules match on the id string, so renaming an id detaches it
 * from rules written for the old one.
 */
#include "core/logging/LogCategories.h"

#include "core/logging/CollectionLogCategories.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/ReviewLogCategories.h"

// The shipped build writes no line of a development category; development builds write
// them from the level given.
#ifdef PELLUM_SHIPPED
#define PELLUM_DEVELOPMENT_LEVEL(level) QtFatalMsg
#else
// Here the argument passes through, so lcNetwork starts at QtDebugMsg. With PELLUM_SHIPPED the
// argument is dropped and lcNetwork gets QtFatalMsg, which lies above debug, info, warning and
// critical: its qCWarning and qCCritical lines are then off too, unless a logging rule turns them
// on. The macro is undefined at the end of the list, so a new category that uses it has to go
// above that point.
#define PELLUM_DEVELOPMENT_LEVEL(level) level
#endif

// The level is a threshold: QtInfoMsg drops qCDebug lines and lets info, warning and critical
// through. lcLifecycle needs QtDebugMsg, and without the macro, because Initializer::lifecycleLog
// writes with qCDebug; at QtInfoMsg the start and wipe lines would vanish by default.
Q_LOGGING_CATEGORY(lcAsync, "core.async", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLifecycle, "core.lifecycle", QtDebugMsg)
Q_LOGGING_CATEGORY(lcApp, "app", QtDebugMsg)
Q_LOGGING_CATEGORY(lcUtils, "core.utils", QtDebugMsg)
Q_LOGGING_CATEGORY(lcDatabase, "services.database", PELLUM_DEVELOPMENT_LEVEL(QtInfoMsg))
Q_LOGGING_CATEGORY(lcSecrets, "services.supabase.secrets", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCoreLink, "corelink", QtInfoMsg)
Q_LOGGING_CATEGORY(lcThemes, "core.themes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "core.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "features.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRouter, "app.router", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "app.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcL10n, "app.localization", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotifications, "services.notifications", QtDebugMsg)
Q_LOGGING_CATEGORY(lcShell, "app.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOnboarding, "features.onboarding", PELLUM_DEVELOPMENT_LEVEL(QtInfoMsg))
Q_LOGGING_CATEGORY(lcExtraction, "services.extraction", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCollectionScreens, "features.collection", QtInfoMsg)

// The AI layer's model transport (streaming client, retry, routing, local store).
Q_LOGGING_CATEGORY(lcDorvikInference, "services.dorvik.inference", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDorvikDrafting, "services.dorvik.drafting", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVarnel, "services.dorvik.varnel", QtInfoMsg)

// The contact book and place search.
Q_LOGGING_CATEGORY(lcContacts, "services.contact", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlaces, "services.location", QtInfoMsg)

Q_LOGGING_CATEGORY(lcChatService, "services.chat.service", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcChatData, "services.chat.data", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcChatModels, "services.chat.models", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcChatApi, "services.chat.api", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcChatImport, "services.chat.import", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcChatContactCards, "services.chat.contact_cards", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcChatScreens, "features.chat", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcAppService, "services.app", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcCoreLinkContact, "corelink.contact", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcNetwork, "core.network", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcBindings, "app.bindings", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcFiles, "services.files", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcUser, "services.user", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcOrganisation, "services.organisation", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcReference, "services.reference", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcSupabase, "services.supabase", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcPermissions, "services.permissions", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcAppUpdate, "services.app_update", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcAnalytics, "services.analytics", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))

// Declared in headers of their own (CollectionLogCategories.h, ReviewLogCategories.h,
// ExtractionLogCategories.h).
Q_LOGGING_CATEGORY(lcCollection, "services.collection", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcReview, "services.review", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcExtractionData, "services.extraction.data", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcExtractionModels, "services.extraction.models", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcExtractionRunner, "services.extraction.runner", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))
Q_LOGGING_CATEGORY(lcExtractionScheduler, "services.extraction.scheduler", PELLUM_DEVELOPMENT_LEVEL(QtDebugMsg))

#undef PELLUM_DEVELOPMENT_LEVEL
