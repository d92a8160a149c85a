/*
 * Plays scripted documents into a renderer and returns what it wrote, and runs a command-line
 * program on given bytes. A script reaches the renderer either directly or through a sink that
 * offers each character to the renderer's run first and sends everything else as events. Playing
 * one script both ways lets a test compare the two paths. Each call uses its own string stream or
 * temporary file, so calls leave nothing behind for one another.
 */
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

namespace {

// Between the script and the renderer, as the driver is between the filter and the renderer.
class RunningSink final : public host::EventSink {
 public:
  // The run is fetched once and kept for the sink's whole life. It may be null, and then every
  // character travels as an event.
  explicit RunningSink(host::EventSink& sink) : sink_(sink), run_(sink.Run()) {}

  void SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Event().SectionStart(a, b, c);
  }
  void BeginFontTable() override { Event().BeginFontTable(); }
  void FontEntry(const host::FontInfo& font) override { Event().FontEntry(font); }
  void EndFontTable() override { Event().EndFontTable(); }
  void CharHeight(std::uint16_t halfPoints) override { Event().CharHeight(halfPoints); }
  void Font(std::uint16_t number) override { Event().Font(number); }
  void AttributeChanged(host::Attribute attribute, bool on) override {
    Event().AttributeChanged(attribute, on);
  }
  void Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override {
    Event().Indents(left, right, firstLine);
  }
  void AlignmentChanged(host::Alignment alignment) override { Event().AlignmentChanged(alignment); }
  void ParagraphSpacing(std::int32_t leading, std::int32_t line, std::int32_t before,
                        std::int32_t after) override {
    Event().ParagraphSpacing(leading, line, before, after);
  }
  void BeginTabStops() override { Event().BeginTabStops(); }
  void TabStopDefined(const host::TabStop& stop) override { Event().TabStopDefined(stop); }
  void EndTabStops() override { Event().EndTabStops(); }
  void Character(std::uint8_t byte) override {
    // A byte the run takes must not be sent again. A refused byte goes through Event(), which
    // closes the run first, so it lands after the characters already taken.
    if (run_ != nullptr && run_->Take(byte)) return;
    Event().Character(byte);
  }
  void SpecialCharacter(host::Special special) override { Event().SpecialCharacter(special); }
  void Break(host::BreakKind kind) override { Event().Break(kind); }
  void OtherProperty(std::int32_t selector, std::int32_t v1, std::int32_t v2,
                     std::int32_t v3) override {
    Event().OtherProperty(selector, v1, v2, v3);
  }

 private:
  // Every forwarded call gets its target here, so none can reach the renderer while a run is open.
  // A new override must use this and not sink_ directly.
  host::EventSink& Event() {
    if (run_ != nullptr) run_->Close();
    return sink_;
  }

  host::EventSink& sink_;
  host::CharacterRun* run_;
};

}  // namespace

std::string RenderThroughRun(Format format, const Script& script, const RenderOptions& options) {
  std::ostringstream out;
  {
    // The sink refers to the renderer, so it is declared second and destroyed first. Both are gone
    // before the text is read.
    auto renderer = MakeRenderer(format, out, options);
    RunningSink sink(*renderer);
    script.Play(sink);
  }
  return out.str();
}

ToolResult RunTool(const std::string& command, std::string_view input) {
  std::string path = "/tmp/jwconvert-test-XXXXXX";
  // mkstemp replaces the X's in place, so the path holds the real name afterwards. On failure the
  // result keeps its status of -1 and empty output.
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  {
    // Leaving this scope flushes and closes the file, so the program finds all of the input.
    std::ofstream file(path, std::ios::binary);
    file.write(input.data(), std::ssize(input));
  }
  ToolResult result;
  // The shell interprets the whole line, so the command may carry options, with the path as its
  // last argument.
  const std::string line = command + " " + path + " 2>&1";
  if (FILE* pipe = popen(line.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // The pipe is read to its end before pclose, which waits for the program; one blocked on a
    // full pipe could not exit.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // An exit code exists only after a normal exit; any other ending is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::remove(path.c_str());
  return result;
}

}  // namespace jw::convert::testing
