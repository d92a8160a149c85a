// The byte sink the renderers write to as events arrive. A stream write per character would
// cost more than the whole filter, so writes are gathered in a buffer that is handed on when it
// is full and at the end of each paragraph (the renderer calls Flush() there), so a paragraph is
// out once its break has come and memory stays flat.
//
// The buffer's cursor is the renderer's character run: the host driver appends plain characters
// to the same buffer while the renderer keeps the run open (see host::CharacterRun).
//
// A renderer that may still take back what it wrote (Markdown, while a line may turn out to be a
// table row) keeps the buffer: it then grows rather than being handed on.
#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

#include "convert/render/utf8.h"
#include "host/event_sink.h"

namespace jw::convert {

class Output {
 public:
  Output(std::ostream& stream, host::CharacterRun& run)
      : stream_(stream), run_(run), buffer_(new char[kCapacity]), capacity_(kCapacity) {
    run_.next = buffer_.get();
    SetEnd(buffer_.get() + kCapacity);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  void Write(std::string_view text) {
    if (static_cast<std::size_t>(end_ - run_.next) < text.size() && !MakeRoom(text.size())) {
      stream_.write(text.data(), std::ssize(text));
      return;
    }
    std::memcpy(run_.next, text.data(), text.size());
    run_.next += text.size();
  }
  void Put(char c) {
    if (run_.next == end_) MakeRoom(1);
    *run_.next++ = c;
  }
  void PutUtf8(char32_t codePoint) {
    if (codePoint < 0x80) {
      Put(static_cast<char>(codePoint));
      return;
    }
    char bytes[kMaxUtf8];
    Write(std::string_view(bytes, EncodeUtf8(bytes, codePoint)));
  }
  // Hands on what is gathered; nothing while the buffer is kept.
  void Flush() {
    char* const begin = buffer_.get();
    if (run_.next == begin || keep_) return;
    stream_.write(begin, run_.next - begin);
    run_.next = begin;
  }

  // While kept, nothing gathered is handed on, so that the renderer can read it and take it back.
  void Keep(bool keep) { keep_ = keep; }
  std::string_view Gathered() const {
    return {buffer_.get(), static_cast<std::size_t>(run_.next - buffer_.get())};
  }
  // Drops what was gathered after the first `size` bytes.
  void Truncate(std::size_t size) { run_.next = buffer_.get() + size; }

 private:
  // Flushes, or grows the buffer to take `size` more bytes while it is kept. False when `size`
  // bytes are more than the whole buffer: they then go to the stream directly.
  [[gnu::cold]] bool MakeRoom(std::size_t size);
  void SetEnd(char* end) {
    end_ = end;
    run_.limit = end - host::CharacterRun::kMaxSpelling;
  }

  static constexpr std::size_t kCapacity = 16 * 1024;
  static_assert(kCapacity > host::CharacterRun::kMaxSpelling);
  std::ostream& stream_;
  host::CharacterRun& run_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  char* end_ = nullptr;  // of buffer_
  bool keep_ = false;
};

}  // namespace jw::convert
