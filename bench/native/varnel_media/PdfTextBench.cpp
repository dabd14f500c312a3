// Text extraction against pdftotext on the same file, and a page of 10,000 characters
// under a code map that spans the whole 16-bit range.
//
// BM_ExtractQtDocument reports "ratio": our time per document over pdftotext's (median of
// its runs, process start included); the goal is 1.5 or less.
#include "native/varnel_media/VarnelMediaAbi.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Created on the first call and shared by both documents. The cached paths point into it, so it
// lives until the process exits, when its destructor removes the folder with the PDFs.
QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Twenty A4 pages of wrapped paragraphs in an embedded font with a ToUnicode map.
std::string qtDocument()
{
    // Runs once, on the first call. The benchmark library may enter a benchmark function several
    // times to settle on an iteration count, and later entries reuse the finished file.
    static const std::string path = [] {
        const std::string file = workDir().filePath(QStringLiteral("paragraphs.pdf")).toStdString();
        QPdfWriter writer(QString::fromStdString(file));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        // Declared after the writer, so it is destroyed first: its destructor ends the painting
        // and completes the PDF before a caller gets the path.
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        painter.setFont(font);
        const QString paragraph = QStringLiteral(
            "The quarterly figures for the northern depots show steady growth in orders, with 4,310 units shipped "
            "and returns down to 2.1%. Staff rosters for the winter weeks are attached below; please confirm "
            "your shifts by Friday. ");
        for (int page = 0; page < 20; ++page) {
            // Painting starts on a page that is already open; a call for page 0 too would leave a
            // blank one in front and make 21.
            if (page > 0)
                writer.newPage();
            painter.drawText(QRectF(40, 40, 500, 760), Qt::TextWordWrap, paragraph.repeated(14));
        }
        return file;
    }();
    return path;
}

// One page showing 10,000 two-byte codes through a 0000-FFFF range map.
std::string fullRangeDocument()
{
    static const std::string path = [] {
        QPDF pdf;
        pdf.emptyPDF();
        // The single range maps each code to the character of the same number, <4E00> to U+4E00,
        // so one short entry stands for 65,536 mappings while the page uses 2,000 of them.
        const std::string cmap =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
            "endcodespacerange 1 beginbfrange <0000> <FFFF> <0000> endbfrange endcmap end end";
        QPDFObjectHandle toUnicode = QPDFObjectHandle::newStream(&pdf, cmap);
        QPDFObjectHandle font = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
        font.replaceKey("/ToUnicode", toUnicode);
        std::string content = "BT /F1 10 Tf 40 800 Td ";
        // 100 lines of two 50-code strings make 10,000 codes. Baselines run from 800 down to 800 -
        // 99 * 8 = 8, so the last line is still on the page.
        for (int line = 0; line < 100; ++line) {
            for (int half = 0; half < 2; ++half) {
                content += '<';
                for (int k = 0; k < 50; ++k) {
                    char code[8];
                    std::snprintf(code, sizeof code, "%04X", 0x4E00 + (line * 100 + half * 50 + k) % 2000);
                    content += code;
                }
                content += "> Tj ";
            }
            content += "0 -8 Td ";
        }
        content += "ET";
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 842] >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
        const std::string file = workDir().filePath(QStringLiteral("full-range.pdf")).toStdString();
        QPDFWriter writer(pdf, file.c_str());
        writer.write();
        return file;
    }();
    return path;
}

// Median wall time of seven runs, the fourth after sorting, so one slow start does not move it.
// Returns 0 as soon as a run fails, which callers must read as no measurement.
double pdftotextSeconds(const std::string& file)
{
    const std::string command = "pdftotext '" + file + "' /dev/null";
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 0;
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void BM_ExtractQtDocument(benchmark::State& state)
{
    const std::string file = qtDocument();
    size_t bytes = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        char* text = pdf_extract_text(file.c_str(), nullptr);
        // Summed by hand because the ratio needs the extraction alone; measuring the length and
        // freeing the text fall outside this total.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes = text ? std::char_traits<char>::length(text) : 0;
        free_pdf_string(text);
    }
    const double reference = pdftotextSeconds(file);
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.counters["pdftotext_ms"] = reference * 1000;
    // A reference of 0 means pdftotext failed, so the ratio is left out. For example, 30 ms over
    // 10 iterations against 2 ms gives 1.5.
    if (reference > 0)
        state.counters["ratio"] = total / static_cast<double>(state.iterations()) / reference;
}
BENCHMARK(BM_ExtractQtDocument)->Unit(benchmark::kMillisecond);

void BM_FullRangeMapPage(benchmark::State& state)
{
    const std::string file = fullRangeDocument();
    for (auto _ : state) {
        char* text = pdf_extract_page_text(file.c_str(), 0, nullptr, nullptr);
        benchmark::DoNotOptimize(text);
        free_pdf_string(text);
    }
    state.counters["pdftotext_ms"] = pdftotextSeconds(file) * 1000;
}
BENCHMARK(BM_FullRangeMapPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plugin when constructed.
    // Offscreen lets the fonts and painter work without a display, and a platform already set in
    // the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
