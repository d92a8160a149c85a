/*
 * Carries a renderer's creation, finish and destruction over a C function table, and serves the
 * callbacks through which the module writes output and tells of failures. Exceptions stay on their
 * own side of that boundary: the callbacks catch them and return or record a code, and
 * ThrowFailure makes a C++ exception of a failure once the module's call has returned.
 */
#include "convert/package/module_package_renderer.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include "host/error.h"

namespace jw::convert {
namespace {

// The strings go over as pointers and sizes into `options`, not as copies, so `options` must
// outlive every use of the result. Zeroing the struct first leaves has_page and has_modified at 0
// when the document has neither.
jw_package_options OptionsFor(Format format, const RenderOptions& options) {
  jw_package_options c{};
  c.format = format == Format::kOdt ? JW_PACKAGE_ODT : JW_PACKAGE_DOCX;
  c.code_page = options.codePage.number();
  c.title = options.title.data();
  c.title_size = options.title.size();
  if (options.page) {
    const PageLayout& p = *options.page;
    c.has_page = 1;
    c.page = {p.width,     p.height,       p.leftMargin,        p.rightMargin,
              p.topMargin, p.bottomMargin, p.defaultTabInterval};
  }
  switch (options.fields) {
    case FieldStyle::kFile:
      c.field_style = JW_PACKAGE_FIELDS_FILE;
      break;
    case FieldStyle::kLive:
      c.field_style = JW_PACKAGE_FIELDS_LIVE;
      break;
    case FieldStyle::kText:
      c.field_style = JW_PACKAGE_FIELDS_TEXT;
      break;
  }
  c.font_naming =
      options.fonts == FontNaming::kStored ? JW_PACKAGE_FONTS_STORED : JW_PACKAGE_FONTS_MODERN;
  c.date_format = options.dateFormat.data();
  c.date_format_size = options.dateFormat.size();
  c.wrap_width = options.wrapWidth;
  c.compression = options.compression == PackageCompression::kSmall ? JW_PACKAGE_COMPRESSION_SMALL
                                                                    : JW_PACKAGE_COMPRESSION_FAST;
  c.generator = options.metadata.generator.data();
  c.generator_size = options.metadata.generator.size();
  if (const auto& modified = options.metadata.modified) {
    c.has_modified = 1;
    c.modified_seconds = modified->seconds;
    c.modified_nanoseconds = modified->nanoseconds;
  }
  return c;
}

}  // namespace

ModulePackageRenderer::ModulePackageRenderer(const jw_package_functions& module, Format format,
                                             std::ostream& out, const RenderOptions& options)
    : module_(module), out_(out), host_{this, &Write, &Flush, &Failed} {
  const jw_package_options c = OptionsFor(format, options);
  // The module may call back during create; host_ and the failure members are already initialised
  // by then.
  renderer_ = module_.create(&c, &host_, &shared_);
  // A null renderer carries no result code, so the one Failed recorded is used, or
  // JW_PACKAGE_OTHER_FAILURE if none was.
  if (renderer_ == nullptr) ThrowFailure(toldFailure_);
  // Must come before TakeRun, which does nothing while spellings is null.
  run_.spellings = reinterpret_cast<const host::CharacterRun::Spellings*>(shared_.spellings);
  TakeRun();
}

ModulePackageRenderer::~ModulePackageRenderer() { module_.destroy(renderer_); }

void ModulePackageRenderer::ThrowFailure(int result) {
  // Checked before the result, because failure_ does not hold this failure's message.
  if (messageLost_) throw std::bad_alloc();
  switch (result) {
    case JW_PACKAGE_NOT_THIS_FORMAT:
      throw host::Error(host::ErrorCategory::kNotThisFormat, failure_);
    case JW_PACKAGE_DAMAGED:
      throw host::Error(host::ErrorCategory::kDamaged, failure_);
    case JW_PACKAGE_LIMIT_EXCEEDED:
      throw host::Error(host::ErrorCategory::kLimitExceeded, failure_);
    case JW_PACKAGE_IO:
      throw host::Error(host::ErrorCategory::kIo, failure_);
    case JW_PACKAGE_OUT_OF_MEMORY:
      throw std::bad_alloc();
    default:
      throw std::runtime_error(failure_);
  }
}

int ModulePackageRenderer::Write(void* context, const char* data, std::size_t size) noexcept {
  std::ostream& out = static_cast<ModulePackageRenderer*>(context)->out_;
  try {
    out.write(data, static_cast<std::streamsize>(size));
  } catch (...) {
    return EIO;
  }
  // A stream that does not throw shows a failed write only in its state.
  return out ? 0 : EIO;
}

int ModulePackageRenderer::Flush(void* context) noexcept {
  std::ostream& out = static_cast<ModulePackageRenderer*>(context)->out_;
  try {
    out.flush();
  } catch (...) {
    return EIO;
  }
  return out ? 0 : EIO;
}

void ModulePackageRenderer::Failed(void* context, int result, const char* message,
                                   std::size_t size) noexcept {
  auto& self = *static_cast<ModulePackageRenderer*>(context);
  // Set before the assignment, which can throw, so the code is kept even when the message is lost.
  self.toldFailure_ = result;
  try {
    self.failure_.assign(message, size);
    self.messageLost_ = false;
  } catch (...) {
    // No room for the message: the failure is thrown as one of memory.
    self.messageLost_ = true;
  }
}

void ModulePackageRenderer::DoFinish() { Call(module_.finish); }

}  // namespace jw::convert
