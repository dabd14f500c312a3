#pragma once
// PDF files made in the tests with qpdf's writer, and the outside readers used as reference.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! How a fixture is encrypted when written.
enum class PdfEncryption { None, Rc4, Aes128, Aes256 };

//! \brief Builds a PDF from object texts, page by page, and writes it with qpdf.
class PdfBuilder
{
public:
    PdfBuilder();

    //! A new indirect object parsed from PDF syntax ("<< /Type /Font ... >>").
    QPDFObjectHandle object(const std::string& text);
    //! A new stream with `data` stored as given and `dict` as its dictionary (its Length is set).
    QPDFObjectHandle stream(const std::string& data, const std::string& dict = "<< >>");
    //! A Type1 font dictionary, with a ToUnicode stream when `toUnicode` is given.
    QPDFObjectHandle font(const std::optional<std::string>& toUnicode = std::nullopt);
    //! Adds a page whose Contents is one stream holding `content` and whose Resources are
    //! `resources` (PDF syntax, may name objects made here by their handle's unparse()).
    QPDFObjectHandle addPage(const std::string& content, const std::string& resources = "<< >>");
    //! Adds a page with several content streams.
    QPDFObjectHandle addPage(const std::vector<std::string>& contents, const std::string& resources);
    //! Sets the document information dictionary.
    void setInfo(const std::string& dict);
    QPDF& qpdf() { return m_pdf; }

    void write(const std::string& path, PdfEncryption encryption = PdfEncryption::None,
               const std::string& userPassword = {}, const std::string& ownerPassword = "owner");

private:
    QPDF m_pdf;
};

//! A PDF file written byte by byte: object i + 1 is objects[i] (its body, without "obj"),
//! object 1 is the catalog. Dictionaries keep the key order written, unlike qpdf's writer.
std::string rawPdf(const std::vector<std::string>& objects);

//! Creates the offscreen GUI application that fonts and painting need, once per process.
//! The other media tests run without one.
void ensureGuiApplication();

//! A ToUnicode CMap text with the given bfchar and bfrange lines (each already in <..> form).
std::string toUnicodeCMap(const std::vector<std::string>& bfchar, const std::vector<std::string>& bfrange);
//! zlib-compressed `data`.
std::string deflate(const std::string& data);

//! The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

//! Standard output of a tool run to its end; nothing when it did not start or failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments);
//! The words of `text` (white space normalised).
QStringList words(const QString& text);
//! The words of `text` joined by single spaces.
std::string normalised(const QString& text);

//! A result string of the library, freed with free().
struct OwnedText
{
    explicit OwnedText(char* text) : data(text) {}
    ~OwnedText();
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    bool isNull() const { return data == nullptr; }
    std::string str() const { return data ? std::string(data) : std::string(); }
    char* data;
};

} // namespace pellum::test
