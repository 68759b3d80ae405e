#!/usr/bin/env python3
"""The figures of one ozbench run as ratios against the same run's baselines.

    ozbench --benchmark_repetitions=5 --benchmark_format=json --benchmark_out=run.json
    bench/ratios.py run.json

Medians when the run has repetitions, else the single figures. Every time is set against
BM_Baseline_JpegQuality90 at the same picture size; cost per pixel is compared with the
640 x 480 figure of the same benchmark; batch scaling sets six workers against six times one.
"""
import json
import re
import sys

SIZES = ["640/480", "1600/1200", "4000/3000"]
STAGES = [
    "BM_ChromaDenoise", "BM_ChromaEdgeMap", "BM_ChromaEdgeMap_Sse2Form", "BM_ChromaEdgeStopAverage",
    "BM_ChromaEdgeStopAverage_Sse2Form", "BM_AdjustImage", "BM_AdjustImage_Sse2Form", "BM_AdjustImageWithToneCurve",
    "BM_NoiseFilter", "BM_LevelStretch", "BM_ColourMatrix", "BM_ToneCurve", "BM_DriverDemosaic", "BM_DriverOwnSteps", "BM_ReconstructFront", "BM_ReconstructOnly",
]
# The driver's orientation and channel exchange, and the SSE2 forms (all the 32-bit Windows
# build runs).
STAGES += [
    "BM_OrientMosaic", "BM_OrientMosaicTwoSteps", "BM_ColourMatrix_Sse2Form",
    "BM_SwapRedBlue", "BM_SwapRedBlue_Sse2Form", "BM_DriverReconstruct",
]
# The chroma stage's closing/opening (both planes) and transforms, and the noise filter's SSE2 form.
STAGES += ["BM_ChromaCloseOpen_Sse2", "BM_ChromaCloseOpen_Avx2", "BM_ChromaToPlanes_Sse2", "BM_ChromaToPlanes_Avx2",
           "BM_ChromaFromThreePlanes_Sse2",
           "BM_ChromaFromThreePlanes_Avx2", "BM_NoiseFilter_Sse2Form", "BM_NoiseFilterCounting"]
# The adjustment on the scene with black and white areas.
STAGES += ["BM_AdjustImageGreyAreas", "BM_AdjustImageGreyAreas_Sse2Form"]
# The interleaving of the interpolation's planes alone and through the colour matrix.
STAGES += ["BM_InterleavePlanes", "BM_InterleaveThroughMatrix", "BM_InterleaveThroughMatrix_Sse2Form"]
WHOLE = ["BM_ConvertToJpegFile", "BM_ConvertToJpegFileFresh"]
# A conversion's parts outside the reconstruction: decoding, and the writing side (the
# library alone with our tables into a file is the writer's floor).
OUTSIDE = [
    "BM_DecodeMosaic", "BM_JpegWriter_LibraryOwnTables", "BM_JpegWriter_WriteJpegFile", "BM_JpegWriter_MakeThumbnail",
]


def figures(path):
    with open(path) as f:
        run = json.load(f)
    plain, medians = {}, {}
    for b in run["benchmarks"]:
        name = b.get("run_name", b["name"])
        name = re.sub(r"/(iterations|repeats|min_time):[^/]*|/real_time", "", name)
        if b.get("aggregate_name") == "median":
            medians[name] = b
        elif b.get("run_type", "iteration") == "iteration":
            plain.setdefault(name, b)
    plain.update(medians)
    return plain


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def main(path):
    f = figures(path)
    base = {s: f.get("BM_Baseline_JpegQuality90/" + s) for s in SIZES}
    print("ratio to the same run's q90 encode (" + ", ".join(SIZES) + ")")
    for name in WHOLE + STAGES + OUTSIDE:
        cells = []
        for s in SIZES:
            b = f.get(name + "/" + s)
            cells.append("%6.2f" % (seconds(b) / seconds(base[s])) if b and base[s] else "     -")
        print("  %-28s %s" % (name, " ".join(cells)))
    # The chroma stage in place as the pipeline runs it: its own rounds, the whole picture in
    # one round, and the rounds of the pipeline at 640 x 480.
    for label, arg in [("BM_ChromaDenoiseInPlace", "0"), ("  ... in one round", "100000"),
                       ("  ... pipeline's 640 rounds", "57")]:
        cells = []
        for s in SIZES:
            b = f.get("BM_ChromaDenoiseInPlace/" + s + "/" + arg)
            cells.append("%6.2f" % (seconds(b) / seconds(base[s])) if b and base[s] else "     -")
        print("  %-28s %s" % (label, " ".join(cells)))
    print("cost per pixel, ns, and its growth from 640 x 480")
    for name in WHOLE + ["BM_Baseline_JpegQuality90", "BM_ChromaDenoise"]:
        per = []
        for s in SIZES:
            b = f.get(name + "/" + s)
            w, h = (int(x) for x in s.split("/"))
            per.append(seconds(b) / (w * h) * 1e9 if b else None)
        if per[0] and per[2]:
            print("  %-28s %s  x%.2f" % (name, " ".join("%6.2f" % p if p else "     -" for p in per), per[2] / per[0]))
    print("memory and page faults")
    for name in WHOLE + ["BM_ReconstructOnly"]:
        for s in SIZES:
            b = f.get(name + "/" + s)
            if b and "peak_bytes_per_pixel" in b:
                print("  %-36s peak %5.2f bytes/pixel, %7.1f page faults/picture" %
                      (name + "/" + s, b["peak_bytes_per_pixel"], b.get("page_faults_per_picture", float("nan"))))
    one, six = f.get("BM_BatchToJpeg/1"), f.get("BM_BatchToJpeg/6")
    if one and six:
        print("batch: 6 workers give %.2f of six times one worker" %
              (six["pictures_per_second"] / (6 * one["pictures_per_second"])))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "run.json")
