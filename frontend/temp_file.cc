/*
 * Creates temporary files with unique names from a prefix, by default in /tmp, opened for binary
 * writing; the path goes to `out` only on success.
 */
#include "frontend/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qfmacro {

const char kTempDirectory[] = "/tmp";

UniqueFile GenerateTempFileIn(const std::string& directory, const char* prefix, boost::filesystem::path& out) {
  const std::string pattern = directory + "/" + prefix + "XXXXXX";
  // mkstemp rewrites the six X's in place, so it needs a writable copy that ends in a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  const int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  UniqueFile file(::fdopen(fd, "wb"));
  if (!file) {
    // errno is saved because close and unlink may change it, so the caller still sees why fdopen
    // failed.
    const int savedErrno = errno;
    ::close(fd);
    ::unlink(name.data());
    errno = savedErrno;
    return nullptr;
  }
  out = boost::filesystem::path(name.data());
  return file;
}

UniqueFile GenerateTempFile(const char* prefix, boost::filesystem::path& out) {
  return GenerateTempFileIn(kTempDirectory, prefix, out);
}

}  // namespace qfmacro
