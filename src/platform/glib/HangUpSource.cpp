#include "platform/glib/HangUpSource.h"

#include <glib.h>

namespace platform {

struct HangUpSource::Source {
  GSource base;
  GPollFD polled;
  HangUpSource* owner;
};

namespace {

constexpr gushort ENDED = G_IO_HUP | G_IO_ERR | G_IO_NVAL;

}  // namespace

HangUpSource::HangUpSource(int fd, std::function<bool()> broken, std::function<void()> lost)
    : broken_(std::move(broken)), lost_(std::move(lost)) {
  static GSourceFuncs funcs = {
      // prepare: broken already, found by the library's own reader.
      [](GSource* source, gint* timeout) -> gboolean {
        *timeout = -1;
        return reinterpret_cast<Source*>(source)->owner->due();
      },
      // check: after the poll, which always reports a hang-up or an error,
      // asked for or not.
      [](GSource* source) -> gboolean {
        const Source* own = reinterpret_cast<const Source*>(source);
        return own->owner->due() || (!own->owner->fired_ && (own->polled.revents & ENDED) != 0);
      },
      [](GSource* source, GSourceFunc, gpointer) -> gboolean {
        reinterpret_cast<Source*>(source)->owner->fire();
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr, nullptr};
  source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
  source_->owner = this;
  // No events asked for: poll reports the end of the socket by itself.
  source_->polled = GPollFD{fd, 0, 0};
  g_source_add_poll(&source_->base, &source_->polled);
  g_source_set_priority(&source_->base, G_PRIORITY_HIGH);
  g_source_set_can_recurse(&source_->base, TRUE);
  g_source_attach(&source_->base, g_main_context_default());
}

HangUpSource::~HangUpSource() {
  g_source_destroy(&source_->base);
  g_source_unref(&source_->base);
}

bool HangUpSource::due() const {
  return !fired_ && broken_ && broken_();
}

void HangUpSource::fire() {
  if (fired_) return;
  fired_ = true;
  // A socket that has hung up stays so: polled on, it would wake every
  // round from now on.
  g_source_remove_poll(&source_->base, &source_->polled);
  if (lost_) lost_();
}

}  // namespace platform
