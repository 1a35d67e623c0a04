# The fuzz targets, one a line, each built from fuzz/<target>.cpp: fuzz/CMakeLists.txt builds
# them for libFuzzer (and fuzz/run.sh runs what it built), tests/CMakeLists.txt replays each over
# its seeds and regressions in every build. Its seeds come from fuzz/make_seeds.py.
set(kutsel_fuzz_targets
  fuzz_wave_header
  fuzz_cut_list
  fuzz_list_forms
  fuzz_splice
  fuzz_metadata
  fuzz_split)
