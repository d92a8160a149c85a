#include "convert/event_script.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace jw::convert::testing {

std::string Render(Format format, const Script& script, const RenderOptions& options) {
  std::ostringstream out;
  auto renderer = MakeRenderer(format, out, options);
  script.Play(*renderer);
  return out.str();
}

ToolResult RunTool(const std::string& command, std::string_view input) {
  std::string path = "/tmp/jwconvert-test-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream file(path, std::ios::binary);
    file.write(input.data(), std::ssize(input));
  }
  ToolResult result;
  const std::string line = command + " " + path + " 2>&1";
  if (FILE* pipe = popen(line.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::remove(path.c_str());
  return result;
}

}  // namespace jw::convert::testing
