// libjwconvert-packages.so: the DOCX and ODT renderers behind the C table of
// package_module_interface.h. Each call runs the renderer's event and turns whatever it throws
// into a result code and a message, so that no exception leaves the module.
#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include "convert/package/docx_renderer.h"
#include "convert/package/odt_renderer.h"
#include "convert/package/package_module_interface.h"
#include "convert/package/package_renderers.h"
#include "host/error.h"
#include "host/event_sink.h"

namespace {

using jw::convert::Renderer;
using jw::host::CharacterRun;

// The renderer's output stream, over the host's callbacks. Unbuffered: the host gathers the bytes
// itself, and the package is written in large pieces. A failed write or flush fails the stream,
// as the host's own stream would have.
class HostOutput final : public std::streambuf {
 public:
  explicit HostOutput(const jw_package_host& host) : host_(host) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return host_.write(host_.context, &c, 1) == 0 ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return host_.write(host_.context, s, static_cast<std::size_t>(n)) == 0 ? n : 0;
  }
  int sync() override { return host_.flush(host_.context) == 0 ? 0 : -1; }

 private:
  const jw_package_host& host_;
};

int ResultFor(jw::host::ErrorCategory category) {
  switch (category) {
    case jw::host::ErrorCategory::kNotThisFormat:
      return JW_PACKAGE_NOT_THIS_FORMAT;
    case jw::host::ErrorCategory::kDamaged:
      return JW_PACKAGE_DAMAGED;
    case jw::host::ErrorCategory::kLimitExceeded:
      return JW_PACKAGE_LIMIT_EXCEEDED;
    case jw::host::ErrorCategory::kIo:
      return JW_PACKAGE_IO;
  }
  return JW_PACKAGE_OTHER_FAILURE;
}

int Tell(const jw_package_host& host, int result, std::string_view message) noexcept {
  host.failed(host.context, result, message.data(), message.size());
  return result;
}

// The exception being handled, told to the host.
int Report(const jw_package_host& host) noexcept {
  try {
    throw;
  } catch (const jw::host::Error& e) {
    return Tell(host, ResultFor(e.category()), e.what());
  } catch (const std::bad_alloc&) {
    return Tell(host, JW_PACKAGE_OUT_OF_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Tell(host, JW_PACKAGE_OTHER_FAILURE, e.what());
  } catch (...) {
    return Tell(host, JW_PACKAGE_OTHER_FAILURE, "unknown failure");
  }
}

jw::convert::RenderOptions RenderOptionsFrom(const jw_package_options& options) {
  jw::convert::RenderOptions render;
  const auto codePage = jw::convert::CodePage::FromNumber(options.code_page);
  if (!codePage)
    throw std::invalid_argument("code page " + std::to_string(options.code_page) +
                                " is not one the module knows");
  render.codePage = *codePage;
  render.title.assign(options.title, options.title_size);
  if (options.has_page != 0) {
    const jw_package_page& p = options.page;
    render.page = jw::convert::PageLayout{
        p.width,      p.height,        p.left_margin,         p.right_margin,
        p.top_margin, p.bottom_margin, p.default_tab_interval};
  }
  switch (options.field_style) {
    case JW_PACKAGE_FIELDS_LIVE:
      render.fields = jw::convert::FieldStyle::kLive;
      break;
    case JW_PACKAGE_FIELDS_TEXT:
      render.fields = jw::convert::FieldStyle::kText;
      break;
    default:
      render.fields = jw::convert::FieldStyle::kFile;
      break;
  }
  render.dateFormat.assign(options.date_format, options.date_format_size);
  render.fonts = options.font_naming == JW_PACKAGE_FONTS_STORED ? jw::convert::FontNaming::kStored
                                                                : jw::convert::FontNaming::kModern;
  render.wrapWidth = options.wrap_width;
  render.compression = options.compression == JW_PACKAGE_COMPRESSION_SMALL
                           ? jw::convert::PackageCompression::kSmall
                           : jw::convert::PackageCompression::kFast;
  render.metadata.generator.assign(options.generator, options.generator_size);
  if (options.has_modified != 0)
    render.metadata.modified =
        jw::host::FileTime{options.modified_seconds, options.modified_nanoseconds};
  return render;
}

}  // namespace

struct jw_package_renderer {
  jw_package_renderer(const jw_package_options& options, const jw_package_host& host,
                      jw_package_run& shared)
      : host(host),
        output(host),
        out(&output),
        renderer(jw::convert::MakePackageRenderer(options.format == JW_PACKAGE_ODT
                                                      ? jw::convert::Format::kOdt
                                                      : jw::convert::Format::kDocx,
                                                  out, RenderOptionsFrom(options))),
        docx(dynamic_cast<jw::convert::DocxRenderer*>(renderer.get())),
        odt(dynamic_cast<jw::convert::OdtRenderer*>(renderer.get())),
        run(renderer->Run()),
        shared(shared) {
    // The table itself, which jwconvert's side casts back to the type it is.
    shared.spellings =
        run != nullptr ? reinterpret_cast<const unsigned char*>(run->spellings) : nullptr;
    Publish();
  }

  // The host's driver appended to the run since the last call, and may have closed it.
  void Adopt() noexcept {
    if (run == nullptr) return;
    run->next = shared.next;
    run->Open(shared.open != 0);
  }
  // What the event left of the run, for the host's driver.
  void Publish() noexcept {
    if (run == nullptr) return;
    shared.open = run->active == run->spellings;
    shared.next = run->next;
    shared.limit = run->limit;
  }

  // `event` is called on the renderer as its own class, whose handlers are final: the calls are
  // direct, and the short ones inlined, as in a program that links the renderers.
  template <typename Event>
  int Run(Event&& event) noexcept {
    Adopt();
    int result = JW_PACKAGE_DONE;
    try {
      if (docx != nullptr)
        event(*docx);
      else if (odt != nullptr)
        event(*odt);
      else
        event(*renderer);
    } catch (...) {
      result = Report(host);
    }
    Publish();
    return result;
  }

  const jw_package_host& host;
  HostOutput output;
  std::ostream out;
  std::unique_ptr<Renderer> renderer;
  jw::convert::DocxRenderer* docx;  // the renderer, when it is one
  jw::convert::OdtRenderer* odt;
  CharacterRun* run;  // null when every character is an event
  jw_package_run& shared;
};

namespace {

static_assert(sizeof(CharacterRun::Spelling) == 16, "the run's records are 16 bytes");

jw_package_renderer* Create(const jw_package_options* options, const jw_package_host* host,
                            jw_package_run* run) {
  try {
    return new jw_package_renderer(*options, *host, *run);
  } catch (...) {
    Report(*host);
    return nullptr;
  }
}

void Destroy(jw_package_renderer* renderer) { delete renderer; }

// The table entry of one event: takes its parameters in their C types and calls `Handler` with
// them in their C++ types on the renderer as its own class (jw_package_renderer::Run).
template <typename Method, typename Handler>
struct EventEntry;
template <typename... Parameters, typename Handler>
struct EventEntry<void (jw::host::EventSink::*)(Parameters...), Handler> {
  static int Call(jw_package_renderer* r,
                  typename jw::package_abi::CrossingOf<Parameters>::C... args) {
    return r->Run([&](auto& renderer) {
      Handler{}(renderer, jw::package_abi::CrossingOf<Parameters>::From(args)...);
    });
  }
};

const jw_package_functions kFunctions = {
    JW_PACKAGE_MODULE_VERSION,
    jw::package_abi::EventListDigest(),
    &Create,
    &Destroy,
#define JW_EVENT(Name, ...)                         \
  &EventEntry<decltype(&jw::host::EventSink::Name), \
              decltype(                             \
                  [](auto& renderer, const auto&... args) { renderer.Name(args...); })>::Call,
#include "host/events.def"
    [](jw_package_renderer* r) { return r->Run([](auto& renderer) { renderer.Finish(); }); },
};

}  // namespace

extern "C" [[gnu::visibility("default")]] const jw_package_functions* jw_package_module() {
  return &kFunctions;
}

// The loader takes the entry by name; this checks that it has the loader's type.
[[maybe_unused]] static constexpr jw_package_module_entry kEntryType = &jw_package_module;
