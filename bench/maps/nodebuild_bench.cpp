// Speed of the node builder on generated room grids of about 1,000, 10,000 and 50,000 lines,
// with and without GL leaves. The time of a build grows close to n log n in the number of lines
// (the complexity fit is printed after each series). Counters: lines and segs of the map, nodes
// built, the builder's heap in use at the end of the build, the process's peak resident size and
// its resident size before the first build.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include "../tests/support/mapgen.h"

namespace
{

void MakeGrid(testsupport::FTestLevel &level, int lines)
{
	// About 6.33 lines per room.
	int side = int(sqrt(lines / 6.33) + 0.5);
	testsupport::MakeRoomGrid(level, side, side);
	level.Finish();
}

double PeakResidentMB()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss / 1024.0;
}

double ResidentMB()
{
	FILE *f = fopen("/proc/self/statm", "r");
	long pages = 0, resident = 0;
	if (f != nullptr)
	{
		if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
		fclose(f);
	}
	return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

void BuildNodes(benchmark::State &state, bool gl)
{
	testsupport::FTestLevel level;
	MakeGrid(level, int(state.range(0)));
	int numlines = int(level.LineList.size());
	std::unique_ptr<vertex_t[]> original(new vertex_t[level.VertexList.size()]);
	memcpy(original.get(), level.Vertices.get(), sizeof(vertex_t) * level.VertexList.size());

	double heapMB = 0;
	int numsegs = 0, numnodes = 0;
	const double startMB = ResidentMB();
	for (auto _ : state)
	{
		// Extract points the lines at the new vertices; give them back the map's own.
		state.PauseTiming();
		for (int i = 0; i < numlines; ++i)
		{
			level.Lines[i].v1 = original.get() + (level.LineList[i].v1);
			level.Lines[i].v2 = original.get() + (level.LineList[i].v2);
		}
		FNodeBuilder::FLevel data = level.Level();
		data.Vertices = original.get();
		TArray<FNodeBuilder::FPolyStart> spots, anchors;
		size_t before = mallinfo2().uordblks;
		state.ResumeTiming();

		FNodeBuilder builder(data, spots, anchors, gl);
		node_t *nodes; seg_t *segs; glsegextra_t *extras; subsector_t *subs; vertex_t *verts;
		int nn, ns, nss, nv;
		builder.Extract(nodes, nn, segs, extras, ns, subs, nss, verts, nv);

		state.PauseTiming();
		heapMB = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
		numsegs = ns;
		numnodes = nn;
		delete[] nodes; delete[] segs; delete[] extras; delete[] subs; delete[] verts;
		state.ResumeTiming();
	}
	state.SetComplexityN(numlines);
	state.counters["lines"] = numlines;
	state.counters["segs"] = numsegs;
	state.counters["nodes"] = numnodes;
	state.counters["heap_MB"] = heapMB;
	state.counters["peak_rss_MB"] = PeakResidentMB();
	// Resident before the first build: run one size alone (with a filter) and the difference to
	// the peak is what building took.
	state.counters["start_rss_MB"] = startMB;
}

void BM_BuildNodes(benchmark::State &state)
{
	BuildNodes(state, false);
}

void BM_BuildGLNodes(benchmark::State &state)
{
	BuildNodes(state, true);
}

}

BENCHMARK(BM_BuildNodes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BuildGLNodes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
