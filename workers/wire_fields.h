// The fields of the messages a front end and its workers exchange: 64-bit numbers in the
// machine's own byte order (both ends are built together), and byte strings and lists of them
// with their lengths first. Paths, names and messages are bytes in the file system's encoding,
// never text to be parsed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace jw::workers {

class FieldWriter {
 public:
  void Number(std::uint64_t v) { Raw(&v, sizeof v); }
  void Signed(std::int64_t v) { Raw(&v, sizeof v); }
  void Bytes(std::string_view text) {
    Number(text.size());
    out_.append(text);
  }
  void List(const std::vector<std::string>& list) {
    Number(list.size());
    for (const std::string& s : list) Bytes(s);
  }
  std::string Take() { return std::move(out_); }

 private:
  void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string out_;
};

// Reads what FieldWriter wrote. Reading past the end, or a length longer than what is left,
// gives zeros and empty strings from then on and clears ok(): the message is garbled.
class FieldReader {
 public:
  explicit FieldReader(std::string_view in) : in_(in) {}
  std::uint64_t Number() {
    std::uint64_t v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  std::int64_t Signed() {
    std::int64_t v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  std::string Bytes() {
    const std::uint64_t n = Number();
    if (n > in_.size()) {
      Fail();
      return {};
    }
    std::string text(in_.substr(0, n));
    in_.remove_prefix(n);
    return text;
  }
  std::vector<std::string> List() {
    const std::uint64_t count = Number();
    // Each string takes at least its length's bytes: a count beyond them is garbled, not a
    // huge list to make room for.
    if (count > in_.size() / sizeof(std::uint64_t)) {
      Fail();
      return {};
    }
    std::vector<std::string> list;
    list.reserve(count);
    for (std::uint64_t i = 0; i < count && ok_; ++i) list.push_back(Bytes());
    return list;
  }
  bool ok() const noexcept { return ok_; }
  bool AtEnd() const noexcept { return in_.empty(); }

 private:
  void Fail() {
    ok_ = false;
    in_ = {};
  }
  void Raw(void* p, std::size_t n) {
    if (n > in_.size()) {
      Fail();
      return;
    }
    std::memcpy(p, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string_view in_;
  bool ok_ = true;
};

}  // namespace jw::workers
