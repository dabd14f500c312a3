/*
 * Builds small PDFs for the tests and offers helpers for files, external tools and text
 * comparison. PdfBuilder collects pages and objects in one in-memory qpdf document until write()
 * puts it into a file; its handles belong to that document and must not be mixed with those of
 * another builder. rawPdf goes without qpdf and writes the file structure itself, so the objects
 * appear exactly as the caller spelled them. toUnicodeCMap produces text for PdfBuilder::font, and
 * deflate produces data for a stream whose dictionary names /FlateDecode.
 */
#include "tests/native/varnel_media/pdf/PdfFixtures.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pellum::test {

PdfBuilder::PdfBuilder()
{
    // Objects can only be added once qpdf has a document, so this has to come before everything
    // else.
    m_pdf.emptyPDF();
}

QPDFObjectHandle PdfBuilder::object(const std::string& text)
{
    // Parsed with the document as context, so the text may contain references such as "3 0 R".
    return m_pdf.makeIndirectObject(QPDFObjectHandle::parse(&m_pdf, text));
}

QPDFObjectHandle PdfBuilder::stream(const std::string& data, const std::string& dict)
{
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&m_pdf);
    // The data is stored as it is given. If the dictionary names a filter, the caller has to pass
    // data already encoded that way.
    s.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    // The keys are copied one by one because the stream's own dictionary has to stay in place,
    // with the entries qpdf keeps there.
    QPDFObjectHandle d = QPDFObjectHandle::parse(&m_pdf, dict);
    // replaceStreamData with a null filter keeps the filters named in the dictionary.
    for (const std::string& key : d.getKeys())
        s.getDict().replaceKey(key, d.getKey(key));
    return s;
}

// No value means no /ToUnicode at all, while an empty string attaches an empty map. Helvetica is
// one of the standard PDF fonts, so no font file is needed.
QPDFObjectHandle PdfBuilder::font(const std::optional<std::string>& toUnicode)
{
    QPDFObjectHandle f = object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    if (toUnicode)
        f.replaceKey("/ToUnicode", stream(*toUnicode));
    return f;
}

QPDFObjectHandle PdfBuilder::addPage(const std::string& content, const std::string& resources)
{
    return addPage(std::vector<std::string>{content}, resources);
}

QPDFObjectHandle PdfBuilder::addPage(const std::vector<std::string>& contents, const std::string& resources)
{
    QPDFObjectHandle page = QPDFObjectHandle::parse(&m_pdf, "<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Resources", QPDFObjectHandle::parse(&m_pdf, resources));
    // A single content becomes a plain stream and any other number an array, so tests can reach
    // both forms that PDF allows. An empty list gives an empty array.
    if (contents.size() == 1) {
        page.replaceKey("/Contents", stream(contents[0]));
    } else {
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        for (const std::string& c : contents)
            array.appendItem(stream(c));
        page.replaceKey("/Contents", array);
    }
    page = m_pdf.makeIndirectObject(page);
    // false appends the page at the end, so pages keep the order of the calls.
    QPDFPageDocumentHelper(m_pdf).addPage(QPDFPageObjectHelper(page), false);
    return page;
}

void PdfBuilder::setInfo(const std::string& dict)
{
    m_pdf.getTrailer().replaceKey("/Info", object(dict));
}

void PdfBuilder::write(const std::string& path, PdfEncryption encryption, const std::string& userPassword,
                       const std::string& ownerPassword)
{
    QPDFWriter w(m_pdf, path.c_str());
    // Together with the decode level this keeps the streams as the test made them. By default qpdf
    // would compress plain streams and re-encode others.
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
    // A fixed file ID in place of a generated one, so that it does not differ from run to run.
    w.setStaticID(true);
    const char* user = userPassword.c_str();
    const char* owner = ownerPassword.c_str();
    // Has to be set before write(). Every permission is granted, so only the passwords decide what
    // a reader can do.
    switch (encryption) {
    case PdfEncryption::None: break;
    case PdfEncryption::Rc4:
        w.setR3EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, qpdf_r3p_full);
        break;
    case PdfEncryption::Aes128:
        // Revision 4 can use RC4 or AES; the last argument selects AES.
        w.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, qpdf_r3p_full, true, true);
        break;
    case PdfEncryption::Aes256:
        w.setR6EncryptionParameters(user, owner, true, true, true, true, true, true, qpdf_r3p_full, true);
        break;
    }
    w.write();
}

// Objects are numbered from 1 in the order given. The first has to be the catalog, because the
// trailer names 1 0 R as the root.
std::string rawPdf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the position of its first byte: 9 for the
        // first object, right after the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // One more than the number of objects, because entry 0 is the head of the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // An entry has to be exactly 20 bytes, as readers compute its position: 10 digits, a
        // space, 5 digits, a space, the letter, a space and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void ensureGuiApplication()
{
    // Qt allows one application object per process, so an existing one is kept.
    if (QCoreApplication::instance())
        return;
    // Has to be set before the application is constructed, which is when Qt loads the platform
    // plugin. "offscreen" works without a display, and a value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "media_tests";
    static char* argv[] = {name, nullptr};
    // Lives to the end of the process, like the test binary's own globals.
    static auto* app = new QGuiApplication(argc, argv);
    (void)app;
}

// The entries are complete lines such as "<0041> <0058>". Codes have four hex digits, because the
// code space declared here is two bytes wide.
std::string toUnicodeCMap(const std::vector<std::string>& bfchar, const std::vector<std::string>& bfrange)
{
    std::string text = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CMapName /Test def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    if (!bfchar.empty()) {
        text += std::to_string(bfchar.size()) + " beginbfchar\n";
        for (const auto& line : bfchar)
            text += line + "\n";
        text += "endbfchar\n";
    }
    if (!bfrange.empty()) {
        text += std::to_string(bfrange.size()) + " beginbfrange\n";
        for (const auto& line : bfrange)
            text += line + "\n";
        text += "endbfrange\n";
    }
    return text + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::string deflate(const std::string& data)
{
    // compressBound gives the largest size the result can have. compress then replaces it with the
    // real size, and the resize below cuts off the unused rest.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 data.size())
        != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

// No value means the file could not be opened. An empty file gives an empty string.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the function returns. Existing contents are replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The order matters: exit status and code mean something only once the process has finished. A
    // tool that is not installed, takes more than 60 s, crashes or returns non-zero gives no
    // value.
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList words(const QString& text)
{
    // Skipping empty parts keeps leading and trailing white space from producing empty words.
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

std::string normalised(const QString& text)
{
    // Every run of white space becomes one space, so "a \n b" equals "a b" and tests do not depend
    // on how a tool lays out its lines.
    return words(text).join(u' ').toStdString();
}

OwnedText::~OwnedText()
{
    // The buffer has to come from malloc. A null result is fine, since free ignores it.
    std::free(data);
}

} // namespace pellum::test
