// Parsing JSON with a bound on nesting, for every JSON text the library and
// qfmacro read (execution requests, macro descriptions, options files).
//
// The parser descends once per nested array or object. picojson's own parse
// context counts arrays only, so an object nested some ten thousand levels
// deep overflows the stack and ends the process; here both count against one
// limit, beyond which the parse fails and says so.
#ifndef QFJS_TOOLS_BOUNDED_JSON_H
#define QFJS_TOOLS_BOUNDED_JSON_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <picojson.h>

namespace qfjsbinding {

// Deepest nesting of arrays and objects accepted (picojson's own limit).
constexpr std::size_t kMaxJsonDepth = picojson::DEFAULT_MAX_DEPTHS;

// How a number beyond the range of a double (1e999) is read.
enum class HugeNumbers {
    kSaturate,  // as the largest double of its sign
    kThrow,     // picojson's own answer: std::overflow_error
};

// A picojson parse context that counts every array and object level.
class BoundedParseContext {
public:
    BoundedParseContext(picojson::value* out, HugeNumbers numbers, std::size_t depthLeft, bool* tooDeep)
        : out_(out), numbers_(numbers), depthLeft_(depthLeft), tooDeep_(tooDeep) {}

    bool set_null() {
        *out_ = picojson::value();
        return true;
    }
    bool set_bool(bool b) {
        *out_ = picojson::value(b);
        return true;
    }
#ifdef PICOJSON_USE_INT64
    bool set_int64(std::int64_t i) {
        *out_ = picojson::value(i);
        return true;
    }
#endif
    bool set_number(double f) {
        if (numbers_ == HugeNumbers::kSaturate && std::isinf(f)) {
            f = std::copysign(std::numeric_limits<double>::max(), f);
        }
        *out_ = picojson::value(f);
        return true;
    }
    template <typename Iter>
    bool parse_string(picojson::input<Iter>& in) {
        *out_ = picojson::value(picojson::string_type, false);
        return picojson::_parse_string(out_->get<std::string>(), in);
    }
    bool parse_array_start() {
        if (!Descend()) return false;
        *out_ = picojson::value(picojson::array_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_array_item(picojson::input<Iter>& in, std::size_t) {
        picojson::array& a = out_->get<picojson::array>();
        a.push_back(picojson::value());
        BoundedParseContext item(&a.back(), numbers_, depthLeft_, tooDeep_);
        return picojson::_parse(item, in);
    }
    bool parse_array_stop(std::size_t) {
        ++depthLeft_;
        return true;
    }
    bool parse_object_start() {
        if (!Descend()) return false;
        *out_ = picojson::value(picojson::object_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key) {
        picojson::object& o = out_->get<picojson::object>();
        BoundedParseContext item(&o[key], numbers_, depthLeft_, tooDeep_);
        return picojson::_parse(item, in);
    }
    bool parse_object_stop() {
        ++depthLeft_;
        return true;
    }

private:
    bool Descend() {
        if (depthLeft_ == 0) {
            *tooDeep_ = true;
            return false;
        }
        --depthLeft_;
        return true;
    }

    picojson::value* out_;
    HugeNumbers numbers_;
    std::size_t depthLeft_;
    bool* tooDeep_;
};

// Parses one JSON value from [first, last) into *out, as picojson::parse
// does: returns where the value ended, and the parser's error text in *error
// (empty on success). *tooDeep tells whether the text nests deeper than
// kMaxJsonDepth (then *error is set too).
template <typename Iter>
Iter ParseBoundedJson(const Iter& first, const Iter& last, HugeNumbers numbers, picojson::value* out,
                      std::string* error, bool* tooDeep) {
    *tooDeep = false;
    BoundedParseContext context(out, numbers, kMaxJsonDepth, tooDeep);
    return picojson::_parse(context, first, last, error);
}

}  // namespace qfjsbinding

#endif
