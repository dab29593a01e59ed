#pragma once

#include <optional>

#include "platform/Canvas.h"

namespace platform {

// A canvas that draws on another, which its window may swap for a new one:
// a window whose monitor takes another scale makes its canvas anew at that
// scale, its font and buffers with it, while those who draw keep the canvas
// they were given. The fore colour and font size carry over.
class CanvasSlot final : public Canvas {
 public:
  void seat(Canvas& target) {
    target_ = &target;
    if (fore_) target_->setForeColor(*fore_);
    if (fontSize_) target_->setFontSize(*fontSize_);
  }
  bool seated() const { return target_ != nullptr; }

  void clear() override { target_->clear(); }
  void setForeColor(Rgb color) override {
    fore_ = color;
    target_->setForeColor(color);
  }
  void setFontSize(int points) override {
    fontSize_ = points;
    target_->setFontSize(points);
  }
  void drawLine(PointF from, PointF to, Rgb color) override { target_->drawLine(from, to, color); }
  void fillBox(PointF from, PointF to, Rgb color) override { target_->fillBox(from, to, color); }
  void setPixel(PointF at) override { target_->setPixel(at); }
  void print(std::string_view utf8) override { target_->print(utf8); }
  PointF pen() const override { return target_->pen(); }
  bool fontDrawsAll(std::string_view utf8) const override { return target_->fontDrawsAll(utf8); }

 private:
  Canvas* target_ = nullptr;
  std::optional<Rgb> fore_;
  std::optional<int> fontSize_;
};

}  // namespace platform
