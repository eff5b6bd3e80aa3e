/*
 * Implements the script's console methods as plain functions on an object template that is built
 * once per filter context and instantiated when a script first reads the global "console". Each
 * method first passes through Listening, which lets a debugger see the call and yields the context
 * only when the host gave a console callback. It then formats its arguments, which may run script
 * code, and returns silently when that fails. Counters, timers and group depth live in the
 * context's console state, and every method that prints ends in EmitConsoleText, which indents by
 * the open groups and calls the host.
 */
#include "engine/console.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/binding/arguments.h"
#include "engine/binding/callback_guard.h"
#include "engine/binding/class_builder.h"
#include "engine/binding/js_convert.h"
#include "engine/binding/v8_names.h"
#include "engine/context/filter_context.h"
#include "engine/debugger/debug_run.h"
#include "engine/diagnostics.h"
#include "engine/value_text.h"

namespace qfjsbinding {

using v8::Array;

namespace {

// At most ten frames are captured for console.trace; deeper callers are left out of the text.
constexpr int kTraceFrames = 10;

// The console of the calling script's filter context when the host listens,
// else null (every member then returns at once). A debugger that may attach
// hears of the call first, whether the host listens or not.
TJSFilterContext* Listening(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = ContextOf(info.GetIsolate());
    // When forwarding reports false the call ends here, whether or not the host listens; otherwise
    // the presence of the host's callback decides.
    if (!inspector::ForwardConsoleCall(context, info)) return nullptr;
    return context->console.proc ? context : nullptr;
}

// One body for debug, error, info, log, warn and dirxml, formatting every argument; Level is what
// the host receives, so info and log are indistinguishable to it.
template <int Level>
void Console_Print(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    if (!context) return;
    std::string text;
    if (!FormatConsoleArguments(info, 0, &text)) return;
    EmitConsoleText(context, Level, text);
}

void Console_Dir(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    if (!context) return;
    std::string text;
    // Only the first argument is inspected, and a missing one reads as undefined; later arguments
    // are ignored.
    if (!InspectValue(info.GetIsolate()->GetCurrentContext(), info[0], 2, &text)) return;
    EmitConsoleText(context, kConsoleLog, text);
}

void Console_Trace(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    if (!context) return;
    std::string text;
    if (!FormatConsoleArguments(info, 0, &text)) return;
    // With no arguments the heading is just "Trace"; console.trace("x") gives "Trace: x", then one
    // line per frame, all sent at the error level.
    text = text.empty() ? "Trace" : "Trace: " + text;
    Local<v8::StackTrace> trace = v8::StackTrace::CurrentStackTrace(info.GetIsolate(), kTraceFrames);
    for (const ScriptFrame& frame : ScriptFrames(context, trace)) text += "\n" + FrameLine(frame);
    EmitConsoleText(context, kConsoleError, text);
}

void Console_Assert(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    bool holds = false;
    // The first argument is read as a boolean; a true condition, a failed read or a silent console
    // ends the call before any message is formatted, so no toString of the message arguments runs.
    if (!context || !Args(info).Bool(&holds).ok() || holds) return;
    std::string text;
    // The message comes from the arguments after the condition; console.assert(false) alone gives
    // "Assertion failed".
    if (!FormatConsoleArguments(info, 1, &text)) return;
    EmitConsoleText(context, kConsoleWarn, text.empty() ? "Assertion failed" : "Assertion failed: " + text);
}

// The label of count and time (ToString of the first argument, "default"
// when it is missing or undefined).
bool Label(const FunctionCallbackInfo<Value>& info, std::string* label) {
    *label = "default";
    return Args(info).OptionalText(label).ok();
}

void Console_Count(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    std::string label;
    if (!context || !Label(info, &label)) return;
    // operator[] inserts zero for a new label, so the first console.count() prints "default: 1"
    // and the next "default: 2".
    const std::uint64_t count = ++context->console.counters[label];
    EmitConsoleText(context, kConsoleLog, label + ": " + std::to_string(count));
}

void Console_CountReset(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    std::string label;
    if (!context || !Label(info, &label)) return;
    auto counter = context->console.counters.find(label);
    if (counter == context->console.counters.end()) {
        EmitConsoleText(context, kConsoleWarn, "Count for '" + label + "' does not exist");
        return;
    }
    // The entry stays at zero instead of being erased, so the next count of this label prints 1
    // and a later reset does not warn.
    counter->second = 0;
}

void Console_Time(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    std::string label;
    if (!context || !Label(info, &label)) return;
    // emplace leaves an existing timer untouched: a second time("a") keeps the first start and
    // only warns.
    if (!context->console.timers.emplace(label, std::chrono::steady_clock::now()).second) {
        EmitConsoleText(context, kConsoleWarn, "Label '" + label + "' already exists for console.time()");
    }
}

// timeLog and timeEnd: "label: 1.234ms", then the further arguments.
template <bool End>
void Console_TimeReport(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    std::string label;
    if (!context || !Label(info, &label)) return;
    auto timer = context->console.timers.find(label);
    if (timer == context->console.timers.end()) {
        EmitConsoleText(context, kConsoleWarn,
                        "No such label '" + label + "' for console.time" + (End ? "End()" : "Log()"));
        return;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - timer->second).count();
    char elapsed[64];
    // A second or more switches the unit: 2500 ms prints "2.500s", 12.3456 ms prints "12.346ms".
    if (ms >= 1000) {
        std::snprintf(elapsed, sizeof elapsed, "%.3fs", ms / 1000);
    } else {
        std::snprintf(elapsed, sizeof elapsed, "%.3fms", ms);
    }
    std::string text = label + ": " + elapsed;
    // Only timeLog appends further arguments; timeEnd ignores everything after the label.
    if (!End && info.Length() > 1) {
        std::string rest;
        if (!FormatConsoleArguments(info, 1, &rest)) return;
        text += " " + rest;
    }
    // timeEnd drops the timer, so a second timeEnd of the same label warns instead of printing.
    if (End) context->console.timers.erase(timer);
    EmitConsoleText(context, kConsoleLog, text);
}

void Console_Group(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    if (!context) return;
    // The group's label, if any, prints at the outer indent; only the lines after it move in by
    // two blanks.
    if (info.Length() > 0) {
        std::string text;
        if (!FormatConsoleArguments(info, 0, &text)) return;
        EmitConsoleText(context, kConsoleLog, text);
    }
    context->console.groupIndent += 2;
}

void Console_GroupEnd(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    // Surplus groupEnd calls stop at zero instead of making the indent negative.
    if (context && context->console.groupIndent >= 2) context->console.groupIndent -= 2;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// 1. Wide or combining characters are not measured by display columns.
std::size_t TextWidth(const std::string& text) {
    std::size_t length = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++length;
    }
    return length;
}

// A cell: one blank, the text, blanks to the column's width.
std::string Cell(const std::string& text, std::size_t width) {
    // The leading blank counts toward the width: "ab" in a column of width 6 gives length 3 and
    // three trailing blanks, " ab   ".
    const std::size_t length = TextWidth(text) + 1;
    return " " + text + std::string(width > length ? width - length : 0, ' ');
}

// console.table(data): a box-drawn table of the rows of an object or array,
// as Node.js draws it; anything else is logged.
void Console_Table(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = Listening(info);
    if (!context) return;
    Isolate* isolate = info.GetIsolate();
    Local<v8::Context> scriptContext = isolate->GetCurrentContext();
    // A primitive has no rows, so it is printed as console.log would print it.
    if (!info[0]->IsObject()) {
        Console_Print<kConsoleLog>(info);
        return;
    }
    Local<Object> data = info[0].As<Object>();
    Local<Array> rowKeys;
    // Rows are the object's own property names (the indices of an array); any read or conversion
    // that fails from here on ends the call with nothing printed.
    if (!data->GetOwnPropertyNames(scriptContext).ToLocal(&rowKeys)) return;

    std::vector<std::string> columns;  // property columns in first-seen order
    bool hasValues = false;
    // A row holds either cells keyed by column, for an object value, or one inspected value for
    // anything else; hasValue tells which.
    struct Row {
        std::string index;
        std::map<std::string, std::string> cells;
        std::string value;
        bool hasValue = false;
    };
    std::vector<Row> rows;
    for (std::uint32_t i = 0; i < rowKeys->Length(); ++i) {
        Local<Value> key;
        Local<Value> value;
        Row row;
        if (!rowKeys->Get(scriptContext, i).ToLocal(&key) || !js::ToUtf8(isolate, scriptContext, key, &row.index) ||
            !data->Get(scriptContext, key).ToLocal(&value)) {
            return;
        }
        // Functions are objects but go to the Values column, as non-objects do.
        if (value->IsObject() && !value->IsFunction()) {
            Local<Array> names;
            if (!value.As<Object>()->GetOwnPropertyNames(scriptContext).ToLocal(&names)) return;
            for (std::uint32_t k = 0; k < names->Length(); ++k) {
                Local<Value> name;
                Local<Value> cell;
                std::string column;
                std::string text;
                if (!names->Get(scriptContext, k).ToLocal(&name) ||
                    !js::ToUtf8(isolate, scriptContext, name, &column) ||
                    !value.As<Object>()->Get(scriptContext, name).ToLocal(&cell) ||
                    !InspectValue(scriptContext, cell, 0, &text)) {
                    return;
                }
                // Columns keep first-seen order across rows: rows with keys {a, b} then {b, c}
                // give columns a, b, c.
                if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
                row.cells[column] = text;
            }
        } else {
            if (!InspectValue(scriptContext, value, 0, &row.value)) return;
            row.hasValue = true;
            hasValues = true;
        }
        rows.push_back(std::move(row));
    }

    std::vector<std::string> header = {"(index)"};
    header.insert(header.end(), columns.begin(), columns.end());
    // The Values column appears only when at least one row held a non-object or a function.
    if (hasValues) header.push_back("Values");
    std::vector<std::vector<std::string>> cells;
    for (const Row& row : rows) {
        std::vector<std::string> line = {row.index};
        for (const std::string& column : columns) {
            auto cell = row.cells.find(column);
            // A row lacking a column gets an empty cell there.
            line.push_back(cell == row.cells.end() ? std::string() : cell->second);
        }
        if (hasValues) line.push_back(row.hasValue ? row.value : std::string());
        cells.push_back(std::move(line));
    }
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < header.size(); ++c) {
        std::size_t width = TextWidth(header[c]);
        for (const auto& line : cells) width = std::max(width, TextWidth(line[c]));
        // Each column is two wider than its widest entry, for one blank before the text and at
        // least one after: "(index)" over rows "0" and "1" gives width 9.
        widths.push_back(width + 2);
    }
    auto rule = [&](const char* left, const char* middle, const char* right) {
        std::string text = left;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // The box character is several bytes in UTF-8, so the rule is built by appending it
            // rather than with a repeated single char.
            for (std::size_t k = 0; k < widths[c]; ++k) text += "─";
            text += c + 1 < widths.size() ? middle : right;
        }
        return text;
    };
    auto line = [&](const std::vector<std::string>& values) {
        std::string text = "│";
        for (std::size_t c = 0; c < widths.size(); ++c) text += Cell(values[c], widths[c]) + "│";
        return text;
    };
    // Top border, header, separator, one line per row, then the bottom border, with no trailing
    // newline.
    std::string text = rule("┌", "┬", "┐") + "\n" + line(header) + "\n" + rule("├", "┼", "┤") + "\n";
    for (const auto& values : cells) text += line(values) + "\n";
    text += rule("└", "┴", "┘");
    EmitConsoleText(context, kConsoleLog, text);
}

// Nothing for the host; a debugger hears of the call (clear, profile, ...).
void Console_Nothing(const FunctionCallbackInfo<Value>& info) {
    // Only the debugger forwarding inside Listening matters here; its result is not used.
    Listening(info);
}

}  // namespace

void EmitConsoleText(TJSFilterContext* context, int level, const std::string& text) {
    const ConsoleState& console = context->console;
    if (!console.proc) return;
    // Without open groups the text goes to the host as it is, with no copy.
    if (console.groupIndent == 0) {
        console.proc(context->hostData, level, text.c_str());
        return;
    }
    const std::string indent(static_cast<std::size_t>(console.groupIndent), ' ');
    std::string indented = indent;
    // The indent is repeated after each newline so multi-line output such as a trace or table
    // stays inside the group: at depth 2, "a\nb" becomes "  a\n  b".
    for (char c : text) {
        indented += c;
        if (c == '\n') indented += indent;
    }
    console.proc(context->hostData, level, indented.c_str());
}

namespace {

Local<v8::ObjectTemplate> NewConsoleTemplate(Isolate* isolate) {
    // Twenty-two methods: info, log and dirxml share the log level, groupCollapsed behaves as
    // group, and clear, profile, profileEnd and timeStamp send nothing to the host.
    static constexpr MethodRow kMethods[] = {
        Method<Console_Print<kConsoleDebug>>("debug"),
        Method<Console_Print<kConsoleError>>("error"),
        Method<Console_Print<kConsoleLog>>("info"),
        Method<Console_Print<kConsoleLog>>("log"),
        Method<Console_Print<kConsoleWarn>>("warn"),
        Method<Console_Dir>("dir"),
        Method<Console_Print<kConsoleLog>>("dirxml"),
        Method<Console_Table>("table"),
        Method<Console_Trace>("trace"),
        Method<Console_Group>("group"),
        Method<Console_Group>("groupCollapsed"),
        Method<Console_GroupEnd>("groupEnd"),
        Method<Console_Nothing>("clear"),
        Method<Console_Count>("count"),
        Method<Console_CountReset>("countReset"),
        Method<Console_Assert>("assert"),
        Method<Console_Nothing>("profile"),
        Method<Console_Nothing>("profileEnd"),
        Method<Console_Time>("time"),
        Method<Console_TimeReport<false>>("timeLog"),
        Method<Console_TimeReport<true>>("timeEnd"),
        Method<Console_Nothing>("timeStamp"),
    };
    Local<v8::ObjectTemplate> console = v8::ObjectTemplate::New(isolate);
    // Plain functions (console methods work detached, as Node's do) that
    // throw when called with `new`.
    for (const MethodRow& method : kMethods) {
        // The member's name is its data: a debugged run forwards the call to
        // the engine's console member of that name.
        const Local<v8::String> name = js::Name(isolate, method.name());
        // An empty signature means no receiver check, so a detached call such as const log =
        // console.log; log("x") still works.
        console->Set(name, v8::FunctionTemplate::New(isolate, method.callback(), name, Local<v8::Signature>(), 0,
                                                     v8::ConstructorBehavior::kThrow));
    }
    return console;
}

}  // namespace

namespace {

// Makes the console object when a script first reads "console": a run that
// never uses it does not pay for its twenty-two functions.
void Console_Make(Local<v8::Name>, const v8::PropertyCallbackInfo<Value>& info) {
    Isolate* isolate = info.GetIsolate();
    ConsoleState& console = ContextOf(isolate)->console;
    // The template is kept in the console state, which Start does not reset, so later executions
    // reuse it; each call of this getter still makes a new instance.
    if (console.objectTemplate.IsEmpty()) console.objectTemplate.Reset(isolate, NewConsoleTemplate(isolate));
    Local<Object> object;
    // When the instance cannot be made, no value is set and the getter returns.
    if (!console.objectTemplate.Get(isolate)->NewInstance(isolate->GetCurrentContext()).ToLocal(&object)) return;
    info.GetReturnValue().Set(object);
}

}  // namespace

// The engine's console is handed to the debugger before the global is replaced; a failed
// SetLazyDataProperty yields an empty result, which FromMaybe turns into false.
bool InstallConsole(TJSFilterContext* context, Local<v8::Context> scriptContext) {
    // The engine's console reports to debuggers: a debugged run keeps it.
    inspector::KeepEngineConsole(context, scriptContext);
    // A data property whose value is made on first access; to the script it
    // is an ordinary one.
    return scriptContext->Global()
        ->SetLazyDataProperty(scriptContext, js::Name(context->isolate, "console"), GuardedGetter<Console_Make>,
                              Local<Value>(), v8::DontEnum)
        .FromMaybe(false);
}

}  // namespace qfjsbinding
