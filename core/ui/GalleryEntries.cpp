/*
 * Keeps one process-wide list that add() fills and QML reads as maps. The property is CONSTANT, so
 * bindings do not follow later additions.
 */
#include "core/ui/GalleryEntries.h"

#include <QtCore/QVariantMap>

#include <utility>
#include <vector>

namespace pellum::ui {

namespace {

std::vector<std::pair<QString, QUrl>>& galleryEntryList()
{
    // Built on first use, so add() works even during static initialisation.
    static std::vector<std::pair<QString, QUrl>> entries;
    return entries;
}

} // namespace

void GalleryEntries::add(const QString& title, const QUrl& component)
{
    auto& entries = galleryEntryList();
    for (auto& entry : entries)
        if (entry.first == title) {
            // Replacing keeps the position: A, B, then A again stays A, B.
            entry.second = component;
            return;
        }
    entries.emplace_back(title, component);
}

QVariantList GalleryEntries::entries() const
{
    QVariantList list;
    for (const auto& [title, component] : galleryEntryList())
        list.push_back(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("component"), component}});
    return list;
}

} // namespace pellum::ui
