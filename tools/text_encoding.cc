/*
 * Converts text between UTF-8 and other encodings: UTF-16 and UTF-32 as raw bytes in either byte
 * order, done by hand, and named code pages, done through ICU converters. Each public function
 * builds its result in a local string and moves it into `out` only on success, so a false return
 * leaves `out` as it was. A failed allocation is caught and reported as false rather than thrown.
 * The ICU paths first check that the length fits ICU's 32-bit lengths, then open the converter by
 * name; OwnedConverter closes it on every return.
 */
#include "tools/text_encoding.h"

#include <limits>
#include <memory>
#include <new>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "tools/text_convert.h"

namespace qfjsbinding {

namespace {

constexpr char32_t kMaxScalar = 0x10FFFF;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Writes one 16-bit unit as two bytes: 0xFEFF gives FE FF in big-endian order and FF FE in
// little-endian order.
void AppendUnit16(std::uint16_t u, bool bigEndian, std::string* out) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
        out->push_back(hi);
        out->push_back(lo);
    } else {
        out->push_back(lo);
        out->push_back(hi);
    }
}

// bytes holds the value least significant byte first, so little-endian appends it as it is and
// big-endian reverses it: 0x1F600 gives 00 F6 01 00 or 00 01 F6 00.
void AppendUnit32(char32_t c, bool bigEndian, std::string* out) {
    char bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((c >> (8 * k)) & 0xFF);
    if (bigEndian) {
        for (int k = 3; k >= 0; --k) out->push_back(bytes[k]);
    } else {
        out->append(bytes, 4);
    }
}

struct ConverterCloser {
    void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using OwnedConverter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU takes the name as a C string and an empty one means "the default
// converter"; both would turn a script's mistake into some other encoding.
OwnedConverter OpenConverter(std::string_view name) {
    if (name.empty() || ContainsNul(name)) return nullptr;
    const std::string cname(name);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(cname.c_str(), &status);
    // Any converter returned alongside a failure status is closed here before null is returned.
    if (U_FAILURE(status)) {
        if (converter) ucnv_close(converter);
        return nullptr;
    }
    return OwnedConverter(converter);
}

// ICU takes lengths as int32_t, so 2^31 - 1 bytes is the most that one call can be given.
bool FitsIcuLength(std::size_t size) {
    return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// Writes the 1 to 4 byte UTF-8 form, or returns false and writes nothing for values above U+10FFFF
// and for surrogates. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, giving 0xC0 | 3, and 0xE9 & 0x3F is
// 0x29, giving 0x80 | 0x29.
bool AppendUtf8(char32_t c, std::string* out) {
    if (c > kMaxScalar || IsSurrogate(c)) return false;
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return true;
}

bool Utf16BytesToUtf8(std::string_view bytes, bool bigEndian, std::string* out) {
    try {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        // An odd last byte is left out of units and so ignored.
        const std::size_t units = bytes.size() / 2;
        auto unit = [&](std::size_t i) -> char32_t {
            const unsigned first = b[2 * i];
            const unsigned second = b[2 * i + 1];
            return bigEndian ? ((first << 8) | second) : ((second << 8) | first);
        };
        std::string text;
        text.reserve(units * 2);
        for (std::size_t i = 0; i < units; ++i) {
            char32_t c = unit(i);
            // A high surrogate must be followed by a low one: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = U+1F600. A high surrogate at the end, or a low one on its own, makes
            // the whole input fail.
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= units) return false;
                const char32_t low = unit(i + 1);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return false;
            }
            // c is always a scalar value here (a non-surrogate below 0x10000, or a combined pair
            // up to U+10FFFF), so AppendUtf8 cannot refuse it.
            AppendUtf8(c, &text);
        }
        *out = std::move(text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Utf8ToUtf16Bytes(std::string_view text, bool bigEndian, std::string* out) {
    try {
        std::string bytes;
        bytes.reserve(text.size() * 2);
        // No byte-order mark is written. Code points above the BMP become a surrogate pair:
        // U+1F600 leaves v = 0xF600, whose top ten bits 0x3D give D83D and whose low ten bits
        // 0x200 give DE00.
        const bool ok = DecodeUtf8(text, [&](char32_t c) {
            if (c >= 0x10000) {
                const char32_t v = c - 0x10000;
                AppendUnit16(static_cast<std::uint16_t>(0xD800 + (v >> 10)), bigEndian, &bytes);
                AppendUnit16(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), bigEndian, &bytes);
            } else {
                AppendUnit16(static_cast<std::uint16_t>(c), bigEndian, &bytes);
            }
        });
        // When DecodeUtf8 reports failure, the partly built bytes are discarded.
        if (!ok) return false;
        *out = std::move(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Utf8ToUtf32Bytes(std::string_view text, bool bigEndian, std::string* out) {
    try {
        std::string bytes;
        bytes.reserve(text.size() * 4);
        if (!DecodeUtf8(text, [&](char32_t c) { AppendUnit32(c, bigEndian, &bytes); })) return false;
        *out = std::move(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CodePageToUtf8(std::string_view bytes, std::string_view codePage, std::string* out) {
    try {
        if (!FitsIcuLength(bytes.size())) return false;
        OwnedConverter converter = OpenConverter(codePage);
        if (!converter) return false;
        UErrorCode status = U_ZERO_ERROR;
        // The converter decodes the bytes into ICU's UTF-16 string; a failure status or a bogus
        // string ends in false.
        const icu::UnicodeString unicode(bytes.data(), static_cast<std::int32_t>(bytes.size()), converter.get(),
                                         status);
        if (U_FAILURE(status) || unicode.isBogus()) return false;
        std::string text;
        unicode.toUTF8String(text);
        *out = std::move(text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Utf8ToCodePage(std::string_view text, std::string_view codePage, std::string* out) {
    try {
        if (!FitsIcuLength(text.size())) return false;
        OwnedConverter converter = OpenConverter(codePage);
        if (!converter) return false;
        // fromUTF8 builds ICU's UTF-16 form of the text, which ucnv_fromUChars then encodes into
        // the code page.
        const icu::UnicodeString unicode =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
        if (unicode.isBogus()) return false;

        // Measure first, then convert into a buffer of exactly that size.
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t needed =
            ucnv_fromUChars(converter.get(), nullptr, 0, unicode.getBuffer(), unicode.length(), &status);
        // The measuring call has no buffer, so the overflow error is its normal answer and still
        // sets needed; any other failure ends here.
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
        std::string bytes(static_cast<std::size_t>(needed), '\0');
        // A needed of 0, as for empty text, skips the second call and gives the empty string.
        if (needed > 0) {
            status = U_ZERO_ERROR;
            // The measuring pass may have left state in the converter, as with shifting encodings,
            // so resetting makes the real pass start afresh. Filling the buffer exactly leaves no
            // room for a terminating NUL, which ICU reports only as a warning, not a failure.
            ucnv_resetFromUnicode(converter.get());
            ucnv_fromUChars(converter.get(), bytes.data(), needed, unicode.getBuffer(), unicode.length(), &status);
            if (U_FAILURE(status)) return false;
        }
        *out = std::move(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace qfjsbinding
