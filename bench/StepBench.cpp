// One step of the contest in-process: the rules alone, the rules with the
// drawing on a full-screen canvas, and the drawing's pieces, so a slow step
// can be traced to its part. Run with QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStaticText>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Canvas.h"
#include "platform/ClockRandom.h"
#include "platform/Tunables.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/JapaneseFont.h"
#include "saver/Contest.h"
#include "saver/ContestView.h"
#include "saver/RoundLoop.h"
#include "saver/SaverWindow.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;
constexpr qreal SCREEN_DPI = 96;
// Device pixels to a layout pixel: a 96-dpi screen's.
constexpr double SCREEN_SCALE = 1;

// Thrown out of the first step's pause, so playRound sets a round up and
// hands it back instead of playing it through.
struct RoundSetUp {};

class QuietWindow final : public SaverWindow {
 public:
  void showWindow() override {}
  void openingEffects() override {}
  void refreshWindow() override {}
  void pauseWatching(int count) override {
    if (count == tunables::STEP_PAUSE_PUMPS && stopAtNextStep) {
      stopAtNextStep = false;
      throw RoundSetUp{};
    }
  }
  bool stopAtNextStep = false;
};

// The saver's loop on a canvas of the screen's size, its dirty reports
// handled by `Dirty` (a functor taking the QRect). At a scale the screen
// has that many more device pixels and the same layout.
template <typename Dirty, typename CanvasType = platform::ImageCanvas,
          typename RandomType = platform::ClockRandom>
class Stage {
 public:
  explicit Stage(double scale = SCREEN_SCALE)
      : canvas_(QSize(static_cast<int>(std::lround(SCREEN_WIDTH * scale)),
                      static_cast<int>(std::lround(SCREEN_HEIGHT * scale))),
                scale, Qt::black, [this](const QRect& area) { dirty_(area); }),
        loop_(window_, canvas_, random_, SCREEN_WIDTH, SCREEN_HEIGHT) {
    random_.seedFromClock();
    startRound();
  }

  void startRound() {
    window_.stopAtNextStep = true;
    try {
      loop_.playRound();
    } catch (const RoundSetUp&) {
    }
  }

  // What the end of playRound does to the canvas; the wins it would count
  // are drawn only when a round starts, so steps don't depend on them.
  void nextRound() {
    canvas_.clear();
    startRound();
  }

  RoundLoop& loop() { return loop_; }
  Dirty& dirty() { return dirty_; }
  const CanvasType& canvas() const { return canvas_; }

 private:
  QuietWindow window_;
  RandomType random_;
  Dirty dirty_;
  CanvasType canvas_;
  RoundLoop loop_;
};

struct CountDirty {
  void operator()(const QRect& area) {
    ++reports;
    pixels += area.width() * area.height();
  }
  long long reports = 0;
  long long pixels = 0;
};

// QWidget::update keeps what needs repainting as a region until the next
// paint, which comes once a step in the pause.
struct RegionDirty {
  void operator()(const QRect& area) { region += area; }
  QRegion region;
  long long rects = 0;
};

// Between two steps the saver sleeps 30 ms and the machine does other work;
// running over a buffer larger than the last-level cache puts the step
// back to meeting its code and data cold.
void evictCaches() {
  static std::vector<std::uint64_t> buffer((32 << 20) / sizeof(std::uint64_t), 1);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < buffer.size(); i += 8) sum += ++buffer[i];
  benchmark::DoNotOptimize(sum);
}

enum class Caches { Warm, Cold };

template <typename StageType>
void playSteps(benchmark::State& state, StageType& stage, Caches caches = Caches::Warm) {
  long long rounds = 0;
  for (auto _ : state) {
    if (!stage.loop().contest().roundGoesOn() || caches == Caches::Cold) {
      state.PauseTiming();
      if (!stage.loop().contest().roundGoesOn()) {
        stage.nextRound();
        ++rounds;
      }
      if (caches == Caches::Cold) evictCaches();
      state.ResumeTiming();
    }
    stage.loop().playStep();
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(stage.dirty())>, RegionDirty>) {
      stage.dirty().rects += stage.dirty().region.rectCount();
      stage.dirty().region = QRegion();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rounds"] = static_cast<double>(rounds);
}

void BM_PlayStep(benchmark::State& state) {
  Stage<CountDirty> stage;
  const CountDirty before = stage.dirty();
  playSteps(state, stage);
  const auto steps = static_cast<double>(state.iterations());
  state.counters["dirty_reports/step"] = static_cast<double>(stage.dirty().reports - before.reports) / steps;
  state.counters["dirty_px/step"] = static_cast<double>(stage.dirty().pixels - before.pixels) / steps;
}
// The machine is shared; the median of a few repetitions is the figure.
constexpr int REPETITIONS = 5;

BENCHMARK(BM_PlayStep)->Repetitions(REPETITIONS)->ReportAggregatesOnly();

// The same at a display scale, in percent: the picture has scale squared
// as many device pixels, its glyphs drawn at that resolution.
void BM_PlayStepAtScale(benchmark::State& state) {
  Stage<CountDirty> stage(static_cast<double>(state.range(0)) / 100);
  const CountDirty before = stage.dirty();
  playSteps(state, stage);
  state.counters["dirty_px/step"] =
      static_cast<double>(stage.dirty().pixels - before.pixels) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayStepAtScale)->Arg(100)->Arg(150)->Arg(200)->Repetitions(REPETITIONS)->ReportAggregatesOnly();

void BM_PlayStepColdCaches(benchmark::State& state) {
  Stage<CountDirty> stage;
  playSteps(state, stage, Caches::Cold);
}
BENCHMARK(BM_PlayStepColdCaches)->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly();

void BM_PlayStepRegionDirty(benchmark::State& state) {
  Stage<RegionDirty> stage;
  stage.dirty().region = QRegion();
  playSteps(state, stage);
  state.counters["region_rects/step"] =
      static_cast<double>(stage.dirty().rects) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayStepRegionDirty);

// The same steps on the canvas that shapes each text once.
void BM_ContestStep(benchmark::State& state) {
  Contest contest;
  platform::ClockRandom random;
  random.seedFromClock();
  contest.resetRun();
  contest.startRound();
  long long rounds = 0;
  for (auto _ : state) {
    if (!contest.roundGoesOn()) {
      contest.finishRound();
      contest.startRound();
      ++rounds;
    }
    contest.beginStep();
    contest.moveRunner(0, random.draw());
    contest.moveRunner(1, random.draw());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rounds"] = static_cast<double>(rounds);
}
BENCHMARK(BM_ContestStep)->Repetitions(REPETITIONS)->ReportAggregatesOnly();

// --- The pieces of a step's drawing, on the same canvas. ---

platform::ImageCanvas& sharedCanvas() {
  static platform::ImageCanvas canvas(QSize(SCREEN_WIDTH, SCREEN_HEIGHT), SCREEN_SCALE, Qt::black,
                                      [](const QRect& area) {
                                        // The non-const form: Benchmark 1.9 deprecates the other.
                                        QRect sent = area;
                                        benchmark::DoNotOptimize(sent);
                                      });
  static const bool sized = [] {
    canvas.setForeColor({250, 220, 255});
    canvas.setFontSize(tunables::CONTEST_FONT_POINTS);
    return true;
  }();
  (void)sized;
  return canvas;
}

// As ContestView::write: a pixel to place the pen, then the text.
void BM_WriteGlyph(benchmark::State& state) {
  platform::ImageCanvas& canvas = sharedCanvas();
  const std::string glyph = ContestView::runnerGlyph(0);
  for (auto _ : state) {
    canvas.setPixel({300, 300});
    canvas.print(glyph);
  }
}
BENCHMARK(BM_WriteGlyph);

// As ContestView::writeRunnerLine, building the text included.
void BM_WriteScoreLine(benchmark::State& state) {
  platform::ImageCanvas& canvas = sharedCanvas();
  long long value = 100;
  for (auto _ : state) {
    canvas.setPixel({830, 750});
    canvas.print(std::string(ContestView::runnerGlyph(1)) + ":" + platform::printedNumber(value));
    value = value == 199 ? 100 : value + 1;
  }
}
BENCHMARK(BM_WriteScoreLine);

void BM_EraseCell(benchmark::State& state) {
  platform::ImageCanvas& canvas = sharedCanvas();
  for (auto _ : state) canvas.fillBox({300, 300}, {315, 315}, ContestView::ERASE_COLOR);
}
BENCHMARK(BM_EraseCell);

void BM_ErasePanel(benchmark::State& state) {
  platform::ImageCanvas& canvas = sharedCanvas();
  for (auto _ : state) canvas.fillBox({830, 690}, {1000, 830}, ContestView::ERASE_COLOR);
}
BENCHMARK(BM_ErasePanel);

void BM_PrintedNumber(benchmark::State& state) {
  long long value = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::printedNumber(value));
    value = value == 199 ? 100 : value + 1;
  }
}
BENCHMARK(BM_PrintedNumber);

// Once a round: the whole screen back to black. The canvas keeps only the
// picture, so that is what goes.
void BM_ClearCanvas(benchmark::State& state) {
  platform::ImageCanvas& canvas = sharedCanvas();
  for (auto _ : state) {
    state.PauseTiming();
    canvas.drawLine({300, 200}, {1000, 200}, ContestView::FRAME_COLOR);
    canvas.drawLine({1000, 200}, {1000, 730}, ContestView::FRAME_COLOR);
    state.ResumeTiming();
    canvas.clear();
  }
}
BENCHMARK(BM_ClearCanvas);

// --- What print does with Qt, taken apart, and a cached alternative. ---

struct TextBench {
  TextBench() : image(QSize(SCREEN_WIDTH, SCREEN_HEIGHT), QImage::Format_RGB32) {
    const int dotsPerMeter = qRound(SCREEN_DPI / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::black);
    font = platform::japaneseFont();
    font.setPointSize(tunables::CONTEST_FONT_POINTS);
    painter.begin(&image);
    painter.setFont(font);
    painter.setPen(QColor(250, 220, 255));
  }
  ~TextBench() { painter.end(); }
  QImage image;
  QFont font;
  QPainter painter;
};

TextBench& textBench() {
  static TextBench bench;
  return bench;
}

const QString& scoreText() {
  static const QString text = QString::fromUtf8("〒: 123 ");
  return text;
}

void BM_Qt_FromUtf8(benchmark::State& state) {
  const std::string text = "〒: 123 ";
  for (auto _ : state)
    benchmark::DoNotOptimize(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
BENCHMARK(BM_Qt_FromUtf8);

void BM_Qt_DrawText(benchmark::State& state) {
  TextBench& bench = textBench();
  for (auto _ : state) bench.painter.drawText(QPoint(830, 770), scoreText());
}
BENCHMARK(BM_Qt_DrawText);

void BM_Qt_HorizontalAdvance(benchmark::State& state) {
  const QFontMetrics metrics(textBench().font, &textBench().image);
  for (auto _ : state) benchmark::DoNotOptimize(metrics.horizontalAdvance(scoreText()));
}
BENCHMARK(BM_Qt_HorizontalAdvance);

void BM_Qt_BoundingRect(benchmark::State& state) {
  const QFontMetrics metrics(textBench().font, &textBench().image);
  for (auto _ : state) benchmark::DoNotOptimize(metrics.boundingRect(scoreText()));
}
BENCHMARK(BM_Qt_BoundingRect);

// Laid out once, drawn many times: what a cache of the few texts a step
// draws would cost per draw.
void BM_Qt_DrawStaticText(benchmark::State& state) {
  TextBench& bench = textBench();
  QStaticText text(scoreText());
  text.prepare(QTransform(), bench.font);
  for (auto _ : state) bench.painter.drawStaticText(QPoint(830, 755), text);
}
BENCHMARK(BM_Qt_DrawStaticText);

// Prints the runs as usual, then the step figures beside their goal.
class GoalReporter final : public benchmark::ConsoleReporter {
 public:
  GoalReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !failed(run))
        microseconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
    }
  }

  // Google Benchmark 1.8 put `skipped` where 1.7 had `error_occurred`.
  template <typename AnyRun>
  static bool failed(const AnyRun& run) {
    if constexpr (requires { run.skipped; })
      return run.skipped != 0;
    else
      return run.error_occurred;
  }

  void printGoals() const {
    auto figure = [this](const std::string& name) {
      const auto found = microseconds_.find(name);
      return found == microseconds_.end() ? std::nan("") : found->second;
    };
    const double step = figure("BM_PlayStep");
    std::printf("\n--- In-process step figures (medians of the repetitions) ---\n");
    std::printf("  %-62s %9.2f us   goal <= 20 us: %s\n", "RoundLoop::playStep on a 1280x1024 ImageCanvas",
                step,
                std::isnan(step) ? "not run"
                : step <= 20     ? "met"
                                 : "NOT met");
    std::printf("  %-62s %9.2f us\n", "  the same with the caches cold before each step, as in the saver",
                figure("BM_PlayStepColdCaches"));
    std::printf("  %-62s %9.3f us\n", "Contest alone: beginStep + 2 moveRunner", figure("BM_ContestStep"));
  }

 private:
  std::map<std::string, double> microseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // The canvas needs a QGuiApplication for its fonts, but no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const QFontInfo face(sharedCanvas().font());
  benchmark::AddCustomContext(
      "contest font", face.family().toStdString() + " " + std::to_string(face.pointSize()) + " pt at 96 dpi");
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printGoals();
  // Text falls back to Qt's painter where the canvas's masks would not draw
  // what Qt draws; the figures above mean something else then.
  std::printf("  text drawn from the canvas's own glyph masks: %s\n",
              sharedCanvas().drawsOwnGlyphs() ? "yes" : "no, through Qt's painter");
  return 0;
}
