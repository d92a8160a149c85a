#include "tools/jwconvert/plan.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "host/error.h"

namespace jw::jwconvert {
namespace fs = std::filesystem;
namespace {

struct Found {
  fs::path input;
  fs::path relative;  // below the -o directory, before the extension is replaced
  std::optional<convert::Outcome> error;  // the input cannot be opened or walked
};

fs::path Normalised(const fs::path& p) {
  std::error_code ec;
  auto n = fs::weakly_canonical(p, ec);
  return ec ? fs::absolute(p, ec).lexically_normal() : n;
}

convert::Outcome InputError(const fs::path& path, const std::error_code& ec) {
  return convert::Outcome::Failed(host::ErrorCategory::kIo,
                                  fmt::format("{}: cannot open: {}", path.string(), ec.message()));
}

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return Normalised(a) == Normalised(b);
}

Plan MakePlan(const std::vector<fs::path>& inputs, const std::optional<fs::path>& output,
              convert::Format format, bool withOutputs) {
  Plan plan;
  std::vector<Found> found;
  bool anyDirectory = false;
  for (const auto& in : inputs) {
    std::error_code ec;
    const auto status = fs::status(in, ec);
    if (ec || !fs::exists(status)) {
      found.push_back(
          {in, in.filename(),
           InputError(in, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory))});
      continue;
    }
    if (!fs::is_directory(status)) {
      found.push_back({in, in.filename(), std::nullopt});
      continue;
    }
    anyDirectory = true;
    std::vector<Found> inDir;
    fs::recursive_directory_iterator it(in, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code typeEc;
      if (it->is_regular_file(typeEc))
        inDir.push_back({it->path(), it->path().lexically_relative(in), std::nullopt});
    }
    if (ec) inDir.push_back({in, in.filename(), InputError(in, ec)});
    std::sort(inDir.begin(), inDir.end(),
              [](const Found& a, const Found& b) { return a.relative < b.relative; });
    found.insert(found.end(), inDir.begin(), inDir.end());
  }

  const bool batch = found.size() > 1 || anyDirectory;
  bool outputIsDirectory = false;
  if (withOutputs && output) {
    std::error_code ec;
    const std::string text = output->string();
    outputIsDirectory =
        batch || fs::is_directory(*output, ec) || (!text.empty() && text.back() == '/');
    if (batch && fs::exists(*output, ec) && !fs::is_directory(*output, ec))
      plan.usageError = fmt::format(
          "-o {}: with several documents or a directory, -o must name a directory", text);
  } else if (withOutputs && batch) {
    plan.usageError = "several documents or a directory to convert need -o DIRECTORY";
  }
  if (plan.usageError) return plan;

  // Inputs by inode, so an output reached through another name or a link is still caught.
  std::set<std::pair<dev_t, ino_t>> inputInodes;
  for (const auto& f : found) {
    if (f.error) continue;
    struct stat st {};
    if (::stat(f.input.c_str(), &st) == 0) inputInodes.emplace(st.st_dev, st.st_ino);
  }
  const auto isInput = [&](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && inputInodes.count({st.st_dev, st.st_ino}) > 0;
  };

  std::map<fs::path, fs::path> claimed;  // normalised output -> the input writing it
  // Resolving a path asks the file system about each of its directories: done once for each
  // output directory, not for each of the thousands of documents written into it.
  std::map<fs::path, fs::path> normalisedDirectories;
  const auto outputKey = [&normalisedDirectories](const fs::path& path) {
    const fs::path parent = path.parent_path();
    auto [it, inserted] = normalisedDirectories.try_emplace(parent);
    if (inserted) it->second = Normalised(parent.empty() ? fs::path(".") : parent);
    return it->second / path.filename();
  };
  for (const auto& f : found) {
    Task task{f.input, std::nullopt, f.error};
    if (f.error) {
      plan.tasks.push_back(std::move(task));
      continue;
    }
    if (withOutputs && output) {
      if (outputIsDirectory) {
        task.output = *output / convert::OutputNameFor(f.relative, format);
      } else {
        task.output = *output;
      }
      const auto key = outputKey(*task.output);
      if (isInput(*task.output)) {
        task.refused = convert::Outcome::Failed(
            host::ErrorCategory::kIo,
            fmt::format("{}: refusing to write {}: it is one of the inputs", f.input.string(),
                        task.output->string()));
      } else if (auto [pos, inserted] = claimed.emplace(key, f.input); !inserted) {
        task.refused = convert::Outcome::Failed(
            host::ErrorCategory::kIo,
            fmt::format("{}: refusing to write {}: {} is written there already", f.input.string(),
                        task.output->string(), pos->second.string()));
      }
    }
    plan.tasks.push_back(std::move(task));
  }
  return plan;
}

}  // namespace jw::jwconvert
