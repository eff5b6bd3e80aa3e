/*
 * Lets format tests check pictures against ImageMagick's command-line tools and build or read zip
 * archives. RunTool spawns a program and captures its output; Convert and FrameDelays wrap convert
 * and identify on top of it. DecodeWithMagick has convert write a file, or one coalesced frame of
 * it, to a temporary 32-bit PNG, which the host's PNG reader then loads. Compare and Describe
 * measure and word the gap between two decoded pictures, and NegationMismatch chains all of these
 * to judge an output against convert's own negation.
 */
#include "magick_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include <zip.h>

#include "host/lib/png_io.h"

extern char** environ;

namespace magick_test {

namespace fs = std::filesystem;

// Standard input is /dev/null, so a tool that reads it sees end of file at once. Standard output
// and standard error share one pipe, so their text arrives in the order it was written. status
// stays -1 when the pipe, the spawn or the wait fails, or when the child ended by a signal.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    ToolRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // argv[0] is the program name itself, so RunTool("convert", {"a.png", "b.gif"}) runs convert
    // a.png b.gif. The copy supplies the non-const buffers that argv needs.
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end before reading, or read would never see end of file after
    // the child exits. After a failed spawn no one else holds the write end, so the loop ends at
    // once with empty output.
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string Convert(const std::vector<std::string>& args, const std::string& folder) {
    const ToolRun run = RunTool("convert", args, folder);
    if (run.status == 0) return std::string();
    std::string command = "convert";
    for (const std::string& a : args) command += " " + a;
    return command + " (status " + std::to_string(run.status) + "): " + run.output;
}

std::vector<int> FrameDelays(const std::string& path) {
    // %T prints each frame's delay followed by a newline, so a three-frame animation might give
    // "10\n10\n50\n" and {10, 10, 50}. Reading stops at the first text that is not an integer.
    const ToolRun run = RunTool("identify", {"-format", "%T\n", path}, std::string());
    std::vector<int> delays;
    if (run.status != 0) return delays;
    std::istringstream lines(run.output);
    for (int delay; lines >> delay;) delays.push_back(delay);
    return delays;
}

qfhost::RgbaImage DecodeWithMagick(const std::string& path, int frame) {
    qfhost::RgbaImage image;
    const std::string decoded = path + ".magick.png";
    // An animation's frame may hold only what changed: coalescing draws
    // every frame whole, then all but a copy of the one asked for go.
    std::vector<std::string> args = {path};
    // After -coalesce the clone of the asked frame is appended last, and -delete 0--2 removes
    // every image from the first to the second-to-last. For three frames and frame 1, the list f0
    // f1 f2 c1 becomes just c1.
    if (frame >= 0) args = {path, "-coalesce", "(", "-clone", std::to_string(frame), ")", "-delete", "0--2"};
    args.push_back("-depth");
    args.push_back("8");
    args.push_back("PNG32:" + decoded);
    if (!Convert(args, std::string()).empty()) return image;
    qfhost::PngImage png;
    const bool ok = qfhost::ReadPngFile(decoded, false, &png);
    std::error_code ignored;
    fs::remove(decoded, ignored);
    if (!ok) return image;
    image = qfhost::RgbaImage(png.width, png.height, png.has_alpha);
    image.pixels = std::move(png.pixels);
    return image;
}

Difference Compare(const qfhost::RgbaImage& a, const qfhost::RgbaImage& b, int alphaSlack) {
    Difference d;
    // An empty first picture counts as a size mismatch, so two failed decodes are never reported
    // as equal.
    d.sameSize = !a.empty() && a.width == b.width && a.height == b.height;
    if (!d.sameSize) return d;
    long long sum = 0, count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const qfhost::Rgba p = a.At(x, y), q = b.At(x, y);
            // Alpha is checked on every pixel, including those fully transparent in both, before
            // the colour check skips them.
            if (std::abs(p.a - q.a) > alphaSlack) ++d.alphaMismatches;
            if (p.a == 0 && q.a == 0) continue;
            // The mean is taken over channel values, not pixels: one pixel differing by 3, 0 and 0
            // gives sum 3, count 3 and a mean of 1.
            for (const int diff : {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) {
                d.maxColor = std::max(d.maxColor, diff);
                sum += diff;
                ++count;
            }
        }
    }
    d.meanColor = count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
    return d;
}

std::string Describe(const Difference& d) {
    if (!d.sameSize) return "the pictures differ in size (or one is missing)";
    std::ostringstream text;
    text << "largest colour difference " << d.maxColor << ", mean " << d.meanColor << ", alpha differs in "
         << d.alphaMismatches << " pixels";
    return text.str();
}

std::string NegationMismatch(const std::string& output, const std::string& input, int maxColor, double meanColor,
                             int frame) {
    const std::string negated = output + ".negated.png";
    std::vector<std::string> args = {input};
    // The input goes through the same frame selection as DecodeWithMagick, so the negated file
    // holds a single picture and is decoded below without a frame.
    if (frame >= 0) args = {input, "-coalesce", "(", "-clone", std::to_string(frame), ")", "-delete", "0--2"};
    args.insert(args.end(), {"-negate", "-depth", "8", "PNG32:" + negated});
    const std::string failed = Convert(args, std::string());
    if (!failed.empty()) return failed;
    const Difference d = Compare(DecodeWithMagick(output, frame), DecodeWithMagick(negated));
    std::error_code ignored;
    fs::remove(negated, ignored);
    if (d.sameSize && d.maxColor <= maxColor && d.meanColor <= meanColor && d.alphaMismatches == 0) return "";
    return output + ": " + Describe(d);
}

bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    bool ok = true;
    for (std::size_t i = 0; i < members.size() && ok; ++i) {
        const std::string& bytes = members[i].second;
        // A freep of 0 means libzip reads the caller's bytes without taking them. It reads them at
        // zip_close, while members is still borrowed by this call.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, members[i].first.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add owns the source only on success, so a failed add must free it here.
            if (source) zip_source_free(source);
            ok = false;
        } else if (i == 0) {
            ok = zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
        }
    }
    if (!ok) {
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}

std::vector<std::pair<std::string, std::string>> ReadZip(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> members;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return members;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // Members that cannot be stat'd, opened or read in full are skipped without notice, so the
        // result can be shorter than the archive. A failed entry count of -1 gives no members.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!file) continue;
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        if (got == static_cast<zip_int64_t>(stat.size)) members.emplace_back(stat.name, std::move(bytes));
    }
    zip_discard(zip);
    return members;
}

}  // namespace magick_test
