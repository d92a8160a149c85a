// The entry points that work on a document: each checks that the host has brought the document
// far enough, stores what the host hands over and calls the text conversion.
#include <jwfilter/host_abi.h>

#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/file_types.h"
#include "filter/interface/instance.h"

namespace {

using jw::Stage;

// Written before anything is read, so that a file that is then rejected has it too.
void FillFileInfo(void* info) {
  if (info == nullptr) return;
  auto* bytes = static_cast<unsigned char*>(info);
  const std::uint32_t version = JW_FILE_INFO_VERSION_VALUE;
  std::memcpy(bytes + JW_FILE_INFO_VERSION_OFFSET, &version, sizeof version);
  std::memcpy(bytes + JW_FILE_INFO_NAME_OFFSET, jw::kFileTypes[0].name,
              sizeof jw::kFileTypes[0].name);
}

}  // namespace

JW_EXPORT int32_t VwStreamOpen(void* stream, void* /*second*/, void* /*third*/, void* fileInfo,
                               void* instance) {
  FillFileInfo(fileInfo);
  jw::FilterInstance& in = jw::Instance(instance);
  const std::int32_t result = jw::OpenForReading(in.reading, static_cast<HostStream*>(stream));
  in.stage = result == JW_RESULT_OK ? Stage::kOpen : Stage::kNotOpen;
  return result;
}

JW_EXPORT int32_t VwStreamSection(void* /*first*/, void* instance) {
  jw::FilterInstance& in = jw::Instance(instance);
  if (in.stage == Stage::kNotOpen) return JW_RESULT_FAILED;
  const std::int32_t result = jw::StartSection(jw::ContextOf(in));
  in.stage = result == JW_RESULT_OK ? Stage::kSectionStarted : Stage::kOpen;
  return result;
}

JW_EXPORT int32_t VwStreamRead(void* stream, void* instance) {
  jw::FilterInstance& in = jw::Instance(instance);
  if (in.stage != Stage::kSectionStarted) {
    // Nothing can be read: the document ends here, exactly as a read past its end ends.
    while (jw::OutBreak(in.output, JW_BREAK_END_OF_DOCUMENT) != 1) {
    }
    return 0;
  }
  in.reading.file.stream = static_cast<HostStream*>(stream);
  jw::ReadPortion(jw::ContextOf(in));
  return 0;
}

JW_EXPORT int32_t VwStreamTell(void* /*stream*/, void* instance) {
  jw::FilterInstance& in = jw::Instance(instance);
  if (in.stage == Stage::kNotOpen) return JW_RESULT_FAILED;
  jw::NotePosition(in.reading);
  return 0;
}

JW_EXPORT int32_t VwStreamSeek(void* stream, void* instance) {
  jw::FilterInstance& in = jw::Instance(instance);
  if (in.stage == Stage::kNotOpen) return JW_RESULT_FAILED;
  in.reading.file.stream = static_cast<HostStream*>(stream);
  return jw::RestorePosition(in.reading);
}
