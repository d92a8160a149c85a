// jwconvert's side of the package module: a Renderer whose events are calls into the module's C
// table (package_module_interface.h). Its output goes to the stream it is given through the
// table's write callback, a failure the module reports is thrown here as the error it was there,
// and the module's run of plain characters is mirrored into this renderer's own, so that the
// driver appends the text straight into the module's buffer as it does for any renderer.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "convert/package/package_module_interface.h"
#include "convert/render/renderer.h"

namespace jw::convert {

class ModulePackageRenderer final : public Renderer {
 public:
  // Throws what the module reports when it cannot make the renderer.
  ModulePackageRenderer(const jw_package_functions& module, Format format, std::ostream& out,
                        const RenderOptions& options);
  ~ModulePackageRenderer() override;
  ModulePackageRenderer(const ModulePackageRenderer&) = delete;
  ModulePackageRenderer& operator=(const ModulePackageRenderer&) = delete;

#define JW_EVENT(Name, Parameters, Arguments, ...) \
  void Name Parameters override { Send<host::EventId::k##Name>(module_.Name, std::tie Arguments); }
#include "host/events.def"

 private:
  void DoFinish() override;

  // Passes an event to the module. The counts are kept on this side, by the same calls as in
  // the module's renderer, so that Stats needs no call; the end of the document is Finish.
  template <host::EventId Event, typename Fn, typename... Args>
  void Send(Fn fn, std::tuple<Args...> args) {
    if constexpr (Event == host::EventId::kCharacter) {
      CountCharacter();
    } else if constexpr (Event == host::EventId::kSpecialCharacter) {
      CountSpecial(std::get<0>(args));
    } else if constexpr (Event == host::EventId::kBreak) {
      const host::BreakKind kind = std::get<0>(args);
      if (kind == host::BreakKind::kEndOfDocument) {
        Finish();
        return;
      }
      if (kind == host::BreakKind::kParagraph) CountParagraphBreak();
    }
    std::apply([&](const auto&... a) { Call(fn, package_abi::CrossingOf<decltype(a)>::To(a)...); },
               args);
  }

  // Calls `fn` on the module's renderer with the run handed over and taken back; throws the
  // failure it reports.
  template <typename... Params, typename... Args>
  void Call(int (*fn)(jw_package_renderer*, Params...), Args... args) {
    shared_.next = run_.next;
    shared_.open = run_.spellings != nullptr && run_.active == run_.spellings;
    const int result = fn(renderer_, args...);
    TakeRun();
    if (result != JW_PACKAGE_DONE) ThrowFailure(result);
  }
  // The run as the module left it.
  void TakeRun() noexcept {
    if (run_.spellings == nullptr) return;
    run_.next = shared_.next;
    run_.limit = shared_.limit;
    run_.Open(shared_.open != 0);
  }
  [[noreturn]] void ThrowFailure(int result);

  static int Write(void* context, const char* data, std::size_t size) noexcept;
  static int Flush(void* context) noexcept;
  static void Failed(void* context, int result, const char* message, std::size_t size) noexcept;

  const jw_package_functions& module_;
  std::ostream& out_;
  jw_package_host host_;
  jw_package_run shared_{};
  std::string failure_;  // the message of the failure the module last reported
  bool messageLost_ = false;
  // The failure the module last told of: what a create that returned no renderer failed with.
  int toldFailure_ = JW_PACKAGE_OTHER_FAILURE;
  jw_package_renderer* renderer_ = nullptr;
};

}  // namespace jw::convert
