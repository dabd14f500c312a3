// Page vectors: bar charts, shapes, polylines and labels as JSON.
#include "native/varnel_media/VarnelMediaAbi.h"
#include "tests/native/varnel_media/pdf/PdfFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace pellum::test;
using nlohmann::json;

// Writes a small PDF, runs the extraction on its only page and hands back the parsed JSON. The
// file stays in the temporary directory as v.pdf, which lets a test call the function on it again.
class PdfVectorsTest : public testing::Test
{
protected:
    // The vectors of a one-page document with `content`; null JSON when there are none.
    json vectors(const std::string& content)
    {
        PdfBuilder b;
        // /F1 is in the resources of every page, whether or not the content uses it.
        b.addPage(content, "<< /Font << /F1 " + b.font().unparse() + " >> >>");
        const std::string file = m_dir.filePath(QStringLiteral("v.pdf")).toStdString();
        b.write(file);
        OwnedText text(pdf_extract_page_vectors(file.c_str(), 0, nullptr));
        // The unparsed text is kept for checks on exact spelling and for failure messages.
        m_raw = text.str();
        // json::parse throws on malformed text, so every test that goes through here also checks
        // that the output is valid JSON.
        return text.isNull() ? json() : json::parse(m_raw);
    }
    // Five filled rectangles of width 20 on y = 50, at x = 100, 130 and so on to 220, with heights
    // 40, 80, 120, 160 and 200. All tests that build on it add their content after the bars.
    static std::string fiveBars()
    {
        std::string content = "0.2 0.4 0.6 rg ";
        for (int i = 0; i < 5; ++i)
            content += std::to_string(100 + 30 * i) + " 50 20 " + std::to_string(40 * (i + 1)) + " re f ";
        return content;
    }
    QTemporaryDir m_dir;
    std::string m_raw;
};

TEST_F(PdfVectorsTest, FiveBarsMakeABarChart)
{
    const json v = vectors(fiveBars());
    ASSERT_FALSE(v.is_null());
    EXPECT_EQ(v["type"], "bar_chart");
    ASSERT_EQ(v["shapes"].size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v["shapes"][i]["kind"], "bar");
        EXPECT_EQ(v["shapes"][i]["x"], 100 + 30 * i);
        EXPECT_EQ(v["shapes"][i]["w"], 20);
        // A bar's value is its height in percent of the tallest one: 40 of 200 gives 20, 200 of
        // 200 gives 100.
        EXPECT_DOUBLE_EQ(v["shapes"][i]["value"].get<double>(), 20.0 * (i + 1));
        // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, or 33, 66 and 99 in hex.
        EXPECT_EQ(v["shapes"][i]["color"], "#336699");
    }
    // 170 is the mean of y + height over the bars (90, 130, 170, 210, 250), not their common y of
    // 50.
    EXPECT_EQ(v["baseline"], 170);
    EXPECT_TRUE(v["labels"].empty());
    EXPECT_TRUE(v["lines"].empty());
    // One line, no spaces, members in order.
    EXPECT_EQ(m_raw.substr(0, 46), R"({"type":"bar_chart","shapes":[{"kind":"bar","x)");
}

TEST_F(PdfVectorsTest, AWideBackgroundTurnsBarsIntoShapes)
{
    // The background is as wide as ten bars and raises the mean width from 20 to (5 * 20 + 200) /
    // 6 = 50, which none of the bars is near.
    const json v = vectors(fiveBars() + "1 1 1 rg 0 0 200 300 re f");
    EXPECT_EQ(v["type"], "shapes");
    ASSERT_EQ(v["shapes"].size(), 6u);
    // Once the result is no bar chart, a rectangle has kind "rect" and its height "h" in place of
    // a value. The background is listed last, as it was painted last.
    EXPECT_EQ(v["shapes"][5], json::parse(R"({"kind":"rect","x":0,"y":0,"w":200,"h":300,"color":"#FFFFFF"})"));
    EXPECT_TRUE(v["baseline"].is_null());
}

TEST_F(PdfVectorsTest, AStrokedRectangleCountsInTheWidthSampleOnly)
{
    // Bars of width 20 and a stroked frame of width 20: the mean stays 20.
    const json withFrame = vectors(fiveBars() + "0 0 20 300 re S");
    EXPECT_EQ(withFrame["type"], "bar_chart");
    EXPECT_EQ(withFrame["shapes"].size(), 5u);
    // A wide stroked frame pulls the mean to 50: no bars, and the frame is no shape.
    const json wide = vectors(fiveBars() + "0 0 200 300 re S");
    EXPECT_EQ(wide["type"], "shapes");
    EXPECT_EQ(wide["shapes"].size(), 5u);
}

TEST_F(PdfVectorsTest, PolylinesWithLabelsAreLines)
{
    // The doubled escapes pass two readers: C++ leaves two backslashes, and the PDF literal turns
    // them into one. The label therefore has to be escaped again for JSON, as do its quotes.
    std::string content = "BT /F1 10 Tf 1 0 0 1 40 400 Tm (Sales \"net\" \\\\ gross) Tj ET ";
    const char* colours[] = {"1 0 0 RG", "0 0.5 0 RG", "0 0 1 RG"};
    // Three series of twelve points each, one from m and eleven from l. The x steps use integer
    // division, so k = 1 gives 50 + 27 = 77.
    for (int s = 0; s < 3; ++s) {
        content += std::string(colours[s]) + " 50 " + std::to_string(100 + s * 10) + " m";
        for (int k = 1; k < 12; ++k)
            content += " " + std::to_string(50 + k * 300 / 11) + " " + std::to_string(100 + s * 10 + (k % 3) * 20) + " l";
        content += " S ";
    }
    const json v = vectors(content);
    ASSERT_FALSE(v.is_null()) << m_raw;
    EXPECT_EQ(v["type"], "lines");
    EXPECT_TRUE(v["shapes"].empty());
    EXPECT_TRUE(v["baseline"].is_null());
    ASSERT_EQ(v["labels"].size(), 1u);
    EXPECT_EQ(v["labels"][0], json::parse(R"({"text":"Sales \"net\" \\ gross","x":40,"y":400})"));
    ASSERT_EQ(v["lines"].size(), 3u);
    EXPECT_EQ(v["lines"][0]["color"], "#FF0000");
    // 0.5 * 255 is 127.5, which is rounded up to 128, hex 80.
    EXPECT_EQ(v["lines"][1]["color"], "#008000");
    EXPECT_EQ(v["lines"][2]["pts"].size(), 12u);
    // The last point of the third series: x = 50 + 11 * 300 / 11 = 350, and y = 100 + 20 + (11 %
    // 3) * 20 = 160.
    EXPECT_EQ(v["lines"][2]["pts"][11], json::parse("[350,160]"));
}

TEST_F(PdfVectorsTest, TextAloneStillGivesLabels)
{
    const json v = vectors("BT /F1 10 Tf 72 700 Td (Only words) Tj ET");
    // A page with labels alone has type "lines" even though the list of lines is empty. All
    // members are present, with null or an empty list where there is nothing to report.
    EXPECT_EQ(v, json::parse(R"({"type":"lines","shapes":[],"baseline":null,)"
                             R"("labels":[{"text":"Only words","x":72,"y":700}],"lines":[]})"));
}

TEST_F(PdfVectorsTest, LabelsAreValidUtf8EvenForRawBytes)
{
    // Without a code map a literal's bytes pass as they are; the JSON still parses.
    const json v = vectors("BT /F1 10 Tf 72 700 Td (caf\\351) Tj ET");
    ASSERT_FALSE(v.is_null()) << m_raw;
    // Octal 351 is the byte E9, which is not valid UTF-8 by itself, so it becomes U+FFFD.
    EXPECT_EQ(v["labels"][0]["text"], "caf\xEF\xBF\xBD");
}

TEST_F(PdfVectorsTest, NothingChartLikeGivesNull)
{
    // One line and one rectangle without any text are too little for a result. Null stands for
    // "nothing to show" here, not for an error.
    EXPECT_TRUE(vectors("0 0 m 100 100 l S 0 0 50 50 re f").is_null());
    EXPECT_TRUE(vectors("").is_null());
}

TEST_F(PdfVectorsTest, LongAndTinyPolylinesAreNotListed)
{
    // The label makes sure there is a result to look at, however few lines are listed. The first
    // polyline has 51 points, one from m and 50 from l.
    std::string content = "BT (x) Tj ET 0 0 m";
    for (int k = 1; k < 51; ++k)
        content += " " + std::to_string(k * 5) + " 0 l";
    content += " S 0 0 m 9 9 l 3 4 l S 0 0 m 10 0 l S";
    // The 51-point line is left out, and so is the second one, whose extent is 9 by 9. The third
    // is kept: it is 10 long, although it has no height.
    const json v = vectors(content);
    ASSERT_EQ(v["lines"].size(), 1u);
    EXPECT_EQ(v["lines"][0]["pts"].size(), 2u);
}

TEST_F(PdfVectorsTest, ColourComponentsAreClamped)
{
    // 1.2 is cut to 1 and -0.1 to 0 before scaling, giving FF and 00. Two rectangles of equal
    // width already count as a bar chart.
    const json v = vectors("1.2 -0.1 0.5 rg 0 0 10 10 re f 10 0 10 10 re f");
    EXPECT_EQ(v["type"], "bar_chart");
    EXPECT_EQ(v["shapes"][0]["color"], "#FF0080");
}

TEST_F(PdfVectorsTest, StaysValidJsonForInfiniteAndHugeCoordinates)
{
    // A token holds at most 255 bytes, so numbers stay finite; scaling by the text matrix
    // takes positions to infinity (1e200 x 1e200) and then to NaN (inf - inf).
    const std::string huge = "1" + std::string(200, '0');
    const json v = vectors("0 0 " + huge + " 10 re f 0 0 " + huge + " 10 re f BT " + huge + " 0 0 1 0 0 Tm " + huge
                           + " 5 Td (x) Tj -" + huge + " 0 Td (y) Tj ET");
    ASSERT_FALSE(v.is_null()) << m_raw;
    EXPECT_EQ(v["type"], "bar_chart");
    // The comparison is relative, since 1e200 itself lies far beyond any useful absolute
    // tolerance.
    EXPECT_NEAR(v["shapes"][0]["w"].get<double>() / 1e200, 1.0, 1e-9); // all 201 digits written
    ASSERT_EQ(v["labels"].size(), 2u);
    EXPECT_TRUE(v["labels"][0]["x"].is_null()); // infinite
    // Only the x scale of the text matrix is huge. The y scale is 1, so y stays 5 while x, which
    // JSON cannot express as a number, becomes null.
    EXPECT_EQ(v["labels"][0]["y"], 5);
    EXPECT_TRUE(v["labels"][1]["x"].is_null()); // NaN
}

TEST_F(PdfVectorsTest, BadIndexOrPathGivesNull)
{
    // Called only to write v.pdf; the result is not needed. The file has one page, so index 1 is
    // already past the end.
    vectors(fiveBars());
    const std::string file = m_dir.filePath(QStringLiteral("v.pdf")).toStdString();
    EXPECT_EQ(pdf_extract_page_vectors(file.c_str(), 1, nullptr), nullptr);
    EXPECT_EQ(pdf_extract_page_vectors(file.c_str(), -1, nullptr), nullptr);
    EXPECT_EQ(pdf_extract_page_vectors(nullptr, 0, nullptr), nullptr);
}

// A chart drawn with Qt's PDF writer. Beside the assertions, the test leaves the page (as
// pdftoppm renders it) and a drawing of our JSON side by side in its output folder.
TEST_F(PdfVectorsTest, QtDrawnChartsAreSeen)
{
    ensureGuiApplication();
    const std::string file = m_dir.filePath(QStringLiteral("chart.pdf")).toStdString();
    {
        // The writer and painter live in a block of their own. On leaving it the painter is
        // destroyed before the writer it paints on, and the PDF is complete before it is read
        // below.
        QPdfWriter writer(QString::fromStdString(file));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        // Without margins, and at 72 dots per inch, painter coordinates are points measured from
        // the corner of the sheet, so the numbers drawn here can be compared with those in the
        // JSON.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        painter.setFont(font);
        const int heights[] = {60, 120, 90, 180, 150};
        for (int i = 0; i < 5; ++i) {
            // The painter's y axis points down: each bar starts at 400 minus its height and ends
            // at 400, so all stand on one line with their labels below.
            painter.fillRect(QRectF(80 + 50 * i, 400 - heights[i], 30, heights[i]), QColor(40, 90, 200));
            painter.drawText(QPointF(82 + 50 * i, 420), QStringLiteral("Q%1").arg(i + 1));
        }
        writer.newPage();
        painter.setPen(QPen(QColor(200, 30, 30), 2));
        QPolygonF series;
        for (int k = 0; k < 12; ++k)
            series << QPointF(60 + k * 40, 500 - (k % 4) * 35);
        painter.drawPolyline(series);
        painter.drawText(QPointF(60, 540), QStringLiteral("Monthly orders"));
    }
    OwnedText bars(pdf_extract_page_vectors(file.c_str(), 0, nullptr));
    ASSERT_FALSE(bars.isNull());
    const json chart = json::parse(bars.str());
    EXPECT_EQ(chart["type"], "bar_chart");
    ASSERT_EQ(chart["shapes"].size(), 5u);
    EXPECT_DOUBLE_EQ(chart["shapes"][3]["value"].get<double>(), 100.0);
    // 60 of 180 is 33.33 percent, so values are rounded to one decimal.
    EXPECT_DOUBLE_EQ(chart["shapes"][0]["value"].get<double>(), 33.3);
    // Qt places every glyph on its own, so each glyph is a run of text of its own.
    EXPECT_EQ(chart["labels"].size(), 10u);

    OwnedText lines(pdf_extract_page_vectors(file.c_str(), 1, nullptr));
    ASSERT_FALSE(lines.isNull());
    const json series = json::parse(lines.str());
    EXPECT_EQ(series["type"], "lines");
    ASSERT_GE(series["lines"].size(), 1u);
    EXPECT_EQ(series["lines"][0]["pts"].size(), 12u);

    // The pictures: the page rendered by pdftoppm beside our JSON drawn in page space.
    const QString out = QStringLiteral(VM_TEST_OUTPUT_DIR "/pdf-vectors");
    QDir().mkpath(out);
    for (int page = 0; page < 2; ++page) {
        const json& v = page == 0 ? chart : series;
        const QString prefix = out + QStringLiteral("/page%1").arg(page + 1);
        // At 72 dots per inch the A4 page comes out at about the size of the image below, so the
        // two pictures can be laid side by side. The tool's result is not checked, as the picture
        // is only for looking at.
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                             QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
                                             QString::number(page + 1), QStringLiteral("-singlefile"),
                                             QString::fromStdString(file), prefix + QStringLiteral("-pdftoppm")});
        QImage drawn(595, 842, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter p(&drawn);
        // Qt's pages flip the y axis with "1 0 0 -1 0 842 cm"; our coordinates are the stream's own.
        for (const json& s : v["shapes"]) {
            // The JSON holds percentages, so the height is rebuilt from the tallest bar drawn
            // above, 180. For 33.3 that is 59.94, which puts the top at 340.06 when the baseline
            // is 400. A change to the heights array must be followed here.
            const double top = v["baseline"].get<double>() - s["value"].get<double>() / 100.0 * 180;
            p.fillRect(QRectF(s["x"].get<double>(), top, s["w"].get<double>(), v["baseline"].get<double>() - top),
                       QColor(QString::fromStdString(s["color"].get<std::string>())));
        }
        for (const json& line : v["lines"]) {
            QPolygonF pts;
            for (const json& pt : line["pts"])
                pts << QPointF(pt[0].get<double>(), pt[1].get<double>());
            p.setPen(QPen(QColor(QString::fromStdString(line["color"].get<std::string>())), 2));
            p.drawPolyline(pts);
        }
        p.setPen(Qt::darkGray);
        // Label positions carry the opposite sign in y from the shapes and lines of the same page,
        // so y is negated to put them in the image.
        for (const json& label : v["labels"])
            p.drawText(QPointF(label["x"].get<double>(), -label["y"].get<double>()),
                       QString::fromStdString(label["text"].get<std::string>()));
        // Painting has to end before the image is saved.
        p.end();
        EXPECT_TRUE(drawn.save(prefix + QStringLiteral("-ours.png")));
    }
}

} // namespace
