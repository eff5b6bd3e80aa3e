// Picture files made and read by ImageMagick (Debian's imagemagick package,
// installed by scripts/install-deps.sh), for the format tests: a program
// nobody here wrote makes the inputs and judges the outputs.
#ifndef QFJS_TESTS_SUPPORT_MAGICK_FILES_H
#define QFJS_TESTS_SUPPORT_MAGICK_FILES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/lib/rgba_image.h"

namespace magick_test {

struct ToolRun {
    int status = -1;     // exit status; -1 when it could not run or was killed
    std::string output;  // standard output and standard error together
};

// Runs `program` (looked up in PATH) with `args` in `folder`.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

// ImageMagick's convert; "" on success, else its command and output.
std::string Convert(const std::vector<std::string>& args, const std::string& folder);

// The frames' delays (hundredths of a second) as ImageMagick's identify
// reads them, one per frame; empty when it cannot read the file.
std::vector<int> FrameDelays(const std::string& path);

// The picture (or `frame` of an animation, coalesced) decoded by
// ImageMagick as 8-bit RGBA; empty when it cannot be read.
qfhost::RgbaImage DecodeWithMagick(const std::string& path, int frame = -1);

// How far two pictures of the same size are apart: the largest and the
// mean difference of a red, green or blue value over the pixels that are
// not fully transparent in both, and the number of pixels whose alpha
// differs by more than `alphaSlack`.
struct Difference {
    bool sameSize = false;
    int maxColor = 0;
    double meanColor = 0;
    int alphaMismatches = 0;
};
Difference Compare(const qfhost::RgbaImage& a, const qfhost::RgbaImage& b, int alphaSlack = 0);
std::string Describe(const Difference& d);

// "" when `output` (or its `frame`) read by ImageMagick is ImageMagick's
// negation of `input` (the same frame) within the given loss: the largest
// and the mean difference of a colour value; alpha must be equal. Else
// what differs.
std::string NegationMismatch(const std::string& output, const std::string& input, int maxColor, double meanColor,
                             int frame = -1);

// A zip archive of the members in order; the first is stored uncompressed
// (an OpenRaster file's "mimetype").
bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members);
// The members of a zip archive by name, in the archive's order.
std::vector<std::pair<std::string, std::string>> ReadZip(const std::string& path);

}  // namespace magick_test

#endif
