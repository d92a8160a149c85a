// The code pages the documents' text can be read in: the one list. The command line's choices,
// the Python package's names, the page's select list and the decoding tables (from iconv at run
// time, or generated from the build machine's iconv for the WebAssembly module) all come from
// these rows. Plain constants only, so that the build-time table generator compiles it alone.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace jw::convert {

struct CodePageEntry {
  // The number DOS and Windows give the code page; 28590 + n for ISO 8859-n, as Windows does.
  std::uint16_t number;
  std::string_view name;     // the canonical name, lower case
  std::string_view aliases;  // the other names, lower case, separated by spaces
  std::string_view iconvName;
  // The Windows code page of the same languages: an RTF written from such a document declares
  // it (\ansicpg) and gives its nearest byte to readers that do not read \u.
  std::uint16_t windowsPage;
  std::string_view description;
};

// The first row is the default: DOS documents are nearly always in code page 437.
inline constexpr std::array kCodePageRegistry = {
    CodePageEntry{437, "437", "cp437 ibm437", "IBM437", 1252, "DOS United States"},
    CodePageEntry{737, "737", "cp737 ibm737", "CP737", 1253, "DOS Greek"},
    CodePageEntry{775, "775", "cp775 ibm775", "IBM775", 1257, "DOS Baltic"},
    CodePageEntry{850, "850", "cp850 ibm850", "IBM850", 1252, "DOS Western European"},
    CodePageEntry{852, "852", "cp852 ibm852", "IBM852", 1250, "DOS Central European"},
    CodePageEntry{855, "855", "cp855 ibm855", "IBM855", 1251, "DOS Cyrillic"},
    CodePageEntry{857, "857", "cp857 ibm857", "IBM857", 1254, "DOS Turkish"},
    CodePageEntry{860, "860", "cp860 ibm860", "IBM860", 1252, "DOS Portuguese"},
    CodePageEntry{861, "861", "cp861 ibm861", "IBM861", 1252, "DOS Icelandic"},
    CodePageEntry{862, "862", "cp862 ibm862", "IBM862", 1255, "DOS Hebrew"},
    CodePageEntry{863, "863", "cp863 ibm863", "IBM863", 1252, "DOS French Canadian"},
    CodePageEntry{864, "864", "cp864 ibm864", "IBM864", 1256, "DOS Arabic"},
    CodePageEntry{865, "865", "cp865 ibm865", "IBM865", 1252, "DOS Nordic"},
    CodePageEntry{866, "866", "cp866 ibm866", "IBM866", 1251, "DOS Russian"},
    CodePageEntry{869, "869", "cp869 ibm869", "IBM869", 1253, "DOS Modern Greek"},
    // Thai has no other Windows page, and ISO 8859-11's RTF needs one to declare.
    CodePageEntry{874, "874", "cp874 windows-874", "CP874", 874, "Windows Thai"},
    CodePageEntry{1250, "1250", "cp1250 windows-1250", "CP1250", 1250, "Windows Central European"},
    CodePageEntry{1251, "1251", "cp1251 windows-1251", "CP1251", 1251, "Windows Cyrillic"},
    CodePageEntry{1252, "1252", "cp1252 windows-1252", "CP1252", 1252, "Windows Western European"},
    CodePageEntry{1253, "1253", "cp1253 windows-1253", "CP1253", 1253, "Windows Greek"},
    CodePageEntry{1254, "1254", "cp1254 windows-1254", "CP1254", 1254, "Windows Turkish"},
    CodePageEntry{1255, "1255", "cp1255 windows-1255", "CP1255", 1255, "Windows Hebrew"},
    CodePageEntry{1256, "1256", "cp1256 windows-1256", "CP1256", 1256, "Windows Arabic"},
    CodePageEntry{1257, "1257", "cp1257 windows-1257", "CP1257", 1257, "Windows Baltic"},
    CodePageEntry{1258, "1258", "cp1258 windows-1258", "CP1258", 1258, "Windows Vietnamese"},
    // Latin-3 and Latin-6 have no Windows page of their own; their letters that Windows-1252
    // lacks fall back to their base letters there.
    CodePageEntry{28591, "iso-8859-1", "iso8859-1 latin1", "ISO-8859-1", 1252,
                  "ISO Western European"},
    CodePageEntry{28592, "iso-8859-2", "iso8859-2 latin2", "ISO-8859-2", 1250,
                  "ISO Central European"},
    CodePageEntry{28593, "iso-8859-3", "iso8859-3 latin3", "ISO-8859-3", 1252,
                  "ISO South European"},
    CodePageEntry{28594, "iso-8859-4", "iso8859-4 latin4", "ISO-8859-4", 1257,
                  "ISO North European"},
    CodePageEntry{28595, "iso-8859-5", "iso8859-5", "ISO-8859-5", 1251, "ISO Cyrillic"},
    CodePageEntry{28596, "iso-8859-6", "iso8859-6", "ISO-8859-6", 1256, "ISO Arabic"},
    CodePageEntry{28597, "iso-8859-7", "iso8859-7", "ISO-8859-7", 1253, "ISO Greek"},
    CodePageEntry{28598, "iso-8859-8", "iso8859-8", "ISO-8859-8", 1255, "ISO Hebrew"},
    CodePageEntry{28599, "iso-8859-9", "iso8859-9 latin5", "ISO-8859-9", 1254, "ISO Turkish"},
    CodePageEntry{28600, "iso-8859-10", "iso8859-10 latin6", "ISO-8859-10", 1252, "ISO Nordic"},
    CodePageEntry{28601, "iso-8859-11", "iso8859-11", "ISO-8859-11", 874, "ISO Thai"},
    CodePageEntry{28603, "iso-8859-13", "iso8859-13 latin7", "ISO-8859-13", 1257, "ISO Baltic"},
    CodePageEntry{28604, "iso-8859-14", "iso8859-14 latin8", "ISO-8859-14", 1252, "ISO Celtic"},
    CodePageEntry{28605, "iso-8859-15", "iso8859-15 latin9", "ISO-8859-15", 1252,
                  "ISO Western European with the euro"},
    CodePageEntry{28606, "iso-8859-16", "iso8859-16 latin10", "ISO-8859-16", 1250,
                  "ISO South-Eastern European"},
};

}  // namespace jw::convert
