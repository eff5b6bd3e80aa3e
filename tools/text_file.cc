#include "tools/text_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "tools/regular_file.h"
#include "tools/text_convert.h"
#include "tools/text_encoding.h"

namespace qfjsbinding {

namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && bytes.compare(0, mark.size(), mark) == 0;
}

// The decoding rules in order: first matching mark wins, then the code page.
enum class Encoding { kUtf8Marked, kUtf32Marked, kUtf16Le, kUtf16Be, kBytes, kCodePage };

Encoding EncodingOf(std::string_view head, std::string_view codePage) {
    using namespace std::string_view_literals;
    if (StartsWith(head, "\xEF\xBB\xBF"sv)) return Encoding::kUtf8Marked;
    if (StartsWith(head, "\x00\x00\xFE\xFF"sv) || StartsWith(head, "\xFF\xFE\x00\x00"sv)) return Encoding::kUtf32Marked;
    if (StartsWith(head, "\xFF\xFE"sv)) return Encoding::kUtf16Le;
    if (StartsWith(head, "\xFE\xFF"sv)) return Encoding::kUtf16Be;
    return codePage.empty() ? Encoding::kBytes : Encoding::kCodePage;
}

// ICU takes fewer than 2^31 bytes; so many bytes of any code page would make
// more characters than a script string holds anyway.
bool FitsIcu(std::size_t size) {
    return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

// Reads and decodes the whole file in one piece. The size comes from
// positioning at the end; only regular files have a size that means anything
// (a directory reports a huge one, a pipe none), and only they are opened
// (regular_file.h).
TextFileRead ReadAndDecode(const boost::filesystem::path& file, std::string_view codePage, std::string* text) {
    FileStream f = OpenRegularFile(file.native(), FileAccess::kRead);
    if (!f) return TextFileRead::kUnreadable;
    if (fseeko(f.get(), 0, SEEK_END) != 0) return TextFileRead::kUnreadable;
    const off_t end = ftello(f.get());
    if (end < 0 || fseeko(f.get(), 0, SEEK_SET) != 0) return TextFileRead::kUnreadable;
    if (static_cast<std::uintmax_t>(end) > std::numeric_limits<std::size_t>::max() / 2) return TextFileRead::kTooLarge;
    const auto size = static_cast<std::size_t>(end);

    // The mark decides before anything large is read.
    char head[4] = {};
    const std::size_t headSize = std::fread(head, 1, std::min(size, sizeof head), f.get());
    const Encoding encoding = EncodingOf(std::string_view(head, headSize), codePage);
    if (encoding == Encoding::kUtf32Marked) return TextFileRead::kUnreadable;
    if (encoding == Encoding::kCodePage && !FitsIcu(size)) return TextFileRead::kTooLarge;
    if (fseeko(f.get(), 0, SEEK_SET) != 0) return TextFileRead::kUnreadable;

    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = std::fread(bytes.data() + done, 1, size - done, f.get());
        if (n == 0) return TextFileRead::kUnreadable;
        done += n;
    }
    f.reset();

    switch (encoding) {
        case Encoding::kUtf8Marked:
            bytes.erase(0, 3);
            *text = std::move(bytes);
            break;
        case Encoding::kUtf16Le:
        case Encoding::kUtf16Be:
            // Malformed UTF-16 decodes to the empty text.
            if (!Utf16BytesToUtf8(std::string_view(bytes).substr(2), encoding == Encoding::kUtf16Be, text)) {
                text->clear();
            }
            break;
        case Encoding::kBytes: *text = std::move(bytes); break;
        case Encoding::kCodePage:
            // A code page ICU does not know decodes to the empty text.
            if (!CodePageToUtf8(bytes, codePage, text)) text->clear();
            break;
        case Encoding::kUtf32Marked: return TextFileRead::kUnreadable;
    }
    return TextFileRead::kText;
}

}  // namespace

TextFileRead ReadTextFile(const boost::filesystem::path& file, std::string& out, std::string_view codePage) {
    try {
        std::string text;
        const TextFileRead read = ReadAndDecode(file, codePage, &text);
        if (read != TextFileRead::kText) return read;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        out = std::move(text);
        return TextFileRead::kText;
    } catch (const std::bad_alloc&) {
        return TextFileRead::kTooLarge;
    } catch (const std::length_error&) {
        return TextFileRead::kTooLarge;
    }
}

bool LoadTextFile(const boost::filesystem::path& file, std::string& out, std::string_view codePage) {
    return ReadTextFile(file, out, codePage) == TextFileRead::kText;
}

}  // namespace qfjsbinding
