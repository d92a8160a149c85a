// A sink that passes every event on to another sink, for sinks that change a few events of a
// stream and leave the rest as they are: they derive from it and override those few.
#pragma once

#include "host/event_sink.h"

namespace jw::host {

class ForwardingSink : public EventSink {
 public:
  explicit ForwardingSink(EventSink& next) : next_(next) {}

  CharacterRun* Run() override { return next_.Run(); }
#define JW_EVENT(Name, Parameters, Arguments, ...) \
  void Name Parameters override { next_.Name Arguments; }
#include "host/events.def"

 protected:
  EventSink& next() const noexcept { return next_; }

 private:
  EventSink& next_;
};

}  // namespace jw::host
