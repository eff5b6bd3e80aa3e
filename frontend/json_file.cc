#include "frontend/json_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/bounded_json.h"

namespace qfmacro {

void LoadJsonFile(picojson::value& target, const std::string& path) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return;

  // Descriptions and options files are small; anything larger is refused
  // before it is read, not parsed into the memory of several copies.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size > kMaxJsonFileBytes) {
    throw std::runtime_error("Cannot read " + path + ": the file is larger than 64 MiB");
  }
  in.clear();
  in.seekg(0);

  char head[3] = {};
  in.read(head, sizeof head);
  const bool hasByteOrderMark = in.gcount() == 3 && static_cast<unsigned char>(head[0]) == 0xEF &&
                                static_cast<unsigned char>(head[1]) == 0xBB &&
                                static_cast<unsigned char>(head[2]) == 0xBF;
  if (!hasByteOrderMark) {
    in.clear();
    in.seekg(0);
  }

  // Parsed straight from the stream, so the text is read once, into the
  // value. Into a separate value: after a syntax error in the middle the
  // parser leaves a partial value, and a batch must not run on half of a
  // description.
  picojson::value parsed;
  std::string error;
  bool tooDeep = false;
  qfjsbinding::ParseBoundedJson(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                                qfjsbinding::HugeNumbers::kThrow, &parsed, &error, &tooDeep);
  if (tooDeep) {
    throw std::runtime_error("Cannot read " + path + ": arrays and objects are nested more than " +
                             std::to_string(qfjsbinding::kMaxJsonDepth) + " levels deep");
  }
  if (error.empty()) target = std::move(parsed);
}

}  // namespace qfmacro
