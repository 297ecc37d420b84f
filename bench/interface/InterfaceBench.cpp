// Drawing a 16 by 16 view (the tray icon's size) a thousand times, beside a
// plain cairo fill of a 16 by 16 image surface measured in the same run:
//   BM_CairoFillBaseline   cairo_create + fill + cairo_destroy
//   BM_ViewDrawCalls       FillRect + DrawBitmap (B_OP_OVER, B_CMAP8) on an
//                          attached view, with the window locked
//   BM_ViewRedraw          Invalidate + the window thread's update pass
//                          (view colour, Draw with the same two calls),
//                          waited for with settle_display
// Prints each benchmark's time per thousand draws and its ratio to the
// baseline.
#include <Bitmap.h>
#include <View.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <stdio.h>

#include <map>
#include <string>

#include "DisplayControl.h"

namespace {

const int kDraws = 1000;


class IconView : public BView {
public:
	IconView()
		:
		BView(BRect(0, 0, 15, 15), "icon", B_FOLLOW_NONE, B_WILL_DRAW),
		fBitmap(BRect(0, 0, 15, 15), B_CMAP8)
	{
		uint8* bits = (uint8*)fBitmap.Bits();
		for (int i = 0; i < 256; i++)
			bits[i] = (i % 16) < 8 ? 212 : B_TRANSPARENT_MAGIC_CMAP8;
		SetViewColor(216, 216, 216);
	}

	void DrawIcon()
	{
		SetDrawingMode(B_OP_COPY);
		SetHighColor(216, 216, 216);
		FillRect(Bounds());
		SetDrawingMode(B_OP_OVER);
		DrawBitmap(&fBitmap);
	}

	virtual void Draw(BRect)
	{
		SetDrawingMode(B_OP_OVER);
		DrawBitmap(&fBitmap);
	}

private:
	BBitmap	fBitmap;
};


struct Fixture {
	BWindow*	window;
	IconView*	view;

	Fixture()
	{
		window = new BWindow(BRect(10, 10, 25, 25), "bench", B_BORDERED_WINDOW,
			B_AVOID_FOCUS);
		view = new IconView;
		window->AddChild(view);
		window->Show();
		BPrivate::settle_display();
	}
};


Fixture&
TheFixture()
{
	// Kept for the whole run; the process ends with it.
	static Fixture* sFixture = new Fixture;
	return *sFixture;
}


void
BM_CairoFillBaseline(benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
		16, 16);
	for (auto _ : state) {
		for (int i = 0; i < kDraws; i++) {
			cairo_t* cr = cairo_create(surface);
			cairo_set_source_rgb(cr, 216 / 255.0, 216 / 255.0, 216 / 255.0);
			cairo_rectangle(cr, 0, 0, 16, 16);
			cairo_fill(cr);
			cairo_destroy(cr);
		}
	}
	cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFillBaseline)->Unit(benchmark::kMicrosecond);


void
BM_ViewDrawCalls(benchmark::State& state)
{
	Fixture& fixture = TheFixture();
	fixture.window->Lock();
	for (auto _ : state) {
		for (int i = 0; i < kDraws; i++)
			fixture.view->DrawIcon();
	}
	fixture.window->Unlock();
}
BENCHMARK(BM_ViewDrawCalls)->Unit(benchmark::kMicrosecond);


void
BM_ViewRedraw(benchmark::State& state)
{
	Fixture& fixture = TheFixture();
	for (auto _ : state) {
		for (int i = 0; i < kDraws; i++) {
			fixture.window->Lock();
			fixture.view->Invalidate();
			fixture.window->Unlock();
			BPrivate::settle_display();
		}
	}
}
BENCHMARK(BM_ViewRedraw)->Unit(benchmark::kMicrosecond)->Iterations(3);


class RatioReporter : public benchmark::ConsoleReporter {
public:
	virtual void ReportRuns(const std::vector<Run>& runs)
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.error_occurred || run.run_type != Run::RT_Iteration)
				continue;
			fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
	}

	void PrintRatios() const
	{
		auto baseline = fTimes.find("BM_CairoFillBaseline");
		if (baseline == fTimes.end() || baseline->second <= 0)
			return;
		printf("\nper %d draws of a 16x16 view, against a cairo fill of the "
			"same surface:\n", kDraws);
		for (const auto& entry : fTimes) {
			printf("  %-40s %12.1f us  %8.2fx\n", entry.first.c_str(),
				entry.second, entry.second / baseline->second);
		}
	}

private:
	std::map<std::string, double> fTimes;
};

} // namespace


int
main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintRatios();
	benchmark::Shutdown();
	return 0;
}
