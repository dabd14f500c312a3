#pragma once

#include "features/collection/field_editors/FileWidgetPorts.h"
#include "services/collection/models/SchemaField.h"
#include "services/location/service/LocationService.h"

#include <QtCore/QUrl>

#include <stdexcept>

namespace pellum::test {

//! The members of a field of collection "c1" whose uid, key and name are \a uid.
inline collection::SchemaField::Common editorFieldCommon(const QString& uid)
{
    collection::SchemaField::Common common;
    common.uid = uid;
    common.collection = QStringLiteral("c1");
    common.key = uid;
    common.name = uid;
    return common;
}

//! A place service that finds nothing and knows no current location.
class NoPlaces : public location::LocationService
{
public:
    Future<std::vector<location::ReverseGeocodeEntry>> getLocationFromGeocode(double, double) override
    {
        return Future<std::vector<location::ReverseGeocodeEntry>>::ready({});
    }
    Future<std::vector<location::Prediction>> getPredictions(const QString&) override
    {
        return Future<std::vector<location::Prediction>>::ready({});
    }
    Future<std::optional<location::PlaceDetails>> getLocationFromPlaceId(const QString&) override
    {
        return Future<std::optional<location::PlaceDetails>>::ready(std::nullopt);
    }
    Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        return Future<std::optional<location::ReverseGeocodeEntry>>::ready(std::nullopt);
    }
};

//! File editor ports without storage: no file has a local copy or exists on this machine.
inline collection::FileWidgetPorts offlineFilePorts()
{
    collection::FileWidgetPorts ports;
    collection::FileOpening::Ports opening;
    opening.localPath = [](const files::RemoteFile&) -> QString { throw std::runtime_error("no storage here"); };
    opening.storageRoot = [] { return QStringLiteral("/nonexistent"); };
    opening.storageAddress = [] { return QUrl(QStringLiteral("http://127.0.0.1:1/storage/v1")); };
    opening.exists = [](const QString&) { return false; };
    ports.opening = collection::FileOpening(opening);
    return ports;
}

} // namespace pellum::test
