#include "convert/render/field_text.h"

namespace jw::convert {

FieldText::FieldText(const RenderOptions& options) : style_(options.fields) {
  if (style_ != FieldStyle::kFile || !options.metadata.modified) {
    shown_ = true;
    return;
  }
  modified_ = options.metadata.modified;
  dateFormat_ = options.dateFormat;
}

const FieldText& FieldText::Shown() const {
  if (shown_) return *this;
  shown_ = true;
  std::string_view format = dateFormat_;
  auto shown = FormatLocalDate(*modified_, format);
  if (!shown) {
    // The front ends refuse a format that gives no date; one that still gives none for this
    // date (a name too long for it) shows the date as every format can.
    format = kDefaultDateFormat;
    shown = FormatLocalDate(*modified_, format);
  }
  if (!shown) return *this;  // a time the system cannot break down: no date to show
  date_ = modified_;
  shownDate_ = std::move(*shown);
  picture_ = PortableDateFormat(format);
  return *this;
}

FieldText::Kind FieldText::KindOf(host::Special field, Syntax syntax) const {
  if (style_ == FieldStyle::kText) return Kind::kText;
  if (field != host::Special::kDateField || style_ == FieldStyle::kLive) return Kind::kLive;
  if (!Shown().date_ || !picture_) return Kind::kText;
  return syntax == Syntax::kOpenDocument || ReadsBackFromText(*picture_) ? Kind::kFixed
                                                                         : Kind::kText;
}

std::string_view FieldText::Text(host::Special field) const {
  if (field == host::Special::kDateField && Shown().date_) return shownDate_;
  return FieldPlaceholder(field);
}

}  // namespace jw::convert
