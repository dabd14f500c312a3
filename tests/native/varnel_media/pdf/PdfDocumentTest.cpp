// Whole-document operations: page count, encryption, metadata and dates, images.
#include "native/varnel_media/pdf/PdfDate.h"
#include "native/varnel_media/pdf/PdfInternal.h"
#include "tests/native/varnel_media/pdf/PdfFixtures.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace pellum::test;
using varnel::pdf::formatUtcDate;
using varnel::pdf::parsePdfDate;

// googletest builds a new fixture for every test, so each one has a temporary folder of its own
// that is deleted with it. Tests can reuse file names without seeing each other's files.
class PdfDocumentTest : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_dir.filePath(QString::fromStdString(name)).toStdString(); }
    // Writes the document and returns its path, so a call can stand directly in an argument. The
    // default name is the same each time: a second call within one test replaces the file unless
    // it passes another name.
    std::string written(PdfBuilder& builder, const std::string& name = "doc.pdf",
                        PdfEncryption encryption = PdfEncryption::None, const std::string& user = {})
    {
        builder.write(path(name), encryption, user);
        return path(name);
    }
    std::string folder(const std::string& name) const
    {
        QDir(m_dir.path()).mkpath(QString::fromStdString(name));
        return path(name);
    }
    QTemporaryDir m_dir;
};

TEST_F(PdfDocumentTest, AFileThatIsNoPdfFailsEveryCall)
{
    writeFile(path("note.pdf"), "just some text, no PDF at all\n");
    const std::string p = path("note.pdf");
    EXPECT_EQ(pdf_get_page_count_internal(p.c_str(), nullptr), -1);
    // -1 has to stay distinct from 0, which means a readable document without images.
    EXPECT_EQ(pdf_has_images_internal(p.c_str(), nullptr), -1);
    EXPECT_EQ(pdf_extract_images_internal(p.c_str(), m_dir.path().toUtf8().constData(), nullptr), -1);
    EXPECT_EQ(pdf_get_metadata_internal(p.c_str(), nullptr), nullptr);
    EXPECT_EQ(pdf_check_encryption_internal(p.c_str(), nullptr), -1);
    EXPECT_EQ(pdf_get_page_count_internal(path("missing.pdf").c_str(), nullptr), -1);
}

TEST_F(PdfDocumentTest, NullPathsFail)
{
    EXPECT_EQ(pdf_get_page_count_internal(nullptr, nullptr), -1);
    EXPECT_EQ(pdf_check_encryption_internal(nullptr, nullptr), -1);
    EXPECT_EQ(pdf_get_metadata_internal(nullptr, nullptr), nullptr);
    EXPECT_EQ(pdf_has_images_internal(nullptr, nullptr), -1);
    EXPECT_EQ(pdf_extract_images_internal(nullptr, "/tmp", nullptr), -1);
    // A valid document this time, so that the null folder is the only possible reason for the
    // failure.
    PdfBuilder b;
    b.addPage("");
    EXPECT_EQ(pdf_extract_images_internal(written(b).c_str(), nullptr, nullptr), -1);
}

TEST_F(PdfDocumentTest, CountsPages)
{
    PdfBuilder b;
    for (int i = 0; i < 3; ++i)
        b.addPage("");
    EXPECT_EQ(pdf_get_page_count_internal(written(b).c_str(), nullptr), 3);
}

// One way of writing a file combined with one way of opening it. The expected result is 0 when the
// document opens, 1 when it needs another password and -1 when it cannot be read.
struct EncryptionCase
{
    // Becomes part of the test name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    PdfEncryption encryption;
    // Turned into a std::string when the file is written, so it must not be null. Unencrypted
    // cases pass an empty string.
    const char* userPassword; // set when writing
    const char* given;        // given to the check, may be null
    int expected;
};

class EncryptionCheck : public PdfDocumentTest, public testing::WithParamInterface<EncryptionCase>
{
};

TEST_P(EncryptionCheck, TellsOpenFromLockedFromBroken)
{
    const EncryptionCase& c = GetParam();
    PdfBuilder b;
    b.addPage("BT (x) Tj ET");
    const std::string file = written(b, "enc.pdf", c.encryption, c.userPassword);
    EXPECT_EQ(pdf_check_encryption_internal(file.c_str(), c.given), c.expected);
    // The page count does not tell locked from broken: it is 1 for the single page when the file
    // opens and -1 otherwise.
    EXPECT_EQ(pdf_get_page_count_internal(file.c_str(), c.given), c.expected == 0 ? 1 : -1);
}

// An empty user password still encrypts the file, but any reader can open it, so it counts as
// open. The owner password opens a file just as the user password does. written() passes none, so
// the case with "owner" depends on the default argument of PdfBuilder::write.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncryptionCheck,
    testing::Values(EncryptionCase{"plain", PdfEncryption::None, "", nullptr, 0},
                    EncryptionCase{"rc4_no_password", PdfEncryption::Rc4, "secret", nullptr, 1},
                    EncryptionCase{"rc4_wrong_password", PdfEncryption::Rc4, "secret", "guess", 1},
                    EncryptionCase{"rc4_user_password", PdfEncryption::Rc4, "secret", "secret", 0},
                    EncryptionCase{"rc4_owner_password", PdfEncryption::Rc4, "secret", "owner", 0},
                    EncryptionCase{"rc4_empty_user_password", PdfEncryption::Rc4, "", nullptr, 0},
                    EncryptionCase{"aes128_no_password", PdfEncryption::Aes128, "secret", nullptr, 1},
                    EncryptionCase{"aes128_user_password", PdfEncryption::Aes128, "secret", "secret", 0},
                    EncryptionCase{"aes256_no_password", PdfEncryption::Aes256, "secret", nullptr, 1},
                    EncryptionCase{"aes256_user_password", PdfEncryption::Aes256, "secret", "secret", 0}),
    [](const testing::TestParamInfo<EncryptionCase>& info) { return std::string(info.param.name); });

TEST_F(PdfDocumentTest, EncryptedTextReadsWithThePassword)
{
    PdfBuilder b;
    b.addPage("BT (Confidential) Tj ET");
    const std::string file = written(b, "enc.pdf", PdfEncryption::Aes128, "secret");
    // Without the password the result is null and not an empty text, so a caller can tell a locked
    // file from a blank page.
    EXPECT_EQ(pdf_extract_text_internal(file.c_str(), nullptr, nullptr), nullptr);
    OwnedText text(pdf_extract_text_internal(file.c_str(), nullptr, "secret"));
    EXPECT_EQ(text.str(), "Confidential");
}

TEST_F(PdfDocumentTest, DamagedCrossReferenceIsRepairedButFailsTheStrictCheck)
{
    PdfBuilder b;
    b.addPage("BT (Still here) Tj ET");
    std::string bytes = *readFile(written(b));
    // Searched from the end, because the last startxref is the one that readers follow.
    const size_t xref = bytes.rfind("startxref");
    ASSERT_NE(xref, std::string::npos);
    // The objects stay intact and only the pointer to the cross-reference table is wrong. A reader
    // has to find the objects by scanning the file, which the page count and the text extraction
    // manage.
    bytes = bytes.substr(0, xref) + "startxref\n12345\n%%EOF\n";
    writeFile(path("damaged.pdf"), bytes);
    const std::string file = path("damaged.pdf");
    EXPECT_EQ(pdf_get_page_count_internal(file.c_str(), nullptr), 1);
    OwnedText text(pdf_extract_text_internal(file.c_str(), nullptr, nullptr));
    EXPECT_EQ(text.str(), "Still here");
    // The check reports such a file as broken (-1) although the other calls can read it, so its
    // answer does not predict theirs.
    EXPECT_EQ(pdf_check_encryption_internal(file.c_str(), nullptr), -1);
}

struct MetadataCase
{
    const char* name;
    std::string info; // Info dictionary, empty for none
    std::string lang;
    // Compared as a whole, so the order of the members and the absence of spaces are part of the
    // expectation.
    std::string expected;
};

class Metadata : public PdfDocumentTest, public testing::WithParamInterface<MetadataCase>
{
};

TEST_P(Metadata, IsOneLineOfJson)
{
    PdfBuilder b;
    b.addPage("");
    // An empty string leaves /Info out altogether, which is not the same as an empty dictionary.
    if (!GetParam().info.empty())
        b.setInfo(GetParam().info);
    // The language is stored in the document catalog and not in /Info, hence the separate member.
    if (!GetParam().lang.empty())
        b.qpdf().getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(GetParam().lang));
    OwnedText json(pdf_get_metadata_internal(written(b).c_str(), nullptr));
    ASSERT_FALSE(json.isNull());
    EXPECT_EQ(json.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Metadata,
    testing::Values(
        MetadataCase{"nothing", "", "", "{}"},
        MetadataCase{"title_with_a_quote", "<< /Title (Say \"hi\") >>", "", R"({"title":"Say \"hi\""})"},
        MetadataCase{"all_members_in_order",
                     "<< /Producer (P) /Creator (C) /Keywords (K) /Subject (S) /Author (A) /Title (T)"
                     " /ModDate (D:20240202) /CreationDate (D:20240101120000+02'00) >>",
                     "en-GB",
                     R"({"title":"T","author":"A","subject":"S","keywords":"K","creator":"C","producer":"P",)"
                     R"("language":"en-GB","creation_date":"2024-01-01T10:00:00Z",)"
                     R"("modification_date":"2024-02-02T00:00:00Z"})"},
        MetadataCase{"escapes", "<< /Title (a\\\\b\\tc\\nd\\001e) >>", "", R"({"title":"a\\b\tc\nd\u0001e"})"},
        MetadataCase{"utf16_title_as_utf8", "<< /Title <FEFF00E9004C> >>", "", "{\"title\":\"\xC3\xA9L\"}"},
        MetadataCase{"pdfdoc_title_as_utf8", "<< /Title <E9> >>", "", "{\"title\":\"\xC3\xA9\"}"},
        MetadataCase{"non_strings_and_bad_dates_left_out",
                     "<< /Title 42 /Author /Name /CreationDate (yesterday) /ModDate (D:19700101000000Z) >>", "",
                     "{}"}),
    [](const testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

struct DateCase
{
    const char* text;
    const char* expected; // null when the date is refused
};

class PdfDates : public testing::TestWithParam<DateCase>
{
};

TEST_P(PdfDates, ReadWithTheirZone)
{
    const auto seconds = parsePdfDate(GetParam().text);
    // For a refused date the parser must return no value at all. There is nothing to format then.
    if (!GetParam().expected) {
        EXPECT_FALSE(seconds.has_value());
        return;
    }
    ASSERT_TRUE(seconds.has_value());
    EXPECT_EQ(formatUtcDate(*seconds), GetParam().expected);
}

// The offset is taken off to reach UTC: 12:00 at +02 is 10:00, and 12:00 at -05'30 is 17:30.
// Missing parts default to the first month, the first day and midnight, and a missing zone counts
// as UTC. Refused are a text without "D:", month 13, a day or an hour offset of one digit,
// trailing characters, and dates that are not after the start of 1970.
INSTANTIATE_TEST_SUITE_P(
    Cases, PdfDates,
    testing::Values(DateCase{"D:20240101120000+02'00", "2024-01-01T10:00:00Z"},
                    DateCase{"D:20240101120000+02'00'", "2024-01-01T10:00:00Z"},
                    DateCase{"D:20240101120000+02", "2024-01-01T10:00:00Z"},
                    DateCase{"D:20240101120000-05'30", "2024-01-01T17:30:00Z"},
                    DateCase{"D:20240101120000Z", "2024-01-01T12:00:00Z"},
                    DateCase{"D:20240101120000", "2024-01-01T12:00:00Z"}, DateCase{"D:2024", "2024-01-01T00:00:00Z"},
                    DateCase{"D:202403", "2024-03-01T00:00:00Z"}, DateCase{"D:2024022910", "2024-02-29T10:00:00Z"},
                    DateCase{"20240101", nullptr}, DateCase{"D:20241301", nullptr}, DateCase{"D:2024010", nullptr},
                    DateCase{"D:19700101000000Z", nullptr}, DateCase{"D:19600101", nullptr},
                    DateCase{"D:20240101120000+2", nullptr}, DateCase{"D:20240101120000 ", nullptr}));

TEST_F(PdfDocumentTest, FindsImagesThatNoPageUses)
{
    PdfBuilder b;
    b.addPage("BT (no image here) Tj ET");
    // The first write serves as the control: a page with nothing but text gives 0. The same
    // builder then gets the image and is written again under another name.
    EXPECT_EQ(pdf_has_images_internal(written(b, "none.pdf").c_str(), nullptr), 0);
    // Referenced from the catalog only, so that the writer keeps it.
    b.qpdf().getRoot().replaceKey(
        "/Unused", b.stream(std::string(3, '\x7F'),
                            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 >>"));
    // Found although no page refers to it, so the search has to go through the document's objects
    // and not through the resources of the pages.
    EXPECT_EQ(pdf_has_images_internal(written(b, "one.pdf").c_str(), nullptr), 1);
}

} // namespace
