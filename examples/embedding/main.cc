// A minimal host: starts the engine, runs one script and prints what it says
// and the result JSON. Built against an installed libqfjsbinding (see
// CMakeLists.txt beside it, or pkg-config).
#include <cstdint>
#include <cstdio>
#include <string>

#include <qfjs/qfjs.h>
#include <qfjs/version.h>

static void ShowMessage(const void*, const char* text) { std::printf("%s\n", text); }
static void SetStatus(const void*, const char* text) { std::fprintf(stderr, "%s\n", text); }
static bool Progress(const void*, int, int) { return true; }  // the script sees the answer
static void Fatal(const char* where, const char* what) { std::fprintf(stderr, "%s: %s\n", where, what); }
static void OutOfMemory(const char* where) { std::fprintf(stderr, "out of memory: %s\n", where); }

template <typename F>
static std::string Ptr(F* f) { return std::to_string(reinterpret_cast<std::uintptr_t>(f)); }

int main() {
    std::printf("built against libqfjsbinding %s\n", QFJS_VERSION_STRING);
    QFJS_INFO info{Fatal, OutOfMemory};
    QFJS_Initialize(info);                                    // once per process
    QFJS_HANDLE context = QFJS_FilterCreateContext(nullptr);  // your IQFJSFactory* for pictures
    if (context == 0) return 1;

    const std::string request =
        R"({"FileName":"","HostData":"0","SourcePicture":{},"SourcePicturePtr":"0",)"
        R"("TargetPicturePtr":"0","SelColor":{"R":0,"G":0,"B":0,"A":0,"I":0},)"
        R"("Parameters":["world"],"ProgressProc":")" + Ptr(Progress) +
        R"(","ShowMessage":")" + Ptr(ShowMessage) + R"(","SetStatus":")" + Ptr(SetStatus) +
        R"(","GetV7Bitmap":"0","GetV7LayerData":"0","Document":"0"})";

    char* result = nullptr;
    int status = QFJS_FilterExecute(context, "Print('Hello, ' + UserParam[0])", request.c_str(), &result);
    if (status == 0) {
        std::printf("%s\n", result);  // {"ErrorMessage":"","ScriptResult":0,"V7ResultLayers":[]}
    }
    QFJS_MemFree(result);             // also set for status 2 (unreadable request)

    QFJS_FilterDestroyContext(context);
    QFJS_Uninitialize();              // after the last context
    return status == 0 ? 0 : 1;
}
