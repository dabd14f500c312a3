// Content-stream tokens, the interpreter with a graphics record, and ToUnicode maps, all
// from the same bytes: none of them may read out of bounds or loop without end.
#include "native/varnel_media/pdf/ContentInterpreter.h"
#include "native/varnel_media/pdf/ContentTokenizer.h"
#include "native/varnel_media/pdf/FontTable.h"
#include "native/varnel_media/pdf/GraphicsRecord.h"
#include "native/varnel_media/pdf/TextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel::pdf;
    ContentTokenizer tokens(data, size);
    char token[ContentTokenizer::kTokenSize];
    while (tokens.next(token)) {
    }

    auto fonts = std::make_unique<FontTable>();
    FontEntry* mapped = fonts->add("F1");
    mapped->map.parseToUnicode(data, size);
    fonts->add("F2");
    auto record = std::make_unique<GraphicsRecord>();
    TextBuffer text(256);
    interpretContentStream(data, size, text, *fonts, record.get());
    return 0;
}
