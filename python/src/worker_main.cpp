// jwfilter-worker: the process the Python extension converts documents in, so that a document
// that runs too long, grows too large or crashes the reader costs only this process. It serves
// one request after another on descriptor 3 (see worker_protocol.h) until the extension closes
// its end, and is started with the filter library's path.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "convert/service/outcome.h"
#include "src/reading.h"
#include "src/worker_protocol.h"
#include "workers/frame.h"
#include "workers/memory_bound.h"

namespace jw::python {
namespace {

constexpr int kSocket = 3;

// Whatever step ran out of memory, the answer is the memory limit, and the worker ends: what it
// held when the allocation failed is not to be trusted for the next document.
[[noreturn]] void EndOverMemory(const protocol::Request& request) {
  const Failure failure{host::ErrorCategory::kLimitExceeded,
                        convert::OutOfMemoryMessage(request.source.name),
                        0,
                        request.source.path.value_or(""),
                        {}};
  workers::WriteFrame(kSocket, protocol::kFailureAndEnd, protocol::EncodeFailure(failure));
  ::_exit(0);
}

class Worker {
 public:
  explicit Worker(std::string filterPath) : filterPath_(std::move(filterPath)) {}

  // False once the extension has gone.
  bool Serve() {
    workers::Frame frame;
    if (!workers::ReadFrame(kSocket, frame) || frame.tag != protocol::kRequest) return false;
    protocol::Request request = protocol::DecodeRequest(frame.payload);
    workers::BoundMemory(request.maxMemory, "max_memory");
    if (!request.directory.empty()) ::chdir(request.directory.c_str());
    std::string bytes;
    if (!request.source.path) {
      workers::Frame document;
      if (!workers::ReadFrame(kSocket, document) || document.tag != protocol::kDocument)
        return false;
      bytes = std::move(document.payload);
      request.source.bytes = bytes;
    }
    try {
      if (request.mode == protocol::Request::Mode::kConvert) return Convert(request);
      return Events(request);
    } catch (const Failure& failure) {
      return workers::WriteFrame(kSocket, protocol::kFailure, protocol::EncodeFailure(failure));
    } catch (const std::bad_alloc&) {
      EndOverMemory(request);
    }
  }

 private:
  const host::FilterLibrary& Filter() {
    if (!filter_) {
      try {
        filter_ = std::make_unique<host::FilterLibrary>(host::FilterLibrary::Load(filterPath_));
      } catch (const host::Error& e) {
        throw Failure{e.category(), e.what(), 0, {}, {}};
      }
    }
    return *filter_;
  }

  bool Convert(const protocol::Request& request) {
    // A document stopped by the output limit may be far from its next break, where the filter
    // would return: the worker answers and ends at once instead.
    const auto endNow = [](const Failure& failure) {
      workers::WriteFrame(kSocket, protocol::kFailureAndEnd, protocol::EncodeFailure(failure));
      ::_exit(0);
    };
    ConvertResult result = python::Convert(Filter(), request.source, request.convert, endNow);
    return workers::WriteFrame(kSocket, protocol::kOutput, result.output) &&
           workers::WriteFrame(kSocket, protocol::kCounts, protocol::EncodeCounts(result.outcome));
  }

  bool Events(const protocol::Request& request) {
    // As in Convert(): stopped by its limit, the reading answers and the worker ends at once.
    const auto stopNow = [](const std::vector<Event>& events, const Failure& failure) {
      // The events come first, in answer to the step asked for, and the failure at the next.
      if (!events.empty()) {
        workers::Frame next;
        if (!workers::WriteFrame(kSocket, protocol::kEvents, protocol::EncodeEvents(events)) ||
            !workers::ReadFrame(kSocket, next) || next.tag != protocol::kNextStep)
          ::_exit(0);
      }
      workers::WriteFrame(kSocket, protocol::kFailureAndEnd, protocol::EncodeFailure(failure));
      ::_exit(0);
    };
    EventReader reader(Filter(), request.source, request.maxPending, request.convert.salvage,
                       stopNow);
    if (!workers::WriteFrame(kSocket, protocol::kOpened)) return false;
    std::vector<Event> events;
    for (;;) {
      workers::Frame next;
      if (!workers::ReadFrame(kSocket, next) || next.tag != protocol::kNextStep) return false;
      if (!reader.Next(events))
        return workers::WriteFrame(kSocket, protocol::kEnded,
                                   protocol::EncodeWarnings(reader.warnings()));
      if (!workers::WriteFrame(kSocket, protocol::kEvents, protocol::EncodeEvents(events)))
        return false;
    }
  }

  std::string filterPath_;
  std::unique_ptr<host::FilterLibrary> filter_;
};

}  // namespace
}  // namespace jw::python

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // A reader that went away shows as a failed write, not as a silent death.
  ::signal(SIGPIPE, SIG_IGN);
  // Ctrl-C at a terminal reaches the whole process group: the extension answers it, by raising
  // KeyboardInterrupt and ending the worker that was busy, and the idle workers stay.
  ::signal(SIGINT, SIG_IGN);
  jw::python::Worker worker(argv[1]);
  while (worker.Serve()) {
  }
  return 0;
}
