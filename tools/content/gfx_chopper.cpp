#include "gfx_chopper.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gfx_effects.h"
#include "gfx_palette.h"

namespace hk::content {

namespace {

using Points = std::vector<std::pair<double, double>>;

// Draws shapes given in the level chopper's coordinates, turned about a pivot:
// the tilt of a chopper speeding forward or pulling up.
class Painter {
 public:
  Painter(Image& image, double angle, double pivotX, double pivotY)
      : image_(image), c_(std::cos(angle)), s_(std::sin(angle)), px_(pivotX), py_(pivotY) {}

  std::pair<double, double> Map(double x, double y) const {
    const double dx = x - px_, dy = y - py_;
    return {px_ + dx * c_ - dy * s_, py_ + dx * s_ + dy * c_};
  }
  void Poly(Points points, Rgb c) {
    for (auto& p : points) p = Map(p.first, p.second);
    image_.FillPolygon(points, c);
  }
  void Rect(double x, double y, double w, double h, Rgb c) { Poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, c); }
  void Ellipse(double cx, double cy, double rx, double ry, Rgb c) {
    Points points;
    for (int i = 0; i < 28; ++i) {
      const double a = i * 6.283185307179586 / 28;
      points.push_back({cx + std::cos(a) * rx, cy + std::sin(a) * ry});
    }
    Poly(std::move(points), c);
  }
  // A one-pixel line between pixel centres.
  void Line(double x0, double y0, double x1, double y1, Rgb c) {
    const auto a = Map(x0 + 0.5, y0 + 0.5), b = Map(x1 + 0.5, y1 + 0.5);
    image_.Line(static_cast<int>(std::floor(a.first)), static_cast<int>(std::floor(a.second)),
                static_cast<int>(std::floor(b.first)), static_cast<int>(std::floor(b.second)), c);
  }
  void Dot(double x, double y, Rgb c) { Line(x, y, x, y, c); }

 private:
  Image& image_;
  double c_, s_, px_, py_;
};

double PoseAngle(ChopperPose pose) {
  switch (pose) {
    case ChopperPose::Climb: return -0.10;
    case ChopperPose::Cruise: return 0.17;
    default: return 0.0;
  }
}

void PaintHull(Painter& p, const ChopperLook& look) {
  // Tail boom and fin.
  p.Poly({{1, 7.5}, {13, 6.5}, {13, 11}, {1, 10}}, look.bodyDark);
  p.Poly({{1, 7.5}, {13, 6.5}, {13, 8.5}, {1, 8.6}}, look.body);
  p.Poly({{1, 3.5}, {3, 3.5}, {5.5, 8}, {5.5, 10}, {1.5, 10}}, look.body);
  p.Poly({{1, 3.5}, {2, 3.5}, {2.5, 10}, {1.5, 10}}, look.bodyDark);
  p.Rect(7, 7.3, 2, 3.4, look.accent);
  // Fuselage, shaded from below.
  p.Ellipse(17, 11, 9, 5.6, look.bodyDark);
  p.Ellipse(16.6, 10.2, 8.4, 4.6, look.body);
  p.Ellipse(15.2, 8.0, 4.8, 1.5, look.bodyLight);
  // Engine cowling and rotor mast.
  p.Poly({{10.5, 6.5}, {12.5, 3.6}, {21, 3.6}, {22.5, 6.2}}, pal::kSteel);
  p.Rect(12.5, 3.6, 8.5, 1, pal::kSteelLight);
  p.Rect(15.5, 1.6, 2.5, 2.2, pal::kSteelDark);
  // Canopy.
  p.Poly({{19.5, 6}, {23, 6}, {27, 10.3}, {26.6, 11.2}, {19.5, 11.2}}, pal::kSky);
  p.Poly({{20.5, 6.8}, {22.5, 6.8}, {24, 8.6}, {20.5, 8.6}}, pal::kIce);
  p.Dot(21, 7, pal::kShine);
  // Stub wing with the rocket pod, and the nose gun at the height shots leave.
  p.Rect(11.5, 12.3, 9.5, 1.4, pal::kSteelDark);
  p.Rect(12.5, 13.4, 7.5, 2.6, pal::kSteel);
  p.Rect(12.5, 13.4, 7.5, 0.9, pal::kSteelLight);
  p.Rect(20, 13.5, 1.6, 2.4, pal::kRedBright);
  p.Rect(24, 14, 5.6, 1.7, pal::kSteelDark);
  p.Rect(28, 14, 1.6, 1.0, pal::kSteel);
  // Skids.
  p.Line(13, 16, 12, 20, pal::kSteelDark);
  p.Line(21, 16, 22, 20, pal::kSteelDark);
  p.Rect(6.5, 20.2, 19.5, 1.7, pal::kSteel);
  p.Poly({{25.5, 20.2}, {27, 19}, {28, 19.5}, {26.5, 21.9}}, pal::kSteel);
}

void PaintRotors(Painter& p, ChopperPose pose, int rotor) {
  // Seen from the side the two blades shorten and lengthen as they turn;
  // a faint dotted disc behind them reads as speed.
  static constexpr int kReach[4] = {14, 9, 3, 9};
  const bool hard = pose == ChopperPose::Climb;
  for (int x = 2; x <= 30; ++x)
    if ((x + rotor) % 2 == 0) p.Dot(x, 1, pal::kSteelLight);
  const int r = kReach[rotor & 3] + (hard ? 1 : 0);
  p.Line(16.5 - r, 1, 16.5 + r, 1, pal::kSteelDark);
  p.Dot(16.5 - r, 1, pal::kInk);
  p.Dot(16.5 + r, 1, pal::kInk);
  p.Rect(15.5, 0.5, 2.5, 2, pal::kInk);
  // Tail rotor, turning a quarter per frame.
  static constexpr int kTail[4][4] = {{2, 3, 2, 9}, {0, 4, 4, 8}, {0, 6, 5, 6}, {0, 8, 4, 4}};
  const auto& t = kTail[rotor & 3];
  p.Line(t[0], t[1], t[2], t[3], pal::kSteelLight);
  p.Dot(2, 6, pal::kInk);
}

void PaintMuzzleFlash(Image& image, int rotor) {
  // Long flash on even frames, a short spit on odd ones: the gun chatters.
  if (rotor % 2 == 0) {
    image.HLine(25, 29, 15, pal::kCream);
    image.HLine(26, 29, 14, pal::kYellow);
    image.HLine(26, 29, 16, pal::kYellow);
    image.Set(28, 13, pal::kOrange);
    image.Set(28, 17, pal::kOrange);
    image.Set(29, 15, pal::kShine);
  } else {
    image.HLine(27, 29, 15, pal::kYellow);
    image.Set(28, 14, pal::kOrange);
    image.Set(28, 16, pal::kOrange);
    image.Set(29, 15, pal::kCream);
  }
}

}  // namespace

ChopperLook GreenChopper() { return {pal::kGreen, pal::kGreenDark, pal::kGreenLight, pal::kYellow}; }
ChopperLook RedChopper() { return {pal::kRed, pal::kRedDark, pal::kRedLight, pal::kPale}; }

Image DrawChopper(const ChopperLook& look, ChopperPose pose, int rotor) {
  Image image(kChopperWidth, kChopperHeight);
  Painter p(image, PoseAngle(pose), 16, 12);
  PaintHull(p, look);
  image.Outline(kKeyWhite, pal::kInk);
  PaintRotors(p, pose, rotor);
  if (pose == ChopperPose::Firing) PaintMuzzleFlash(image, rotor);
  return image;
}

Image DrawChopperExplosion(int width, int frame) {
  static constexpr double kRadius[8] = {5, 8.5, 11.5, 13.5, 14.5, 15, 15, 14};
  static constexpr double kAge[8] = {0.0, 0.12, 0.26, 0.42, 0.56, 0.7, 0.82, 0.94};
  Image image(width, 32);
  const double cx = width / 2.0, cy = 12 + frame * 0.6;  // the smoke sinks a little
  PaintBlast(image, cx, cy, kRadius[frame & 7] * width / 30.0, kAge[frame & 7], 9001u + 17u * static_cast<unsigned>(frame));
  PaintDebris(image, cx, 11, 16, 0.15 + 0.12 * frame, 10, 77u);
  return image;
}

}  // namespace hk::content
