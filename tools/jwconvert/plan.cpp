#include "tools/jwconvert/plan.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <unordered_map>

#include "convert/render/output_naming.h"
#include "host/error.h"

namespace jw::jwconvert {
namespace fs = std::filesystem;
namespace {

struct Found {
  // Component by component, as fs::path orders relative paths: the separators are '\0', which
  // sorts before every byte of a name. Comparing these is a plain memcmp.
  std::string sortKey;
  fs::path input;
  fs::path relative;  // below the -o directory, before the extension is replaced
  std::optional<convert::Outcome> error;  // the input cannot be opened or walked
  bool readWhole = false;
  std::optional<std::string> skipped;
};

std::string SortKey(const fs::path& relative) {
  std::string key = relative.native();
  for (char& c : key)
    if (c == fs::path::preferred_separator) c = '\0';
  return key;
}

Found Readable(const fs::path& input, const fs::path& relative, bool readWhole = false) {
  return {SortKey(relative), input, relative, std::nullopt, readWhole, std::nullopt};
}

Found Unreadable(const fs::path& input, const fs::path& relative, convert::Outcome error) {
  return {SortKey(relative), input, relative, std::move(error), false, std::nullopt};
}

fs::path Normalised(const fs::path& p) {
  std::error_code ec;
  auto n = fs::weakly_canonical(p, ec);
  return ec ? fs::absolute(p, ec).lexically_normal() : n;
}

convert::Outcome InputError(const fs::path& path, const std::error_code& ec) {
  return convert::Outcome::Failed(host::ErrorCategory::kIo,
                                  fmt::format("{}: cannot open: {}", path.string(), ec.message()));
}

convert::Outcome NotAFile(const fs::path& path, std::string_view what) {
  return convert::Outcome::Failed(
      host::ErrorCategory::kIo,
      fmt::format("{}: cannot read: it is {}, not a file or a pipe", path.string(), what));
}

std::string_view KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::fifo:
      return "a FIFO";
    default:
      return "not a regular file";
  }
}

using Inode = std::pair<dev_t, ino_t>;

std::optional<Inode> InodeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return Inode{st.st_dev, st.st_ino};
}

// What `path` is as an input, asked of the file system (following a link). A path named on the
// command line and one found in a directory get the same message when they cannot be opened; a
// file that is not a document candidate is refused when named and skipped when found. Nothing
// is returned for a link to a directory found in a tree, since a walk does not follow one.
std::optional<Found> Examine(const fs::path& path, const fs::path& relative, bool named) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status))
    return Unreadable(
        path, relative,
        InputError(path, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  if (fs::is_regular_file(status)) return Readable(path, relative);
  if (fs::is_directory(status)) return std::nullopt;
  if (named) {
    if (fs::is_fifo(status)) return Readable(path, relative, true);
    return Unreadable(path, relative, NotAFile(path, KindOf(status.type())));
  }
  Found f = Readable(path, relative);
  f.skipped = fmt::format("it is {}, not a regular file", KindOf(status.type()));
  return f;
}

// True for what a run leaves in its output directory: outputs, which carry a format's extension,
// and hidden files (a run's temporaries and a batch's journal).
bool IsEarlierOutput(const fs::path& name) {
  const std::string text = name.filename().string();
  return text.starts_with('.') || convert::FormatForExtension(name.extension().string());
}

// The first file below `directory` that is not an earlier output, if any.
std::optional<fs::path> DocumentBelow(const fs::path& directory) {
  std::error_code ec;
  fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) {
      if (it->path().filename().string().starts_with('.')) it.disable_recursion_pending();
      continue;
    }
    if (!IsEarlierOutput(it->path())) return it->path();
  }
  return std::nullopt;
}

struct Walked {
  std::vector<Found> found;
  std::optional<fs::path> documentInOutput;  // a document to convert inside the output directory
};

// Every entry below `root`, sorted, each either a file to read, a file skipped, or a reason it
// cannot be opened: a directory that cannot be opened or listed, a dangling or looping link and
// an entry whose type cannot be asked are all in the list, so the summary counts them. The
// directory `excluded` (the output directory) is not entered. Links to directories are not
// followed.
Walked Walk(const fs::path& root, const std::optional<Inode>& excluded) {
  Walked walked;
  auto& inDir = walked.found;
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path directory = std::move(pending.back());
    pending.pop_back();
    const fs::path directoryRelative =
        directory == root ? root.filename() : directory.lexically_relative(root);
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& path = it->path();
      const fs::path relative = path.lexically_relative(root);
      // The directory listing tells most entries' types; only links are asked about (and entries
      // whose type the listing does not tell). symlink_status() would ask about every one.
      std::error_code typeEc;
      const bool link = it->is_symlink(typeEc);
      const bool directory = !typeEc && !link && it->is_directory(typeEc);
      const bool regular = !typeEc && !link && !directory && it->is_regular_file(typeEc);
      if (typeEc) {
        inDir.push_back(Unreadable(path, relative, InputError(path, typeEc)));
        continue;
      }
      if (directory) {
        if (excluded && InodeOf(path) == excluded) {
          if (!walked.documentInOutput) walked.documentInOutput = DocumentBelow(path);
        } else {
          pending.push_back(path);
        }
        continue;
      }
      if (regular) {
        inDir.push_back(Readable(path, relative));
        continue;
      }
      if (auto f = Examine(path, relative, false)) inDir.push_back(std::move(*f));
    }
    if (ec) inDir.push_back(Unreadable(directory, directoryRelative, InputError(directory, ec)));
  }
  std::sort(inDir.begin(), inDir.end(),
            [](const Found& a, const Found& b) { return a.sortKey < b.sortKey; });
  return walked;
}

Found Named(const fs::path& in) {
  if (in == kStandardInputName) return Readable(in, "standard-input", true);
  if (auto f = Examine(in, in.filename(), true)) return std::move(*f);
  return Unreadable(in, in.filename(), NotAFile(in, "a directory"));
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
              const PlanSettings& settings) {
  Plan plan;
  const bool withOutputs = settings.withOutputs;
  const auto excluded = withOutputs && output ? InodeOf(*output) : std::nullopt;
  std::vector<Found> found;
  bool anyDirectory = false;
  for (const auto& in : inputs) {
    std::error_code ec;
    if (in != kStandardInputName && fs::is_directory(in, ec)) {
      anyDirectory = true;
      if (excluded && InodeOf(in) == excluded) {
        plan.usageError =
            fmt::format("-o {}: the output directory cannot also be an input", output->string());
        return plan;
      }
      auto walked = Walk(in, excluded);
      if (walked.documentInOutput) {
        plan.usageError = fmt::format(
            "-o {}: the output directory is inside the input and holds documents to convert, "
            "such as {}",
            output->string(), walked.documentInOutput->string());
        return plan;
      }
      found.insert(found.end(), std::make_move_iterator(walked.found.begin()),
                   std::make_move_iterator(walked.found.end()));
    } else {
      found.push_back(Named(in));
    }
  }

  const bool batch = found.size() > 1 || anyDirectory;
  bool outputIsDirectory = false;
  if (withOutputs && output) {
    std::error_code ec;
    const std::string text = output->string();
    outputIsDirectory =
        batch || fs::is_directory(*output, ec) || (!text.empty() && text.back() == '/');
    const bool namesAFile =
        fs::exists(*output, ec)
            ? !fs::is_directory(*output, ec)
            : (text.back() != '/' && convert::FormatForExtension(output->extension().string()));
    if (batch && namesAFile)
      plan.usageError = fmt::format(
          "-o {}: with several documents or a directory, -o must name a directory", text);
  } else if (withOutputs && batch) {
    plan.usageError = "several documents or a directory to convert need -o DIRECTORY";
  }
  if (plan.usageError) return plan;

  // Inputs by inode, so an output reached through another name or a link is still caught. Only
  // an output that exists can be an input: the inputs are asked for their inodes the first time
  // one does, so a run into a new directory asks nothing of them.
  std::optional<std::set<Inode>> inputInodes;
  // Resolving a path asks the file system about each of its directories, and no file is in a
  // directory that does not exist: each output directory is asked about once, not for each of
  // the thousands of documents written into it.
  struct OutputDirectory {
    std::string normalised;
    bool exists = false;
  };
  std::unordered_map<std::string, OutputDirectory> outputDirectories;
  const auto directoryOf = [&outputDirectories](const fs::path& path) -> const OutputDirectory& {
    const std::string& text = path.native();
    const std::size_t slash = text.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : text.substr(0, slash);
    auto [it, inserted] = outputDirectories.try_emplace(parent);
    if (inserted) {
      const fs::path dir = parent;
      it->second.normalised = Normalised(dir).native();
      if (!it->second.normalised.ends_with('/')) it->second.normalised += '/';
      it->second.exists = InodeOf(dir).has_value();
    }
    return it->second;
  };
  const auto isInput = [&](const fs::path& p) {
    if (!directoryOf(p).exists) return false;
    const auto inode = InodeOf(p);
    if (!inode) return false;
    if (!inputInodes) {
      inputInodes.emplace();
      for (const auto& f : found) {
        if (f.error || f.readWhole) continue;
        if (const auto in = InodeOf(f.input)) inputInodes->insert(*in);
      }
    }
    return inputInodes->count(*inode) > 0;
  };

  // Names for every input at once, so that inputs sharing a stem all keep their whole names.
  std::vector<fs::path> relatives;
  for (const auto& f : found)
    if (!f.error && !f.skipped) relatives.push_back(f.relative);
  const auto names = convert::OutputNamesFor(relatives, settings.format, settings.keepExtension);
  std::size_t nextName = 0;
  // Normalised output -> the input writing it. Keyed by the normalised text, in which one file
  // has one spelling.
  std::unordered_map<std::string, const fs::path*> claimed;
  const auto outputKey = [&directoryOf](const fs::path& path) {
    const std::string& text = path.native();
    const std::size_t slash = text.rfind('/');
    return directoryOf(path).normalised +
           (slash == std::string::npos ? text : text.substr(slash + 1));
  };
  for (const auto& f : found) {
    Task task{f.input, std::nullopt, false, f.readWhole, f.error, f.skipped};
    if (f.error || f.skipped) {
      plan.tasks.push_back(std::move(task));
      continue;
    }
    const fs::path& name = names[nextName++];
    if (withOutputs && output) {
      if (outputIsDirectory) {
        task.output = *output / name;
        task.outputDirectoryMayBeMade = true;
      } else {
        task.output = *output;
      }
      const auto key = outputKey(*task.output);
      if (isInput(*task.output)) {
        task.refused = convert::Outcome::Failed(
            host::ErrorCategory::kIo,
            fmt::format("{}: refusing to write {}: it is one of the inputs", f.input.string(),
                        task.output->string()));
      } else if (auto [pos, inserted] = claimed.emplace(key, &f.input); !inserted) {
        task.refused = convert::Outcome::Failed(
            host::ErrorCategory::kIo,
            fmt::format("{}: refusing to write {}: {} is written there already", f.input.string(),
                        task.output->string(), pos->second->string()));
      }
    }
    plan.tasks.push_back(std::move(task));
  }
  return plan;
}

}  // namespace jw::jwconvert
