#include "features/auth/LegalLinks.h"

#include "core/logging/LogCategories.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/UrlOpener.h"
#include "features/auth/AuthBackend.h"
#include "features/auth/AuthController.h"
#include "features/auth/AuthTexts.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtQml/QQmlEngine>

namespace pellum::auth {

LegalLinks::LegalLinks(QObject* parent) : QObject(parent) {}

LegalLinks::LegalLinks(ui::UrlOpener& opener, std::shared_ptr<AuthAnalytics> analytics, QObject* parent)
    : QObject(parent), m_opener(&opener), m_analytics(std::move(analytics))
{
}

AuthAnalytics* LegalLinks::analytics() const
{
    if (m_opener)
        return m_analytics.get();
    const AuthEnvironment* given = ui::QmlProgramObjects::providedPorts<AuthController>(qmlEngine(this));
    return given ? given->analytics.get() : nullptr;
}

bool LegalLinks::open(const QString& document) const
{
    if (document == QLatin1String("terms"))
        return openAddress(document, AuthTexts::t(QStringLiteral("auth.terms_url")));
    if (document == QLatin1String("privacy"))
        return openAddress(document, AuthTexts::t(QStringLiteral("auth.privacy_url")));
    qCWarning(lcAuth) << "Unknown legal document" << document;
    return false;
}

bool LegalLinks::openAddress(const QString& document, const QString& address) const
{
    if (AuthAnalytics* sink = analytics())
        sink->track(analytics::AnalyticsEvent::legalDocumentOpened,
                    {{QStringLiteral("document"), document}, {QStringLiteral("surface"), QStringLiteral("login")}});
    // Only web pages: the address is handed to the desktop, which would run other schemes.
    const QUrl url(address, QUrl::StrictMode);
    ui::UrlOpener* opener = m_opener ? m_opener : ui::UrlOpener::of(this);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !opener
        || !opener->canOpen(url)) {
        qCDebug(lcAuth).noquote() << "Could not launch " + address;
        return false;
    }
    opener->open(url);
    return true;
}

} // namespace pellum::auth
