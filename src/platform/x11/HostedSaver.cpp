#include "platform/x11/HostedSaver.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/BeforeSleep.h"
#include "platform/qt/ChangedAreas.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/QtEventPump.h"
#include "platform/x11/DisplayScope.h"
#include "platform/x11/HostFit.h"
#include "platform/x11/HostWindow.h"
#include "platform/x11/HostedPlatform.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/QtMonitors.h"
#include "platform/x11/WindowMemory.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11WindowPixels.h"

namespace platform {
namespace {

constexpr std::uint32_t BLACK = 0xFF000000u;

template <typename Reply>
struct FreeReply {
  void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

[[noreturn]] void failInHost(const char* why) {
  std::fprintf(stderr, "tarvolin: %s\n", why);
  std::fflush(stderr);
  std::_Exit(1);
}

class HostedSaverPeer;

// The manager's window, through Qt's connection: its size, whether it is
// mapped and its end, as the server reports them to us.
class X11Host final : public HostedScreen, public QAbstractNativeEventFilter {
 public:
  X11Host(X11Platform& x11, xcb_window_t window) : x11_(x11), window_(window) {}
  ~X11Host() override {
    if (started_ && qApp != nullptr) qApp->removeNativeEventFilter(this);
  }

  Monitor monitor() override {
    start();
    Monitor fitted = fitPictureInHost(width_, height_, scale_);
    fitted.id = size_;
    return fitted;
  }
  std::unique_ptr<FormPeer> createSaverPeer(Form& form) override;
  const bool& mapped() override {
    start();
    return mapped_;
  }
  void sleep(std::chrono::milliseconds duration, const bool& quit, const bool& wake) override {
    x11_.qtPump().sleepFor(duration, quit, wake);
  }
  void onResize(std::function<void(const Monitor&)> resized) override { resized_ = std::move(resized); }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

  xcb_connection_t* connection() {
    start();
    return connection_;
  }
  xcb_window_t window() const { return window_; }
  BeforeSleep& beforeSleep() { return x11_.beforeSleep(); }
  int width() const { return width_; }
  int height() const { return height_; }
  void attach(HostedSaverPeer* peer) { peer_ = peer; }
  [[noreturn]] void gone();

 private:
  void start();

  X11Platform& x11_;
  xcb_window_t window_;
  xcb_connection_t* connection_ = nullptr;
  bool started_ = false;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1;
  bool mapped_ = true;
  // Counts the sizes the window has had: the id of the monitor of each.
  int size_ = 1;
  std::function<void(const Monitor&)> resized_;
  HostedSaverPeer* peer_ = nullptr;
};

// The saver screen inside the host: a black window over the whole host,
// and in it the window the picture is drawn in, from the picture's place on
// to the host's far corner. Both are ours, so the manager's window keeps
// its own settings, and the server takes them away with our connection.
// Neither asks for input: the manager has it, and ends the saver itself.
class HostedSaverPeer final : public FormPeer {
 public:
  HostedSaverPeer(X11Host& host, Form& form) : host_(host), form_(form) { host_.attach(this); }
  ~HostedSaverPeer() override {
    settleOnSleep_.end();
    sendOnSleep_.end();
    QObject::disconnect(sendOnWake_);
    host_.attach(nullptr);
    image_.reset();
    pixels_.reset();
    if (backdrop_ != XCB_NONE) {
      xcb_destroy_window(host_.connection(), backdrop_);
      xcb_flush(host_.connection());
    }
  }

  void show() override {
    makeWindows();
    xcb_connection_t* connection = host_.connection();
    xcb_map_window(connection, picture_);
    xcb_map_window(connection, backdrop_);
    xcb_flush(connection);
    visible_ = true;
  }
  void hide() override {
    if (backdrop_ == XCB_NONE) return;
    xcb_unmap_window(host_.connection(), backdrop_);
    xcb_flush(host_.connection());
    visible_ = false;
  }
  void refresh() override { sendPending(); }
  bool isVisible() const override { return visible_; }

  void setStyle(WindowStyle) override {}
  void setCaption(std::string_view) override {}
  void setClientSizeTwips(int, int) override {}
  // A new size of the host's: the picture's window moves to its new place
  // and the canvas starts afresh at the new scale.
  void coverMonitor(const Monitor& monitor) override {
    monitor_ = monitor;
    if (picture_ != XCB_NONE) placePicture();
    if (image_) {
      image_.reset();
      pending_.clear();
      makeImage();
      const QRect area = pictureArea();
      pixels_->clearToBackground({0, 0, area.width(), area.height()});
      pixels_->flush();
    }
  }
  // A saver screen has no controls.
  ControlId addLabel(std::string_view, TwipsRect) override { return -1; }
  ControlId addButton(std::string_view, TwipsRect, std::function<void()>) override { return -1; }
  void setFocus(ControlId) override {}

  Canvas& canvas() override;

  Form& form() { return form_; }
  xcb_window_t pictureWindow() const { return picture_; }
  xcb_window_t backdropWindow() const { return backdrop_; }
  void exposed(const QRect& area) {
    if (!pixels_) return;
    sendArea(area, false);
    pixels_->flush();
  }
  void hostResized() {
    if (backdrop_ == XCB_NONE) return;
    const std::uint32_t size[] = {static_cast<std::uint32_t>(std::max(host_.width(), 1)),
                                  static_cast<std::uint32_t>(std::max(host_.height(), 1))};
    xcb_configure_window(host_.connection(), backdrop_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    placePicture();
  }

 private:
  QRect pictureArea() const {
    const Monitor at = monitor_.value_or(host_.monitor());
    return {at.area.x, at.area.y, std::max(host_.width() - at.area.x, 1),
            std::max(host_.height() - at.area.y, 1)};
  }
  void placePicture() {
    const QRect area = pictureArea();
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(area.x()), static_cast<std::uint32_t>(area.y()),
        static_cast<std::uint32_t>(area.width()), static_cast<std::uint32_t>(area.height())};
    xcb_configure_window(
        host_.connection(), picture_,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        values);
    xcb_flush(host_.connection());
  }
  void makeWindows();
  void sendPending() {
    if (!pixels_ || !image_) return;
    image_->settle();
    if (pending_.empty()) return;
    for (const QRect& area : pending_.areas()) sendArea(area, true);
    pending_.clear();
    pixels_->flush();
  }
  void sendArea(const QRect& part, bool clearOutside) {
    const QRect retained = image_ ? image_->retainedArea() : QRect();
    const auto* memory = image_ ? static_cast<const WindowMemory*>(image_->memory()) : nullptr;
    const QRect inside = part & retained;
    if (memory != nullptr && !inside.isEmpty()) {
      const QRect source = inside.translated(-retained.topLeft());
      pixels_->put(memory->buffer(), {source.x(), source.y(), source.width(), source.height()}, inside.x(),
                   inside.y());
    }
    if (clearOutside && !retained.contains(part))
      for (const QRect& outside : QRegion(part).subtracted(retained))
        pixels_->clearToBackground({outside.x(), outside.y(), outside.width(), outside.height()});
  }

  X11Host& host_;
  Form& form_;
  std::optional<Monitor> monitor_;
  xcb_window_t backdrop_ = XCB_NONE;
  xcb_window_t picture_ = XCB_NONE;
  std::unique_ptr<X11WindowPixels> pixels_;
  ChangedAreas pending_;
  // Declared after pixels_, so it goes first and hands its buffers back
  // while the window is still there. The saver draws through `drawing_`,
  // which stays while the image behind it is made afresh for a new size.
  std::unique_ptr<ImageCanvas> image_;
  class Drawing final : public Canvas {
   public:
    explicit Drawing(HostedSaverPeer& peer) : peer_(peer) {}
    void clear() override { peer_.image_->clear(); }
    void setForeColor(Rgb color) override { peer_.image_->setForeColor(color); }
    void setFontSize(int points) override { peer_.image_->setFontSize(points); }
    void drawLine(PointF from, PointF to, Rgb color) override { peer_.image_->drawLine(from, to, color); }
    void fillBox(PointF from, PointF to, Rgb color) override { peer_.image_->fillBox(from, to, color); }
    void setPixel(PointF at) override { peer_.image_->setPixel(at); }
    void print(std::string_view utf8) override { peer_.image_->print(utf8); }
    PointF pen() const override { return peer_.image_->pen(); }
    bool fontDrawsAll(std::string_view utf8) const override { return peer_.image_->fontDrawsAll(utf8); }

   private:
    HostedSaverPeer& peer_;
  } drawing_{*this};
  void makeImage();
  BeforeSleep::Registration settleOnSleep_;
  BeforeSleep::Registration sendOnSleep_;
  QMetaObject::Connection sendOnWake_;
  bool visible_ = false;
};

void X11Host::start() {
  if (started_) return;
  started_ = true;
  x11_.startQt();
  connection_ = qtXcbConnection();
  if (connection_ == nullptr) failInHost("XSCREENSAVER_WINDOW names a window, but Qt is not on X11");
  qApp->installNativeEventFilter(this);
  // Our own mask on the manager's window: each client has its own, so the
  // manager's events are as they were. It tells us of the window's end,
  // its unmapping and mapping, and its size.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  ReplyPtr<xcb_generic_error_t> refused(xcb_request_check(
      connection_, xcb_change_window_attributes_checked(connection_, window_, XCB_CW_EVENT_MASK, &mask)));
  ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
  ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), nullptr));
  // Gone since the start: the manager has ended this saver already.
  if (refused || !geometry || !attributes) gone();
  width_ = geometry->width;
  height_ = geometry->height;
  mapped_ = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
  // The scale is that of the monitor under the window's middle, the
  // primary's where it lies on none.
  ReplyPtr<xcb_translate_coordinates_reply_t> onRoot(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window_, geometry->root, 0, 0), nullptr));
  QtMonitors& monitors = x11_.qtMonitors();
  scale_ = monitors.primary().scale;
  if (onRoot) {
    const int middleX = onRoot->dst_x + width_ / 2;
    const int middleY = onRoot->dst_y + height_ / 2;
    for (const Monitor& monitor : monitors.all())
      if (middleX >= monitor.area.x && middleX < monitor.area.x + monitor.area.width &&
          middleY >= monitor.area.y && middleY < monitor.area.y + monitor.area.height) {
        scale_ = monitor.scale;
        break;
      }
  }
}

void X11Host::gone() {
  // As a stop request would: the saver's form goes, and the program ends
  // with status 0. Without a form yet there is nothing to put away.
  if (peer_ != nullptr) peer_->form().unload();
  x11_.ending().end();
  std::abort();
}

bool X11Host::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const xcb_window_t picture = peer_ != nullptr ? peer_->pictureWindow() : XCB_NONE;
  const xcb_window_t backdrop = peer_ != nullptr ? peer_->backdropWindow() : XCB_NONE;
  switch (event->response_type & 0x7F) {
    case 0: {
      // Requests on our windows that crossed the host's end: nothing to say.
      const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
      return error->resource_id == window_ || (picture != XCB_NONE && error->resource_id == picture) ||
             (backdrop != XCB_NONE && error->resource_id == backdrop);
    }
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != window_) return false;
      gone();
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window != window_) return false;
      mapped_ = false;
      return true;
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window != window_) return false;
      mapped_ = true;
      return true;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (configure->window != window_) return false;
      if (configure->width != width_ || configure->height != height_) {
        const Monitor before = monitor();
        width_ = configure->width;
        height_ = configure->height;
        ++size_;
        if (peer_ != nullptr) peer_->hostResized();
        if (resized_) resized_(before);
      }
      return true;
    }
    case XCB_EXPOSE: {
      const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
      if (picture == XCB_NONE || expose->window != picture) return false;
      peer_->exposed(QRect(expose->x, expose->y, expose->width, expose->height));
      return true;
    }
    default: return false;
  }
}

std::unique_ptr<FormPeer> X11Host::createSaverPeer(Form& form) {
  start();
  return std::make_unique<HostedSaverPeer>(*this, form);
}

void HostedSaverPeer::makeWindows() {
  if (backdrop_ != XCB_NONE) return;
  xcb_connection_t* connection = host_.connection();
  const xcb_setup_t* setup = xcb_get_setup(connection);
  ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, host_.window()), nullptr));
  if (!geometry) host_.gone();
  // The screen's default visual, whatever the host's: its pixels are the
  // ones our buffers hold, and a visual and colormap of their own let our
  // windows sit in a host of any depth.
  const xcb_screen_t* screen = nullptr;
  for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens))
    if (screens.data->root == geometry->root) screen = screens.data;
  if (screen == nullptr) host_.gone();
  const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  backdrop_ = xcb_generate_id(connection);
  const std::uint32_t backdropValues[] = {screen->black_pixel, screen->black_pixel, 0,
                                          screen->default_colormap};
  xcb_create_window(connection, screen->root_depth, backdrop_, host_.window(), 0, 0,
                    static_cast<std::uint16_t>(std::max(host_.width(), 1)),
                    static_cast<std::uint16_t>(std::max(host_.height(), 1)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, mask, backdropValues);
  const QRect area = pictureArea();
  picture_ = xcb_generate_id(connection);
  const std::uint32_t pictureValues[] = {screen->black_pixel, screen->black_pixel, XCB_EVENT_MASK_EXPOSURE,
                                         screen->default_colormap};
  xcb_create_window(connection, screen->root_depth, picture_, backdrop_, static_cast<std::int16_t>(area.x()),
                    static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                    static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, mask, pictureValues);
  pixels_ = X11WindowPixels::forWindow(connection, picture_, BLACK);
  if (!pixels_) failInHost("the X screen's visual is not one the saver draws in (24-bit TrueColor)");
}

void HostedSaverPeer::makeImage() {
  const Monitor at = monitor_.value_or(host_.monitor());
  image_ = std::make_unique<ImageCanvas>(
      pictureArea().size(), at.scale, QColor(Qt::black),
      [this](const QRect& changed) { pending_.add(changed); },
      [this](QSize size) {
        return std::make_unique<WindowMemory>(pixels_->allocate(size.width(), size.height()));
      });
}

Canvas& HostedSaverPeer::canvas() {
  if (!image_) {
    makeWindows();
    makeImage();
    // What a step drew goes out as its pause begins, in one write.
    BeforeSleep& beforeSleep = host_.beforeSleep();
    settleOnSleep_ = beforeSleep.add(BeforeSleep::Stage::Settle, [this] { image_->settle(); });
    sendOnSleep_ = beforeSleep.add(BeforeSleep::Stage::Send, [this] { sendPending(); });
    sendOnWake_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                   [this] { sendPending(); });
  }
  return drawing_;
}

}  // namespace

std::unique_ptr<Platform> platformInHostWindow(X11Platform& x11) {
  const char* display = std::getenv("DISPLAY");
  const std::optional<std::uint32_t> window = findHostWindow(display, std::getenv("XSCREENSAVER_WINDOW"));
  if (!window) return nullptr;
  x11.scopeCopiesTo(instanceScopeForHost(instanceScopeForDisplay(display), *window));
  return std::make_unique<HostedPlatform>(x11, std::make_unique<X11Host>(x11, *window));
}

}  // namespace platform
