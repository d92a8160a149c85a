/*
 * Reads batches from standard input in a loop, runs each through the callback and answers with its
 * status. A batch is converted only once its closing empty field has arrived, and the next one is
 * read only after the answer is written.
 */
#include "tools/jwconvert/serve.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "convert/service/outcome.h"
#include "tools/jwconvert/interrupt.h"
#include "tools/jwconvert/messages.h"

namespace jw::jwconvert {
namespace {

// The next NUL-terminated field, or none at the end of the input (a field cut short by it is
// no field: the front end went away while writing it).
std::optional<std::string> ReadField(std::FILE* in) {
  std::string field;
  for (;;) {
    const int c = std::getc(in);
    if (c == EOF) return std::nullopt;
    if (c == '\0') return field;
    field.push_back(static_cast<char>(c));
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A pipe may take only part of the text, so the next write goes on from `at`.
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int Serve(const Options& options, const std::function<int(Options)>& convert) {
  for (;;) {
    const auto keep = ReadField(stdin);
    if (!keep) return convert::kExitOk;
    std::vector<std::string> fields;
    for (auto field = ReadField(stdin); field && !field->empty(); field = ReadField(stdin))
      fields.push_back(std::move(*field));
    // Input that ended inside a batch drops that batch unconverted, even if some inputs were
    // already read.
    if (std::feof(stdin)) return convert::kExitOk;
    if ((*keep != "0" && *keep != "1") || fields.size() < 3) {
      PrintUsageError("--serve: a batch is the flag 0 or 1, -o, --report and its inputs");
      return convert::kExitUsage;
    }
    Options batch = options;
    // The flag can only switch the option on: "0" leaves it on when the process was started with
    // it.
    batch.keepExtension = options.keepExtension || *keep == "1";
    batch.output = fields[0];
    batch.report = fields[1];
    batch.inputs.assign(fields.begin() + 2, fields.end());
    const int status = convert(std::move(batch));
    // Checked before the answer, so a stopped batch gets no status line; signal 2 gives 130.
    if (StopSignal() != 0) return 128 + StopSignal();
    if (!WriteAll(STDOUT_FILENO, fmt::format("{}\n", status))) return convert::kExitIo;
  }
}

}  // namespace jw::jwconvert
