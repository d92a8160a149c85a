#include "convert/package/module_package_renderer.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include "host/error.h"

namespace jw::convert {
namespace {

jw_package_options OptionsFor(Format format, const RenderOptions& options) {
  jw_package_options c{};
  c.format = format == Format::kOdt ? JW_PACKAGE_ODT : JW_PACKAGE_DOCX;
  c.code_page = static_cast<std::uint16_t>(options.codePage);
  c.title = options.title.data();
  c.title_size = options.title.size();
  if (options.page) {
    const PageLayout& p = *options.page;
    c.has_page = 1;
    c.page = {p.width,     p.height,       p.leftMargin,        p.rightMargin,
              p.topMargin, p.bottomMargin, p.defaultTabInterval};
  }
  c.live_fields = options.fields == FieldStyle::kLive ? 1 : 0;
  c.wrap_width = options.wrapWidth;
  c.generator = options.generator.data();
  c.generator_size = options.generator.size();
  return c;
}

}  // namespace

ModulePackageRenderer::ModulePackageRenderer(const jw_package_functions& module, Format format,
                                             std::ostream& out, const RenderOptions& options)
    : module_(module), out_(out), host_{this, &Write, &Flush, &Failed} {
  const jw_package_options c = OptionsFor(format, options);
  renderer_ = module_.create(&c, &host_, &shared_);
  if (renderer_ == nullptr) ThrowFailure(toldFailure_);
  run_.spellings = reinterpret_cast<const host::CharacterRun::Spellings*>(shared_.spellings);
  TakeRun();
}

ModulePackageRenderer::~ModulePackageRenderer() { module_.destroy(renderer_); }

void ModulePackageRenderer::ThrowFailure(int result) {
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
  self.toldFailure_ = result;
  try {
    self.failure_.assign(message, size);
    self.messageLost_ = false;
  } catch (...) {
    // No room for the message: the failure is thrown as one of memory.
    self.messageLost_ = true;
  }
}

void ModulePackageRenderer::SectionStart(std::int32_t a, std::int32_t b, std::int32_t c) {
  Call(module_.section_start, a, b, c);
}
void ModulePackageRenderer::BeginFontTable() { Call(module_.begin_font_table); }
void ModulePackageRenderer::FontEntry(const host::FontInfo& font) {
  Call(module_.font_entry, font.number, font.family, font.name.data(), font.name.size());
}
void ModulePackageRenderer::EndFontTable() { Call(module_.end_font_table); }
void ModulePackageRenderer::CharHeight(std::uint16_t halfPoints) {
  Call(module_.char_height, halfPoints);
}
void ModulePackageRenderer::Font(std::uint16_t fontNumber) { Call(module_.font, fontNumber); }
void ModulePackageRenderer::AttributeChanged(host::Attribute attribute, bool on) {
  Call(module_.attribute_changed, static_cast<std::int32_t>(attribute), on ? 1 : 0);
}
void ModulePackageRenderer::Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
  Call(module_.indents, left, right, firstLine);
}
void ModulePackageRenderer::AlignmentChanged(host::Alignment alignment) {
  Call(module_.alignment_changed, static_cast<std::int32_t>(alignment));
}
void ModulePackageRenderer::ParagraphSpacing(std::int32_t leading, std::int32_t lineHeight,
                                             std::int32_t before, std::int32_t after) {
  Call(module_.paragraph_spacing, leading, lineHeight, before, after);
}
void ModulePackageRenderer::BeginTabStops() { Call(module_.begin_tab_stops); }
void ModulePackageRenderer::TabStopDefined(const host::TabStop& stop) {
  Call(module_.tab_stop_defined, static_cast<std::int32_t>(stop.type), stop.alignChar, stop.leader,
       stop.position);
}
void ModulePackageRenderer::EndTabStops() { Call(module_.end_tab_stops); }

// The counts are kept on this side, by the same calls as in the module's renderer, so that Stats
// needs no call.
void ModulePackageRenderer::Character(std::uint8_t byte) {
  CountCharacter();
  Call(module_.character, byte);
}
void ModulePackageRenderer::SpecialCharacter(host::Special special) {
  CountSpecial(special);
  Call(module_.special_character, static_cast<std::int32_t>(special));
}
void ModulePackageRenderer::Break(host::BreakKind kind) {
  if (kind == host::BreakKind::kEndOfDocument) {
    Finish();
    return;
  }
  if (kind == host::BreakKind::kParagraph) CountParagraphBreak();
  Call(module_.break_, static_cast<std::uint16_t>(kind));
}
void ModulePackageRenderer::OtherProperty(std::int32_t selector, std::int32_t v1, std::int32_t v2,
                                          std::int32_t v3) {
  Call(module_.other_property, selector, v1, v2, v3);
}

void ModulePackageRenderer::DoFinish() { Call(module_.finish); }

}  // namespace jw::convert
