// Text of pages: the page driver, and the whole-document and one-page exports.
#include "native/varnel_media/pdf/PdfInternal.h"

#include "native/varnel_media/pdf/ContentInterpreter.h"
#include "native/varnel_media/pdf/FontTable.h"
#include "native/varnel_media/pdf/GraphicsRecord.h"
#include "native/varnel_media/pdf/ImageExport.h"
#include "native/varnel_media/pdf/PageText.h"
#include "native/varnel_media/pdf/PdfDocument.h"
#include "native/varnel_media/pdf/TextBuffer.h"

#include <memory>
#include <new>
#include <string>

namespace varnel::pdf {

constexpr size_t kDocumentTextCapacity = 65536;
constexpr size_t kPageTextCapacity = 16384;
constexpr std::string_view kPageBreak = "\n--- Page Break ---\n";

void interpretStream(QPDFObjectHandle stream, CallBudget& budget, TextBuffer& text, const FontTable& fonts,
                     GraphicsRecord* record)
{
    // The decoded bytes belong to this statement and are gone once the interpreter returns. The
    // record may be null and is handed on as it is.
    if (auto bytes = readStream(stream, StreamRead::Decoded, budget))
        interpretContentStream(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), text, fonts,
                               record);
}

void processPage(QPDFObjectHandle page, size_t pageIndex, TextBuffer& text, const char* imageFolder,
                 CallBudget& budget)
{
    auto fonts = std::make_unique<FontTable>();
    // Must come before any stream is interpreted, as the page's streams and its forms all look up
    // their codes in this one table.
    loadFontTable(page, *fonts, budget);
    // Text does not need the record, so a page whose record cannot be allocated still reads.
    std::unique_ptr<GraphicsRecord> record(new (std::nothrow) GraphicsRecord());
    // Text and record carry over from one stream to the next, so drawing begun in one content
    // stream is still there for the following one.
    for (QPDFObjectHandle& stream : pageContentStreams(page))
        interpretStream(stream, budget, text, *fonts, record.get());

    QPDFObjectHandle xobjects = dictionaryEntry(dictionaryEntry(page, "/Resources"), "/XObject");
    if (!xobjects.isDictionary())
        return;
    // Walks the resource dictionary, not the drawing commands, so the output follows key order
    // rather than position on the page.
    for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle object = xobjects.getKey(key);
        if (!object.isStream())
            continue;
        QPDFObjectHandle dict = object.getDict();
        if (!hasName(dict, "/Type", "/XObject") || !dict.getKey("/Subtype").isName())
            continue;
        if (hasName(dict, "/Subtype", "/Form")) {
            interpretStream(object, budget, text, *fonts, record.get());
        } else if (hasName(dict, "/Subtype", "/Image") && imageFolder) {
            // Page numbers in file names start at 1: folder "out", page index 0 and object 12 give
            // "out/page_1_obj_12", to which the exporter adds the extension.
            const std::string stem = std::string(imageFolder) + "/page_" + std::to_string(pageIndex + 1) + "_obj_"
                + std::to_string(object.getObjectID());
            // A skipped image leaves no marker, so a marker in the text names a file that was
            // written.
            if (const auto path = exportImage(object, stem, budget))
                text.append("\n[IMAGE: " + *path + "]\n");
        }
    }
}

} // namespace varnel::pdf

using namespace varnel::pdf;

namespace {

// A page whose objects break down keeps the text it already gave.
void processPageSafely(QPDFObjectHandle page, size_t index, TextBuffer& text, const char* imageFolder,
                       CallBudget& budget)
{
    // Catching per page lets a document go on with its next page; the buffers made for the failed
    // page are freed as the exception unwinds.
    try {
        processPage(page, index, text, imageFolder, budget);
    } catch (...) {
    }
}

} // namespace

extern "C" char* pdf_extract_text_internal(const char* path, const char* image_folder, const char* password)
{
    if (!path)
        return nullptr;
    try {
        auto document = openDocument(path, password);
        const std::vector<QPDFObjectHandle>& pages = document->getAllPages();
        TextBuffer text(kDocumentTextCapacity);
        if (!text.ok())
            return nullptr;
        // One budget covers the whole document, so what early pages use is no longer there for
        // later ones.
        CallBudget budget;
        for (size_t i = 0; i < pages.size(); ++i) {
            processPageSafely(pages[i], i, text, image_folder, budget);
            // Written between pages even when a page gave no text or failed, so three pages yield
            // two breaks and text can still be matched to its page.
            if (i + 1 < pages.size())
                text.append(kPageBreak);
        }
        return text.release();
    } catch (...) {
        // Exceptions must not pass through the C interface; a document that cannot be opened ends
        // here as null.
        return nullptr;
    }
}

extern "C" char* pdf_extract_page_text_internal(const char* path, int page_index, const char* image_folder,
                                                const char* password)
{
    if (!path || page_index < 0)
        return nullptr;
    try {
        auto document = openDocument(path, password);
        const auto page = pageAt(*document, page_index);
        if (!page)
            return nullptr;
        TextBuffer text(kPageTextCapacity);
        if (!text.ok())
            return nullptr;
        CallBudget budget;
        processPageSafely(*page, static_cast<size_t>(page_index), text, image_folder, budget);
        // Unlike the whole-document export, which may return an empty string, a page without text
        // is reported as null.
        return text.empty() ? nullptr : text.release();
    } catch (...) {
        return nullptr;
    }
}
