// Whole-document operations: page count, encryption check, metadata, images.
#include "native/varnel_media/pdf/PdfInternal.h"

#include "native/varnel_media/pdf/ImageExport.h"
#include "native/varnel_media/pdf/PdfDate.h"
#include "native/varnel_media/pdf/PdfDocument.h"
#include "native/varnel_media/pdf/TextBuffer.h"

#include <qpdf/QPDFExc.hh>

#include <string>

using namespace varnel::pdf;

namespace {

constexpr size_t kMetadataCapacity = 2048;

bool isImageXObject(QPDFObjectHandle object)
{
    if (!object.isStream())
        return false;
    QPDFObjectHandle dict = object.getDict();
    return hasName(dict, "/Type", "/XObject") && hasName(dict, "/Subtype", "/Image");
}

// One member, whole or not at all, always leaving room for the closing brace.
void appendMember(TextBuffer& json, const char* key, const std::string& value)
{
    std::string member = "\"";
    member += key;
    member += "\":\"";
    appendJsonEscaped(member, value);
    member += "\",";
    json.appendKeeping(member, 1);
}

void appendStringMember(TextBuffer& json, QPDFObjectHandle dict, const char* pdfKey, const char* key)
{
    if (!dict.isDictionary())
        return;
    QPDFObjectHandle value = dict.getKey(pdfKey);
    if (value.isString())
        appendMember(json, key, value.getUTF8Value());
}

void appendDateMember(TextBuffer& json, QPDFObjectHandle info, const char* pdfKey, const char* key)
{
    if (!info.isDictionary())
        return;
    QPDFObjectHandle value = info.getKey(pdfKey);
    if (!value.isString())
        return;
    if (const auto seconds = parsePdfDate(value.getStringValue())) {
        const std::string date = formatUtcDate(*seconds);
        if (!date.empty())
            appendMember(json, key, date);
    }
}

char* metadataOf(QPDF& document)
{
    TextBuffer json(kMetadataCapacity);
    if (!json.ok() || !json.append("{"))
        return nullptr;
    QPDFObjectHandle info = document.getTrailer().getKey("/Info");
    appendStringMember(json, info, "/Title", "title");
    appendStringMember(json, info, "/Author", "author");
    appendStringMember(json, info, "/Subject", "subject");
    appendStringMember(json, info, "/Keywords", "keywords");
    appendStringMember(json, info, "/Creator", "creator");
    appendStringMember(json, info, "/Producer", "producer");
    appendStringMember(json, document.getRoot(), "/Lang", "language");
    appendDateMember(json, info, "/CreationDate", "creation_date");
    appendDateMember(json, info, "/ModDate", "modification_date");
    if (json.length() > 1 && json.lastByte() == ',')
        json.popBack();
    json.appendChar('}'); // every member left room for it
    return json.release();
}

} // namespace

extern "C" int pdf_get_page_count_internal(const char* path, const char* password)
{
    if (!path)
        return -1;
    try {
        auto document = openDocument(path, password);
        return static_cast<int>(document->getAllPages().size());
    } catch (...) {
        return -1;
    }
}

extern "C" int pdf_check_encryption_internal(const char* path, const char* password)
{
    if (!path)
        return -1;
    try {
        auto document = openDocument(path, password, OpenMode::Strict);
        document->getAllPages();
        // Opening here is strict: any damage the other calls would repair counts as failure.
        return document->anyWarnings() ? -1 : 0;
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password ? 1 : -1;
    } catch (...) {
        return -1;
    }
}

extern "C" char* pdf_get_metadata_internal(const char* path, const char* password)
{
    if (!path)
        return nullptr;
    try {
        auto document = openDocument(path, password);
        return metadataOf(*document);
    } catch (...) {
        return nullptr;
    }
}

extern "C" int pdf_has_images_internal(const char* path, const char* password)
{
    if (!path)
        return -1;
    try {
        auto document = openDocument(path, password);
        for (QPDFObjectHandle& object : document->getAllObjects()) {
            if (isImageXObject(object))
                return 1;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

extern "C" int pdf_extract_images_internal(const char* path, const char* output_folder, const char* password)
{
    if (!path || !output_folder)
        return -1;
    std::unique_ptr<QPDF> document;
    try {
        document = openDocument(path, password);
    } catch (...) {
        return -1;
    }
    int written = 0;
    CallBudget budget;
    try {
        for (QPDFObjectHandle& object : document->getAllObjects()) {
            if (!isImageXObject(object))
                continue;
            const std::string stem = std::string(output_folder) + "/image_" + std::to_string(object.getObjectID());
            try {
                if (exportImage(object, stem, budget))
                    ++written;
            } catch (...) {
                // A damaged image object is skipped like an unreadable one.
            }
        }
    } catch (...) {
        // The object list itself broke down: the images written so far stay counted.
    }
    return written;
}
