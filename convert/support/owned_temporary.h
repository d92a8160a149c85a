// Temporaries that name their owner. A process that is killed (kill -9, a crash, a lost power
// supply) cannot remove what it left half written, so each temporary's name carries the process
// id of the process that owns it, and a later run removes the ones whose owner no longer exists
// before it writes into the same directory.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace jw::convert {

// A mkstemp/mkdtemp pattern for a temporary owned by this process: `stem`, the owner's mark
// (".jwtmp-", this machine's name, "-", the process id), "-" and six characters for mkstemp to
// fill in.
std::string OwnedTemporaryPattern(std::string_view stem);
// The same for a temporary that a helper process writes for `owner`, the process that answers
// for it (a worker's output, named for the run that started the worker).
std::string OwnedTemporaryPattern(std::string_view stem, pid_t owner);

// Removes the temporaries of `targets` that this process owns (named by OwnedTemporaryPattern
// for "." and a target's file name, as AtomicFile names them): what workers that were killed left
// half written of them. Each directory is read once, however many of its files are named.
void RemoveOwnTemporariesOf(std::span<const std::filesystem::path> targets) noexcept;

// Removes the entries of `dir` named by OwnedTemporaryPattern whose owner, a process of this
// machine, has ended, as far as this user may: a file, or a directory with what it holds.
// Entries of other users, other machines and live processes are left alone, and so is
// everything when the directory cannot be read.
void RemoveOrphanedTemporaries(const std::filesystem::path& dir) noexcept;

// $TMPDIR when it is set to an absolute path, else /tmp.
std::filesystem::path TemporaryDirectory();

}  // namespace jw::convert
