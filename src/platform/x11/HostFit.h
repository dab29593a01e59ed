#pragma once

#include "platform/Monitors.h"

namespace platform {

// Where the picture plays in a saver manager's window of `width` x `height`
// device pixels on a screen of `screenScale` device pixels to a layout
// pixel, as the monitor the saver lays its picture out on, in the window's
// pixels. Where the picture fits at the screen's scale, that is the whole
// window at that scale, and rounds go anywhere in it as on a screen. Where
// it does not (a preview pane), the scale goes down until the picture fits,
// and the monitor is the picture's own box, centred: each round then stands
// in the same place, whole.
Monitor fitPictureInHost(int width, int height, double screenScale);

}  // namespace platform
